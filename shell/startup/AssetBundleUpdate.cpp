#include "shell/startup/AssetBundleUpdate.h"

#include <utility>

#include "engine/assets/Caching.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/core/Settings.h"
#include "shell/resources/AssetBundleLoader.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel {
namespace {

using engine::Log;
using engine::Routine;
using State = AssetBundleLoader::State;
using Failure = std::optional<std::string>;

// The platform folder of the content server, whatever platform runs the program.
constexpr std::string_view kPlatformFolder = "Android";

template <class Action, class... Args>
void Call(const Action& action, Args&&... args) {
    if (action) action(std::forward<Args>(args)...);
}

engine::PreferenceStore& Preferences() { return engine::PreferenceStore::Default(); }

// A success state is the empty text or none.
bool Succeeded(const State& state) { return !state || state->empty(); }

// Why a bundle load did not deliver a usable bundle; none when it did.
Failure BundleFailure(const State& state, const AssetBundleUpdate::Bundle& bundle, std::string_view name) {
    if (!Succeeded(state)) return state;
    if (!bundle) return "AssetBundle " + std::string(name) + " could not be read";
    return std::nullopt;
}

// A manifest the engine can process: JSON of the manifest form with its Items present.
std::optional<UpdateManifest> ReadManifest(std::string_view text) {
    auto manifest = UpdateManifest::TryFromJson(text);
    if (manifest && !manifest->Items) return std::nullopt;
    return manifest;
}

AssetBundleUpdate::Items ItemsOf(const UpdateManifest& manifest) {
    return std::make_shared<const UpdateItemMap>(manifest.Items ? *manifest.Items : UpdateItemMap{});
}

// Registers the bundle and hands it on.
void Install(const AssetBundleUpdate::Bundle& bundle, const AssetBundleUpdate::BundleAction& callback) {
    HUResources::AddAssetBundle(bundle);
    Call(callback, bundle);
}

Routine Then(Routine first, std::function<void()> after) {
    co_await std::move(first);
    after();
}

}  // namespace

AssetBundleUpdate::AssetBundleUpdate(std::string remoteAddress, std::string localPath) {
    SetRemoteAddress(remoteAddress);
    SetLocalPath(localPath);
}

void AssetBundleUpdate::SetRemoteAddress(std::string_view remoteAddress) {
    RemoteAddress = "http://" + std::string(remoteAddress);
    RemoteAssetAddress = RemoteAddress + "/" + std::string(kPlatformFolder);
    RemoteAssetBundle = RemoteAssetAddress + "/AssetBundles/";
    RemoteAssetBundleConfig = RemoteAssetAddress + "/UpdateManifest.txt";
}

void AssetBundleUpdate::SetLocalPath(std::string_view localPath) {
    UpdateManifest = std::string(localPath) + "/UpdateManifest.txt";
}

std::optional<std::string> AssetBundleUpdate::GetCache() {
    const auto folders = engine::Caching::GetCachePaths();
    if (folders.empty()) return std::nullopt;
    return folders.front().string();
}

std::string AssetBundleUpdate::ContentPublicKey() const {
    return contentPublicKey_ ? *contentPublicKey_ : Settings::Current()->contentPublicKey;
}

Routine AssetBundleUpdate::Retry(Attempt attempt, bool waitForTryContinue) {
    bool retry = true;
    while (true) {
        const int64_t began = engine::Time::FrameCount();
        co_await attempt(retry);
        if (!retry) co_return;
        if (waitForTryContinue && TryContinue)
            co_await engine::WaitUntil{[this] { return !TryContinue || TryContinue(); }};
        // An attempt that failed within the frame it began in is repeated a frame later, so a
        // failure that never waits cannot hold the frame loop.
        if (engine::Time::FrameCount() == began) co_await engine::NextFrame{};
    }
}

Routine AssetBundleUpdate::Start(UpdateAction onUpdate, CompleteAction onComplete, ExceptionAction onException) {
    keel::UpdateManifest remote;
    keel::UpdateManifest local;
    co_await RequireManifest(RemoteAssetBundleConfig, true, onException, remote);
    co_await RequireManifest(UpdateManifest, false, onException, local);
    const std::optional<keel::UpdateManifest> cached = ReadCacheManifest();
    bool remoteNeeded = false;
    if (cached) {
        cacheManifest = *cached;
        if (local.Version > cacheManifest->Version) {
            engine::Caching::ClearCache();
            Log::Info("ClearCache");
            Preferences().Set(kVersionKey, "");
        } else if (remote.Version <= cacheManifest->Version) {
            Log::Info("Load From Cache");
            co_await LoadCachePackage(*cacheManifest, onUpdate, onComplete, onException);
            co_return;
        } else {
            remoteNeeded = true;
        }
    }
    HUResources::RemoveAllAssetBundle(false);
    if (remoteNeeded || remote.Version > local.Version) {
        co_await LoadRemote(std::move(remote), std::move(local), !cached, onUpdate, onComplete, onException);
        co_return;
    }
    Log::Info("Load From Local");
    co_await LoadLocalPackage(local, onUpdate, onComplete, onException);
    Preferences().Set(kVersionKey, local.ToJson());
}

// The preference text counts as no cache manifest when it is empty or cannot be read (logged).
std::optional<keel::UpdateManifest> AssetBundleUpdate::ReadCacheManifest() {
    const std::string saved = Preferences().Get(kVersionKey, "");
    if (saved.empty()) return std::nullopt;
    auto cached = ReadManifest(saved);
    if (!cached) Log::Error("the preference Version is not an update manifest: " + saved);
    return cached;
}

// A first start loads the packaged set first, which also puts it into the bundle cache, so the
// server is asked only for what differs from it. The preference is written in the frame of the
// last item, before a scene switch that onComplete asks for can take effect.
Routine AssetBundleUpdate::LoadRemote(keel::UpdateManifest remote, keel::UpdateManifest local, bool firstStart,
                                      UpdateAction onUpdate, CompleteAction onComplete, ExceptionAction onException) {
    if (firstStart) {
        co_await LoadLocalPackage(local, onUpdate, nullptr, onException);
        cacheManifest = std::move(local);
    }
    Log::Info("Load From Remote");
    auto queue = CreateFixedLoading(*remote.Items, std::move(onUpdate), std::move(onComplete),
                                    [this, onException](UpdateItem item, BundleAction result) {
                                        return Download(std::move(item), std::move(result), onException);
                                    });
    co_await queue->Handle();
    Preferences().Set(kVersionKey, remote.ToJson());
}

// LoadConfig until it delivers: a manifest text that cannot be read is reported like a failed
// request, so the driver's dialog holds the update instead of leaving it without a manifest.
Routine AssetBundleUpdate::RequireManifest(std::string path, bool requireSignature, ExceptionAction onException,
                                           keel::UpdateManifest& out) {
    co_await Retry([&](bool& retry) {
        auto read = LoadConfig(
            path, onException,
            [&](keel::UpdateManifest manifest) {
                out = std::move(manifest);
                retry = false;
            },
            requireSignature);
        return Then(std::move(read), [&] {
            if (!retry) return;
            const std::string error = path + " is not an update manifest";
            Log::Error(error);
            Call(onException, error);
        });
    });
}

Routine AssetBundleUpdate::LoadConfig(std::string path, ExceptionAction onException, ManifestAction callback,
                                      bool requireSignature) {
    co_await Retry([&](bool& retry) {
        return ReadManifestText(path, requireSignature, [&](const Failure& error, std::string text) {
            if (error) {
                Log::Error(*error);
                Call(onException, *error);
                return;
            }
            retry = false;
            if (auto manifest = ReadManifest(text))
                Call(callback, std::move(*manifest));
            else
                Log::Error(text);
        });
    });
}

// The manifest text, and for a signed manifest its signature beside it checked against the key.
Routine AssetBundleUpdate::ReadManifestText(std::string path, bool requireSignature,
                                            std::function<void(const Failure&, std::string)> done) {
    Failure error;
    std::string text;
    co_await AssetBundleLoader::LoadTextAsset(path, [&](const State& state, std::optional<std::string> body) {
        if (Succeeded(state) && body)
            text = std::move(*body);
        else
            error = state.value_or("no text from " + path);
    });
    if (!error && requireSignature) {
        const ManifestVerifier verifier(ContentPublicKey());
        std::string signature;
        if (verifier.HasKey()) {
            co_await AssetBundleLoader::LoadTextAsset(
                path + ".sig", [&](const State& state, std::optional<std::string> body) {
                    if (Succeeded(state) && body)
                        signature = std::move(*body);
                    else
                        error = "UpdateManifest.txt.sig could not be read: " + state.value_or("no text");
                });
        }
        if (!error) error = verifier.Check(text, signature);
    }
    done(error, std::move(text));
}

Routine AssetBundleUpdate::LoadAssetBundleManifest(ExceptionAction onException, BundleAction callback) {
    const std::string folder = HUResources::AssetBundleFolder();
    co_await Retry([&](bool& retry) {
        return AssetBundleLoader::LoadAssetBundleManifest(folder, [&](const State& state, Bundle bundle) {
            if (const Failure error = BundleFailure(state, bundle, engine::BundleManifest::kBundleName)) {
                Log::Error(*error);
                Call(onException, *error);
                return;
            }
            retry = false;
            Call(callback, std::move(bundle));
        });
    });
}

std::unique_ptr<AssetBundleUpdate::Queue> AssetBundleUpdate::CreateFixedLoading(const UpdateItemMap& dictionary,
                                                                                UpdateAction onUpdate,
                                                                                CompleteAction onComplete,
                                                                                OnHandle<UpdateItem, Bundle> onHandle) {
    auto queue = std::make_unique<Queue>();
    queue->SetOnComplete(std::move(onComplete));
    queue->SetOnUpdate(
        [onUpdate = std::move(onUpdate)](const UpdateItem&, const Bundle&,
                                         const std::shared_ptr<LoadingItem>& progress) { Call(onUpdate, *progress); });
    queue->OnHandle = std::move(onHandle);
    for (const auto& [name, item] : dictionary) queue->AddItem(item, [size = item.Size] { return size; });
    return queue;
}

Routine AssetBundleUpdate::LoadLocalPackage(keel::UpdateManifest localManifest, UpdateAction onUpdate,
                                            CompleteAction onComplete, ExceptionAction onException) {
    Bundle manifestBundle;
    co_await LoadAssetBundleManifest(onException, [&](Bundle bundle) { manifestBundle = std::move(bundle); });
    auto bundleManifest = manifestBundle->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName);
    manifestBundle->Unload(false);
    if (!bundleManifest) Log::Error("the packaged bundle manifest is missing; bundles load without dependencies");

    HUResources::RemoveAllAssetBundle(false);
    const Items items = ItemsOf(localManifest);
    auto queue = CreateFixedLoading(*items, std::move(onUpdate), std::move(onComplete),
                                    [this, bundleManifest, items](UpdateItem item, BundleAction result) {
                                        return LoadDependencies(std::move(item), std::move(result), bundleManifest,
                                                                nullptr, items);
                                    });
    co_await queue->Handle();
}

Routine AssetBundleUpdate::LoadDependencies(UpdateItem item, BundleAction result,
                                            std::shared_ptr<engine::BundleManifest> assetBundleManifest,
                                            ExceptionAction onException, Items localItems) {
    const std::string name = item.Name.value_or("");
    const std::string folder = HUResources::AssetBundleFolder();
    if (assetBundleManifest) {
        for (const std::string& dependency : assetBundleManifest->GetAllDependencies(name))
            co_await LoadAssetBundle(folder, dependency, localItems, nullptr, onException);
    }
    co_await LoadAssetBundle(folder, name, localItems, std::move(result), onException);
}

Routine AssetBundleUpdate::LoadCachePackage(keel::UpdateManifest localManifest, UpdateAction onUpdate,
                                            CompleteAction onComplete, ExceptionAction onException) {
    HUResources::RemoveAllAssetBundle(false);
    // Without a cache folder every bundle goes straight to the server's copy of the same hash.
    const std::string folder = GetCache().value_or(RemoteAssetBundle);
    const Items items = ItemsOf(localManifest);
    auto queue = CreateFixedLoading(*items, std::move(onUpdate), std::move(onComplete),
                                    [this, folder, items, onException](UpdateItem item, BundleAction result) {
                                        return LoadAssetBundle(folder, item.Name.value_or(""), items, std::move(result),
                                                               onException);
                                    });
    co_await queue->Handle();
}

Routine AssetBundleUpdate::Download(UpdateItem updateManifest, BundleAction callback, ExceptionAction onException) {
    const UpdateItem& item = updateManifest;
    const std::string name = item.Name.value_or("");
    HUResources::RemoveAssetBundle(name, false);
    const std::optional<std::string> cache = GetCache();
    co_await Retry([&](bool& retry) {
        curDataSize = item.Size;
        const UpdateItem* entry = cacheManifest && cacheManifest->Items ? cacheManifest->Items->find(name) : nullptr;
        if (entry != nullptr && cache && entry->GetHash() == item.GetHash()) {
            Log::Info("local cache");
            retry = false;
            const std::string cachedName = entry->Name.value_or("");
            auto only = std::make_shared<UpdateItemMap>();
            only->insert_or_assign(cachedName, *entry);
            return LoadAssetBundle(*cache, cachedName, std::move(only), callback, onException);
        }
        return LoadVersioned(RemoteAssetBundle, name, item.GetHash(), [&](const Failure& error, Bundle bundle) {
            if (!error) {
                retry = false;
                Install(bundle, callback);
                return;
            }
            Log::Error(*error);
            Call(onException, *error);
        });
    });
}

Routine AssetBundleUpdate::LoadAssetBundle(std::string path, std::string packageName, Items items,
                                           BundleAction callback, ExceptionAction onException) {
    if (HUResources::Contains(packageName)) {
        Call(callback, nullptr);
        co_return;
    }
    // Without an entry there is no hash to check the bytes against, so nothing is loaded.
    const UpdateItem* entry = items ? items->find(packageName) : nullptr;
    if (entry == nullptr) {
        Log::Error(packageName + " has no entry in the update manifest and is not loaded");
        Call(callback, nullptr);
        co_return;
    }
    const engine::Hash128 hash = entry->GetHash();
    std::string address = std::move(path);
    co_await Retry([&](bool& retry) {
        return LoadVersioned(address, packageName, hash, [&](const Failure& error, Bundle bundle) {
            if (!error) {
                retry = false;
                Install(bundle, callback);
                return;
            }
            Log::Error(*error);
            if (address == RemoteAssetBundle)
                Call(onException, *error);
            else
                address = RemoteAssetBundle;
        });
    });
}

Routine AssetBundleUpdate::LoadVersioned(std::string folder, std::string name, engine::Hash128 hash,
                                         std::function<void(const Failure&, Bundle)> done) {
    std::string bundleName = name;
    return AssetBundleLoader::LoadAssetBundle(
        std::move(folder), std::move(name), hash, 0,
        [bundleName = std::move(bundleName), done = std::move(done)](const State& state, Bundle bundle) {
            const Failure failure = BundleFailure(state, bundle, bundleName);
            done(failure, std::move(bundle));
        });
}

Routine AssetBundleUpdate::PackageSize(std::vector<UpdateItem> updateManifests, SizesAction callback,
                                       ExceptionAction onException) {
    std::vector<int64_t> sizes;
    for (const UpdateItem& item : updateManifests) {
        const std::string name = item.Name.value_or("");
        co_await Retry(
            [&](bool& retry) {
                return AssetBundleLoader::LoadAssetBundleSize(PathCombine(RemoteAddress, name),
                                                              [&](const State& state, int64_t size) {
                                                                  if (Succeeded(state)) {
                                                                      retry = false;
                                                                      sizes.push_back(size);
                                                                      return;
                                                                  }
                                                                  Log::Error(*state);
                                                                  Call(onException, name + " 获取文件大小失败");
                                                              });
            },
            false);
    }
    Call(callback, std::move(sizes));
}

}  // namespace keel

#include "shell/startup/AssetBundleUpdate.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <utility>

#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/core/Settings.h"
#include "shell/resources/AssetBundleLoader.h"
#include "shell/resources/ContentCpu.h"
#include "shell/resources/HUResources.h"
#include "shell/resources/TransferSpeed.h"
#include "shell/startup/BundlePatching.h"
#include "shell/startup/CacheVerifier.h"
#include "shell/startup/ContentKeyList.h"
#include "shell/startup/ContentServers.h"
#include "shell/startup/FrameBudget.h"
#include "shell/startup/ManifestAbi.h"
#include "shell/startup/ManifestCpu.h"
#include "shell/startup/ManifestExpiry.h"
#include "shell/startup/ManifestVerifier.h"
#include "shell/startup/ReleaseTrial.h"

namespace keel {
namespace {

using engine::FailureCause;
using engine::Log;
using engine::Routine;
using engine::Status;

// The platform folder of the content server, whatever platform runs the program.
constexpr std::string_view kPlatformFolder = "Android";
// The longest manifest and signature texts read: the manifest is read whole before its
// signature is checked, so a sender may not make it endless.
constexpr uint64_t kManifestCeiling = uint64_t{16} << 20;
constexpr uint64_t kSignatureCeiling = uint64_t{64} << 10;

// Background repeats of one failed transfer held ahead, before its turn decides, and the share
// of the step's first back-off that the first of them waits.
constexpr int kRepeatsAhead = 5;
constexpr double kAheadShare = 16;

// Room kept free beyond the bundles to fetch (the temporary files and what else the disk needs).
constexpr uint64_t kSpaceMargin = uint64_t{8} << 20;

std::string Mebibytes(uint64_t bytes) { return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1 << 20)); }

// Stops a routine when the scope that started it ends, however it ends.
class StoppedAtEnd {
public:
    explicit StoppedAtEnd(engine::RoutineId id) : id_(id) {}
    ~StoppedAtEnd() { engine::Routines::Stop(id_); }
    StoppedAtEnd(const StoppedAtEnd&) = delete;
    StoppedAtEnd& operator=(const StoppedAtEnd&) = delete;

private:
    engine::RoutineId id_;
};

// A bundle body may not run past the size its manifest entry gives (none when the entry has none).
uint64_t BodyCap(int64_t size) { return size > 0 ? static_cast<uint64_t>(size) : 0; }

template <class Action, class... Args>
void Call(const Action& action, Args&&... args) {
    if (action) action(std::forward<Args>(args)...);
}

engine::PreferenceStore& Preferences() { return engine::PreferenceStore::Default(); }

// Why a manifest's entries cannot be used: a key or Name that is no valid bundle name (it would
// become part of a URL and of a cache path), or a Name other than its key. Ok when all are good.
Status CheckNames(const UpdateManifest& manifest) {
    for (const auto& [key, item] : *manifest.Items) {
        const std::string name = item.Name.value_or("");
        if (!engine::BundleCache::IsValidBundleName(key) || name != key)
            return Status::Fail(FailureCause::BadContent,
                                "the update manifest lists an invalid bundle name '" + key + "' ('" + name + "')");
    }
    return {};
}

// A manifest the engine can process: JSON of the manifest form with its Items present and every
// name valid, with only the entries this CPU can use (ManifestCpu.h). A bad name or a release
// without this CPU's bundles is logged here; the caller treats the text as no manifest, and is
// given the refusal when it asks for it.
std::optional<UpdateManifest> ReadManifest(std::string_view text, std::string* refusal = nullptr) {
    auto manifest = UpdateManifest::TryFromJson(text);
    if (!manifest || !manifest->Items) return std::nullopt;
    if (const Status names = CheckNames(*manifest); !names) {
        Log::Error(names.Text());
        return std::nullopt;
    }
    if (auto refused = KeepEntriesForCpu(*manifest, RunningCpu())) {
        Log::Error(*refused);
        if (refusal != nullptr) *refusal = std::move(*refused);
        return std::nullopt;
    }
    return manifest;
}

AssetBundleUpdate::Items ItemsOf(const UpdateManifest& manifest) {
    return std::make_shared<const UpdateItemMap>(manifest.Items ? *manifest.Items : UpdateItemMap{});
}

// A map holding only the entry, under its name.
AssetBundleUpdate::Items OnlyEntry(const UpdateItem& entry) {
    auto only = std::make_shared<UpdateItemMap>();
    only->insert_or_assign(entry.Name.value_or(""), entry);
    return only;
}

// The cache entries the items name, in the map's order.
std::vector<engine::CachedAssetBundle> EntriesOf(const UpdateItemMap& items) {
    std::vector<engine::CachedAssetBundle> entries;
    for (const auto& [name, item] : items) entries.push_back({name, item.GetHash()});
    return entries;
}

// Why a bundle is not asked of the server.
std::string NotListed(const std::string& name, const engine::Hash128& hash) {
    return "the content server does not list " + name + " under hash " + hash.ToString();
}

// Registers the bundle and hands it on.
void Install(const AssetBundleUpdate::Bundle& bundle, const AssetBundleUpdate::BundleAction& callback) {
    HUResources::AddAssetBundle(bundle);
    Call(callback, bundle);
}

// A delivered bundle, or why there is none usable: a success without a readable bundle is a failure here.
Status BundleOutcome(const Status& status, const AssetBundleUpdate::Bundle& bundle, std::string_view name) {
    if (status && !bundle)
        return Status::Fail(FailureCause::BadContent, "AssetBundle " + std::string(name) + " could not be read");
    return status;
}

}  // namespace

std::string_view UpdateStepName(UpdateStep step) {
    switch (step) {
        case UpdateStep::Unknown:
            return "update";
        case UpdateStep::RemoteManifest:
            return "remote manifest";
        case UpdateStep::LocalManifest:
            return "packaged manifest";
        case UpdateStep::BundleManifest:
            return "bundle manifest";
        case UpdateStep::Bundle:
            return "bundle";
        case UpdateStep::Size:
            return "size";
        case UpdateStep::Space:
            return "disk space";
    }
    return "update";
}

// The remote queue's transfers started ahead of their turn, by bundle name, and the names whose
// turn has come (never started ahead again).
struct AssetBundleUpdate::Ahead {
    struct Started {
        engine::WebRequest request;
        int64_t size = 0;
    };
    std::vector<UpdateItem> items;
    size_t next = 0;
    std::map<std::string, Started> running;
    std::set<std::string> reached;
    // The transfers held ahead receive through this gate: as one has its whole body (it is then
    // only stored, or waits for its turn) the transfer thread starts the next, between frames too.
    std::shared_ptr<engine::TransferGate> gate;
    // The background repeats of the transfers held ahead that failed (RepeatFailedAhead): their
    // back-off, and when the next is due while one waits.
    struct Repeat {
        RetryBackOff backOff;
        std::optional<double> due;
    };
    std::map<std::string, Repeat> repeats;
    // The ends of the transfers sent ahead, and the flush that waits for all of them (EarlyFlush);
    // stopped when the load goes, so that its end is never waited for.
    std::vector<std::function<bool(std::chrono::steady_clock::duration)>> ends;
    std::future<Status> flushed;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    Ahead() = default;
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;
    ~Ahead() { stop->store(true); }
};

AssetBundleUpdate::~AssetBundleUpdate() = default;

AssetBundleUpdate::AssetBundleUpdate(std::string remoteAddress, std::string localPath) {
    SetRemoteAddress(remoteAddress);
    SetLocalPath(localPath);
}

// Every address is built from the first server of the list; the requests go to the one in use.
void AssetBundleUpdate::SetRemoteAddress(std::string_view remoteAddress) {
    std::vector<std::string> bases;
    for (const std::string& server : ContentServers::Split(remoteAddress)) bases.push_back("http://" + server);
    if (bases.empty()) bases.push_back("http://" + std::string(remoteAddress));
    servers_ = ContentServers(bases);
    RemoteAddress = bases.front();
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

Routine AssetBundleUpdate::Retry(Attempt attempt, Report report, bool waitForTryContinue) {
    RetryBackOff backOff(retryPolicy_, random_());
    // Servers this step has moved on from since its last report: the step fails (reported, and
    // held or backed off) only once every server has failed it.
    size_t movedOn = 0;
    while (true) {
        const int64_t began = engine::Time::FrameCount();
        Status outcome;
        co_await attempt(outcome);
        if (outcome) {
            // A step that moved on and then succeeded was answered by the server now in use.
            if (movedOn > 0) NoteServer();
            co_return;
        }
        if (servers_.FailOver(outcome) && ++movedOn < servers_.Count()) {
            Log::Warning(outcome.Text() + "; trying the next content server, " + servers_.Current());
            if (engine::Time::FrameCount() == began) co_await engine::NextFrame{};
            continue;
        }
        movedOn = 0;
        report(outcome);
        const double wait = backOff.Next();
        // Held on the dialog: whoever answers it decides when, and a confirmed retry goes at once.
        // Nobody holding it: the repeat is automatic and waits its back-off, a routine wait.
        if (waitForTryContinue && TryContinue && !TryContinue())
            co_await engine::WaitUntil{[this] { return !TryContinue || TryContinue(); }};
        else if (wait > 0) {
            retryDue_ = engine::Time::RealtimeSinceStartupAsDouble() + wait;
            co_await engine::WaitForSecondsRealtime{static_cast<float>(wait)};
            retryDue_.reset();
        }
        // An attempt that failed within the frame it began in is repeated a frame later, so a
        // failure that never waits cannot hold the frame loop.
        if (engine::Time::FrameCount() == began) co_await engine::NextFrame{};
    }
}

void AssetBundleUpdate::Raise(UpdateStep step, std::string subject, const Status& failure,
                              const ExceptionAction& onException, std::optional<std::string> shown) {
    Log::Error(failure.Text());
    if (!onException) return;
    lastFailure_ = UpdateFailure{step, std::move(subject), failure};
    onException(shown ? *shown : failure.Text());
}

UpdateStep AssetBundleUpdate::ManifestStep(std::string_view path) const {
    return path == RemoteAssetBundleConfig ? UpdateStep::RemoteManifest : UpdateStep::LocalManifest;
}

Routine AssetBundleUpdate::Start(UpdateAction onUpdate, CompleteAction onComplete, ExceptionAction onException) {
    if (const size_t left = engine::Caching::Cache().RemoveOrphanedTemporaries(); left > 0)
        Log::Info(fmt::format("removed {} unfinished bundle files of earlier runs", left));
    keel::UpdateManifest remote;
    keel::UpdateManifest local;
    startException_ = onException;
    remoteManifest_.reset();
    quickManifest_.reset();
    if (unattendedRepeats > 0) quickManifest_.emplace(QuickPolicy(), random_());
    offlineArmed_ = OfflineStart();
    offlineServersFailed_ = 0;
    if (servers_.Count() > 1) {
        preferredServer_ = Preferences().Get(kServerKey, "");
        if (!preferredServer_.empty() && servers_.Prefer(preferredServer_))
            Log::Info("content server " + preferredServer_ + " answered last: asked first");
    }
    co_await RequireManifest(RemoteAssetBundleConfig, true, onException, remote);
    offlineArmed_ = false;
    co_await RequireManifest(UpdateManifest, false, onException, local);
    if (offlineFailure_) {
        const Status failure = *std::exchange(offlineFailure_, std::nullopt);
        auto whole = WholeCache();
        // A set that failed its trial does not start offline either; the known-good set does.
        if (whole && ReleaseTrial::BadOf(*whole)) whole = ReleaseTrial::StandInFor(*whole);
        if (whole && local.Version <= whole->Version) {
            co_await StartOffline(std::move(*whole), failure, onUpdate, onComplete, onException);
            co_return;
        }
        // No cache to start from, or one older than the package (which would clear it anyway):
        // the packaged content, when all of it is there.
        auto cached = ReadCacheManifest();
        if ((!cached || local.Version > cached->Version) && PackagedWhole(local)) {
            co_await StartOfflinePackaged(std::move(local), std::move(cached), failure, onUpdate, onComplete,
                                          onException);
            co_return;
        }
        // Not possible after all: the failure is reported as the first attempt's, and the read
        // goes on under the retry protocol.
        Raise(UpdateStep::RemoteManifest, RemoteAssetBundleConfig, failure, onException);
        if (TryContinue) co_await engine::WaitUntil{[this] { return !TryContinue || TryContinue(); }};
        co_await RequireManifest(RemoteAssetBundleConfig, true, onException, remote);
    }
    remoteManifest_ = remote;
    std::optional<keel::UpdateManifest> cached = ReadCacheManifest();
    // Content built against other libraries never runs here. A cached set of an earlier player
    // (this one was upgraded under it) is set aside for the packaged content, and a release built
    // for another player is not fetched at all: the player keeps to what it can run.
    if (const auto mismatch = cached ? AbiMismatch(*cached) : std::nullopt) {
        Log::Info("the cached content is set aside: " + AbiRefusal(*cached, *mismatch));
        cached.reset();
        Preferences().Set(kVersionKey, "");
    }
    const auto remoteMismatch = AbiMismatch(remote);
    if (remoteMismatch) {
        ReleaseTrial::fallbackNotice = AbiRefusal(remote, *remoteMismatch);
        Log::Error(ReleaseTrial::fallbackNotice + "; it is not installed");
        remoteManifest_.reset();
    }
    // A release that failed its trial is not installed again; the known-good set starts instead.
    if (auto decision = ReleaseTrial::Decide(remote, cached); decision.choice != ReleaseTrial::Choice::Usual) {
        if (decision.choice == ReleaseTrial::Choice::Stop) {
            engine::Application::Quit();
            co_return;
        }
        cacheManifest = *decision.knownGood;
        Preferences().Set(kVersionKey, decision.knownGood->ToJson());
        Log::Info("Load From Cache");
        co_await LoadCachePackage(std::move(*decision.knownGood), onUpdate, onComplete, onException);
        co_return;
    }
    bool remoteNeeded = false;
    if (cached) {
        cacheManifest = *cached;
        if (local.Version > cacheManifest->Version) {
            engine::Caching::ClearCache();
            Log::Info("ClearCache");
            Preferences().Set(kVersionKey, "");
        } else if (remote.Version <= cacheManifest->Version || remoteMismatch) {
            Log::Info("Load From Cache");
            co_await LoadCachePackage(*cacheManifest, onUpdate, onComplete, onException);
            co_return;
        } else {
            remoteNeeded = true;
        }
    }
    HUResources::RemoveAllAssetBundle(false);
    if (!remoteMismatch && (remoteNeeded || remote.Version > local.Version)) {
        co_await LoadRemote(std::move(remote), std::move(local), !cached, onUpdate, onComplete, onException);
        co_return;
    }
    if (const auto mismatch = AbiMismatch(local)) {
        ReleaseTrial::stopReason = AbiRefusal(local, *mismatch);
        Log::Error(ReleaseTrial::stopReason);
        engine::Application::Quit();
        co_return;
    }
    Log::Info("Load From Local");
    co_await LoadLocalPackage(local, onUpdate, onComplete, onException);
    Finish(local);
}

void AssetBundleUpdate::KeepOnlyListed(const keel::UpdateManifest& manifest) {
    std::vector<engine::CachedAssetBundle> listed;
    if (manifest.Items)
        for (const auto& [name, item] : *manifest.Items) listed.push_back({name, item.GetHash()});
    // The known-good set stays until a newer one has proven itself: a failed release falls back to it.
    if (const auto good = ReleaseTrial::KnownGood(); good && good->Items)
        for (const auto& [name, item] : *good->Items) listed.push_back({name, item.GetHash()});
    if (const size_t removed = engine::Caching::Cache().RemoveUnlisted(listed); removed > 0)
        Log::Info(fmt::format("removed {} cached bundle versions the manifest no longer lists", removed));
}

std::optional<uint64_t> AssetBundleUpdate::FreeSpace() const { return engine::Caching::Cache().FreeSpace(); }

int64_t AssetBundleUpdate::BytesToFetch(const keel::UpdateManifest& remote) const {
    int64_t bytes = 0;
    for (const auto& [name, item] : *remote.Items) {
        const UpdateItem* entry = cacheManifest && cacheManifest->Items ? cacheManifest->Items->find(name) : nullptr;
        const bool cached = entry != nullptr && entry->GetHash() == item.GetHash() &&
                            engine::Caching::Cache().Contains(name, item.GetHash());
        // What an interrupted transfer left is resumed, not fetched again.
        const auto partial = static_cast<int64_t>(engine::Caching::Cache().PartialBytes(name, item.GetHash()));
        if (!cached) bytes += std::max<int64_t>(item.Size - partial, 0);
    }
    return bytes;
}

Routine AssetBundleUpdate::RequireSpace(const keel::UpdateManifest& remote, ExceptionAction onException) {
    Attempt attempt = [this, &remote](Status& outcome) -> Routine {
        const auto free = FreeSpace();
        const uint64_t need = static_cast<uint64_t>(BytesToFetch(remote)) + kSpaceMargin;
        if (free && *free < need)
            outcome = Status::Fail(FailureCause::NoSpace,
                                   "not enough space: need " + Mebibytes(need) + ", have " + Mebibytes(*free));
        return Routine();
    };
    Report report = [this, onException](const Status& failure) {
        Raise(UpdateStep::Space, GetCache().value_or(""), failure, onException);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

void AssetBundleUpdate::NoteServer() {
    if (servers_.Count() < 2 || servers_.Current() == preferredServer_) return;
    preferredServer_ = servers_.Current();
    Preferences().Set(kServerKey, preferredServer_);
}

std::filesystem::path AssetBundleUpdate::KeyListFolder() const {
    return keyListFolder_ ? *keyListFolder_ : std::filesystem::path(engine::Application::PersistentDataPath());
}

std::chrono::seconds AssetBundleUpdate::ClockSkew() const {
    return clockSkew_ ? *clockSkew_ : std::chrono::seconds(Settings::Current()->clockSkewSeconds);
}

bool AssetBundleUpdate::OfflineStart() const {
    return offlineStart_ ? *offlineStart_ : Settings::Current()->offlineStart != 0;
}

std::optional<keel::UpdateManifest> AssetBundleUpdate::WholeCache() {
    const std::string saved = Preferences().Get(kVersionKey, "");
    auto cached = saved.empty() ? std::nullopt : ReadManifest(saved);
    if (!cached) return std::nullopt;
    if (const auto mismatch = AbiMismatch(*cached)) {
        Log::Info("the cached content cannot start offline: " + AbiRefusal(*cached, *mismatch));
        return std::nullopt;
    }
    for (const auto& [name, item] : *cached->Items)
        if (!engine::Caching::Cache().Verified(name, item.GetHash())) return std::nullopt;
    return cached;
}

// The failure is logged like any, the decision and its reason beside it; no dialog is shown.
Routine AssetBundleUpdate::StartOffline(keel::UpdateManifest cached, Status failure, UpdateAction onUpdate,
                                        CompleteAction onComplete, ExceptionAction onException) {
    Log::Error(failure.Text());
    Log::Info("offline start from the cache (version " + std::to_string(cached.Version) +
              "): the remote manifest cannot be had: " + failure.Text());
    Log::Info("Load From Cache");
    cacheManifest = cached;
    co_await LoadCachePackage(std::move(cached), std::move(onUpdate), std::move(onComplete), std::move(onException));
}

bool AssetBundleUpdate::PackagedWhole(const keel::UpdateManifest& local) {
    const std::filesystem::path folder = HUResources::AssetBundleFolder();
    std::error_code error;
    if (!local.Items || !std::filesystem::is_regular_file(folder / engine::BundleManifest::kBundleName, error))
        return false;
    for (const auto& [name, item] : *local.Items) {
        const std::filesystem::path file = folder / name;
        if (!std::filesystem::is_regular_file(file, error)) return false;
        if (item.Size > 0 && std::filesystem::file_size(file, error) != static_cast<uintmax_t>(item.Size)) return false;
    }
    return true;
}

// As "Load From Local" would, with the decision and its reason logged beside the failure; the
// bundles' hashes are checked as they load, so a damaged one is still found.
Routine AssetBundleUpdate::StartOfflinePackaged(keel::UpdateManifest local, std::optional<keel::UpdateManifest> cached,
                                                Status failure, UpdateAction onUpdate, CompleteAction onComplete,
                                                ExceptionAction onException) {
    Log::Error(failure.Text());
    Log::Info("offline start from the packaged content (version " + std::to_string(local.Version) +
              "): the remote manifest cannot be had and the bundle cache cannot serve it: " + failure.Text());
    if (cached) {
        engine::Caching::ClearCache();
        Log::Info("ClearCache");
        Preferences().Set(kVersionKey, "");
    }
    HUResources::RemoveAllAssetBundle(false);
    Log::Info("Load From Local");
    co_await LoadLocalPackage(local, std::move(onUpdate), std::move(onComplete), std::move(onException));
    Finish(local);
}

bool AssetBundleUpdate::ServerLists(const std::string& name, const engine::Hash128& hash) const {
    return RemoteHash(name) == hash;
}

std::optional<engine::Hash128> AssetBundleUpdate::RemoteHash(const std::string& name) const {
    if (!remoteManifest_ || !remoteManifest_->Items) return std::nullopt;
    const UpdateItem* entry = remoteManifest_->Items->find(name);
    if (entry == nullptr) return std::nullopt;
    return entry->GetHash();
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
    packagedManifest_ = local;
    if (firstStart) {
        packagedBeforeRemote_ = true;
        co_await LoadLocalPackage(local, onUpdate, nullptr, onException);
        packagedBeforeRemote_ = false;
        cacheManifest = std::move(local);
    }
    Log::Info("Load From Remote");
    co_await RequireSpace(remote, onException);
    ahead_ = std::make_unique<Ahead>();
    for (const auto& [name, item] : *remote.Items) ahead_->items.push_back(item);
    FetchAhead();
    const StoppedAtEnd fetching(engine::Routines::Start(KeepFetchingAhead()));
    const StoppedAtEnd repeating(engine::Routines::Start(RepeatFailedAhead()));
    auto queue = CreateFixedLoading(*remote.Items, std::move(onUpdate), std::move(onComplete),
                                    [this, onException](UpdateItem item, BundleAction result) {
                                        return Download(std::move(item), std::move(result), onException);
                                    });
    co_await queue->Handle();
    ahead_.reset();
    Finish(remote);
}

// What ends a load in the frame of its last item: the cache manifest, and the clean-up of what it
// no longer lists. Its time (from the end of the wait for the last flush, the last progress report
// and onComplete included) is noted, so that the next flush after a last item keeps room for it.
void AssetBundleUpdate::Finish(const keel::UpdateManifest& manifest) {
    const auto began = std::exchange(finishBegan_, std::nullopt).value_or(StepBudget().Time());
    KeepCacheManifest(manifest);
    KeepOnlyListed(manifest);
    finishing_ = StepBudget().Time() - began;
}

// The bundles the queue stored are on the disk before the manifest that names them is written.
// The flush after the last item (FlushStored) leaves nothing in the usual case, so this writes
// the manifest in the frame of the last item; a flush that failed there is tried once more.
void AssetBundleUpdate::KeepCacheManifest(const keel::UpdateManifest& manifest) {
    if (const Status flushed = engine::Caching::Cache().Flush(); !flushed) {
        Log::Error("the cache manifest is not written, the next start checks the cache again: " + flushed.Text());
        return;
    }
    Preferences().Set(kVersionKey, manifest.ToJson());
}

// The flush of what the transfers sent ahead stored (EarlyFlush), then one of whatever came after
// it (a transfer of the queue's own, a repeat); each runs on a thread of its own while the frames go on.
Routine AssetBundleUpdate::FlushStored() {
    finishBegan_ = StepBudget().Time();
    if (ahead_ && ahead_->flushed.valid()) co_await AwaitFlush(ahead_->flushed);
    if (!engine::Caching::Cache().HasUnflushed()) co_return;
    std::future<Status> flushed = std::async(std::launch::async, engine::Caching::Cache().FlushJob());
    co_await AwaitFlush(flushed);
}

// Each frame waits for the flush within the update's share, keeping room for what ends the load.
// (A routine stopped meanwhile waits for the flush's end as it goes.)
Routine AssetBundleUpdate::AwaitFlush(std::future<Status>& flushed) {
    co_await StepBudget().Await(
        [&flushed](std::chrono::steady_clock::duration wait) {
            return flushed.wait_for(wait) == std::future_status::ready;
        },
        Finishing());
    finishBegan_ = StepBudget().Time();
    if (const Status status = flushed.get(); !status)
        Log::Error("stored bundles could not be flushed: " + status.Text());
}

Routine AssetBundleUpdate::ThenFlushStored(Routine work) {
    if (work.Valid()) co_await std::move(work);
    co_await FlushStored();
}

// A transfer held ahead that fails is sent again in the background, at most kRepeatsAhead times,
// so that a failure ahead of the queue costs it nothing when a repeat succeeds before (or at) the
// bundle's turn; one still failing then is reported and repeated as usual. The repeats back off
// as the step's own repeats do, jitter included, but from a first wait kAheadShare of the step's:
// a failure that the next request mends (a busy or flaky server) is mended long before the turn
// that would otherwise wait a whole back-off for it. A bundle makes at most kRepeatsAhead extra
// requests so, whatever the server does. A repeat whose turn has come goes past the gate, so the
// queue's own bundle does not wait behind the ones after it.
Routine AssetBundleUpdate::RepeatFailedAhead() {
    const RetryPolicy policy = QuickPolicy();
    while (ahead_) {
        const double now = engine::Time::RealtimeSinceStartupAsDouble();
        for (auto& entry : ahead_->running) {
            // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
            const std::string& name = entry.first;
            auto& started = entry.second;
            if (!started.request.IsDone() || started.request.Outcome()) continue;
            auto& repeat =
                ahead_->repeats.try_emplace(name, Ahead::Repeat{RetryBackOff(policy, random_()), std::nullopt})
                    .first->second;
            if (repeat.backOff.Failures() >= kRepeatsAhead && !repeat.due) continue;
            if (!repeat.due) repeat.due = now + repeat.backOff.Next();
            if (now < *repeat.due) continue;
            repeat.due.reset();
            const auto item = std::find_if(ahead_->items.begin(), ahead_->items.end(),
                                           [&name](const UpdateItem& i) { return i.Name.value_or("") == name; });
            if (item == ahead_->items.end()) continue;
            engine::WebRequest request = BundleRequest(*item);
            if (!ahead_->reached.contains(name)) request.SetGate(ahead_->gate);
            request.Send();
            started.request = std::move(request);
        }
        co_await engine::NextFrame{};
    }
}

RetryPolicy AssetBundleUpdate::QuickPolicy() const {
    RetryPolicy quick = retryPolicy_;
    quick.first /= kAheadShare;
    return quick;
}

engine::WebRequest AssetBundleUpdate::BundleRequest(const UpdateItem& item) const {
    return AssetBundleLoader::VersionedRequest(servers_.Resolve(RemoteAssetBundle), item.Name.value_or(""),
                                               item.GetHash(), BodyCap(item.Size));
}

bool AssetBundleUpdate::RepeatComing(const std::string& name) const {
    if (!ahead_) return false;
    const auto started = ahead_->running.find(name);
    if (started == ahead_->running.end()) return false;
    const engine::WebRequest& request = started->second.request;
    if (!request.IsDone()) return true;
    if (request.Outcome()) return false;
    // A server's own failure with another server to ask: the step moves on to it at once.
    if (servers_.Count() > 1 && ContentServers::IsServerFailure(request.Outcome())) return false;
    const auto repeat = ahead_->repeats.find(name);
    return repeat == ahead_->repeats.end() || repeat->second.due || repeat->second.backOff.Failures() < kRepeatsAhead;
}

// The turn of a bundle held ahead waits while its transfer is on the wire or failed with a
// background repeat still to come, so that it takes over the repeat's outcome instead of
// reporting a failure the repeat may mend and backing off in full (a server failure with another
// server to ask is taken over at once: the step moves on to that server); the frame waits for the
// transfer within its share, the rest of the queue's transfers go on meanwhile.
Routine AssetBundleUpdate::AwaitHeldAhead(std::string name, TransferSpeed& speed) {
    co_await StepBudget().Await([this, &name, &speed](std::chrono::steady_clock::duration left) {
        if (!ahead_) return true;
        const auto started = ahead_->running.find(name);
        if (started != ahead_->running.end()) {
            if (!started->second.request.IsDone()) started->second.request.WaitFor(left);
            AssetBundleLoader::NoteTransfer(started->second.request, speed);
        }
        return !RepeatComing(name);
    });
}

// LoadConfig until it delivers: a manifest text that cannot be read is reported like a failed
// request, so the driver's dialog holds the update instead of leaving it without a manifest.
Routine AssetBundleUpdate::RequireManifest(std::string path, bool requireSignature, ExceptionAction onException,
                                           keel::UpdateManifest& out) {
    Attempt attempt = [this, path, requireSignature, onException, &out](Status& outcome) {
        return AttemptRequiredManifest(path, requireSignature, onException, out, outcome);
    };
    Report report = [this, path, onException](const Status& failure) {
        Raise(ManifestStep(path), path, failure, onException);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

Routine AssetBundleUpdate::AttemptRequiredManifest(std::string path, bool requireSignature, ExceptionAction onException,
                                                   keel::UpdateManifest& out, Status& outcome) {
    std::optional<keel::UpdateManifest> read;
    ManifestAction keep = [&read](keel::UpdateManifest manifest) { read = std::move(manifest); };
    co_await LoadConfig(path, std::move(onException), std::move(keep), requireSignature);
    if (read)
        out = std::move(*read);
    else if (!offlineFailure_)
        outcome = Status::Fail(FailureCause::BadContent, path + " is not an update manifest");
}

// What the reads of one manifest have received so far, kept across the attempts of its step: a
// repeat asks again only for the text or the signature that failed. Both halves come from the
// server in use (kept ones are dropped when it changes), and a pair that is refused is asked for
// whole again, since one half may belong to another release than the other.
struct AssetBundleUpdate::ManifestHalves {
    std::string server;
    std::optional<std::string> text{};
    std::optional<std::string> signature{};
};

Routine AssetBundleUpdate::LoadConfig(std::string path, ExceptionAction onException, ManifestAction callback,
                                      bool requireSignature) {
    auto kept = std::make_shared<ManifestHalves>();
    Attempt attempt = [this, path, requireSignature, callback, kept](Status& outcome) {
        return AttemptConfig(path, requireSignature, callback, *kept, outcome);
    };
    Report report = [this, path, onException](const Status& failure) {
        Raise(ManifestStep(path), path, failure, onException);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

// A text that is not a manifest ends the step without a result: logged, callback not called.
Routine AssetBundleUpdate::AttemptConfig(std::string path, bool requireSignature, ManifestAction callback,
                                         ManifestHalves& kept, Status& outcome) {
    std::string text;
    const bool remote = path == RemoteAssetBundleConfig;
    co_await ReadManifestText(std::move(path), requireSignature, kept, outcome, text);
    // A server failure with another server still untried is left to the retry, which moves on.
    if (!outcome && remote && offlineArmed_ && ContentServers::IsServerFailure(outcome) &&
        ++offlineServersFailed_ < servers_.Count())
        co_return;
    if (!outcome && remote && offlineArmed_) co_await HashCacheAhead();
    if (!outcome && remote && offlineArmed_) {
        // Ends the step unreported; Start decides on the offline start (from the cache or the
        // packaged content) once it has the packaged manifest, or reports this failure then.
        offlineFailure_ = outcome;
        outcome = Status();
        co_return;
    }
    if (!outcome) co_return;
    std::string refusal;
    if (auto manifest = ReadManifest(text, &refusal)) {
        Call(callback, std::move(*manifest));
    } else if (!refusal.empty()) {
        outcome = Status::Fail(FailureCause::BadContent, refusal);  // before any bundle is asked for
        kept = ManifestHalves{};
    } else {
        Log::Error(text);
    }
}

// The manifest text, and for a signed manifest its signature beside it checked against the key.
// The two are asked for together, so the signature costs no round trip of its own (and a failing
// server is asked for both); a half that arrived is kept for the step's next attempt. The frame
// waits for each within its share of the update's budget, so a manifest and its signature that
// arrive soon are read in the frame that asked for them.
Routine AssetBundleUpdate::ReadManifestText(std::string path, bool requireSignature, ManifestHalves& kept,
                                            Status& outcome, std::string& text) {
    if (kept.server != servers_.Current()) kept = ManifestHalves{servers_.Current()};
    const bool withSignature = requireSignature && ManifestVerifier(ContentPublicKey()).HasKey();
    std::optional<engine::WebRequest> textRequest;
    std::optional<engine::WebRequest> signatureRequest;
    if (!kept.text) textRequest.emplace(SendRead(path, kManifestCeiling));
    if (withSignature && !kept.signature) signatureRequest.emplace(SendRead(path + ".sig", kSignatureCeiling));
    if (textRequest) {
        std::string received;
        co_await ReceiveRepeating(path, kManifestCeiling, std::move(*textRequest), outcome, received);
        if (outcome) kept.text = std::move(received);
    }
    if (signatureRequest) {
        Status status;
        std::string received;
        co_await ReceiveRepeating(path + ".sig", kSignatureCeiling, std::move(*signatureRequest), status, received);
        if (status)
            kept.signature = std::move(received);
        else if (outcome)
            outcome = Status::Fail(status.Cause(), "UpdateManifest.txt.sig could not be read: " + status.Text(),
                                   status.HttpCode());
    }
    if (!outcome) co_return;
    text = *kept.text;
    if (!requireSignature) co_return;
    outcome =
        CheckManifestSignature(text, kept.signature.value_or(""), ContentPublicKey(), ContentKeyStore(KeyListFolder()));
    // Only a verified manifest's expiry means anything; a refused one is a failure of the step.
    if (outcome) outcome = CheckManifestExpiry(text, ManifestNow(), ClockSkew());
    if (!outcome) kept = ManifestHalves{kept.server};
}

// One GET of a text (at most maxBody bytes), sent at once.
engine::WebRequest AssetBundleUpdate::SendRead(const std::string& url, uint64_t maxBody) const {
    engine::WebRequest request = engine::WebRequest::Get(servers_.Resolve(url));
    request.SetMaxBody(maxBody);
    request.Send();
    return request;
}

// Unattended (unattendedRepeats > 0), a read of the remote manifest or its signature that fails
// as a struggling server fails it (a 5xx answer, a time-out, a broken transfer) is sent again
// soon, as a failed transfer held ahead is: from a kAheadShare of the step's first wait, jittered
// and doubling, at most unattendedRepeats times per update. A transient failure then costs tens
// of milliseconds, not the step's back-off. Not repeated: a server that cannot be reached at all
// (the step, or an offline start, decides at once) and any failure with another server to ask
// (the step moves on to it).
Routine AssetBundleUpdate::ReceiveRepeating(std::string url, uint64_t maxBody, engine::WebRequest request,
                                            Status& outcome, std::string& text) {
    co_await ReceiveWithinBudget(request, outcome, text);
    const auto repeatable = [this](const Status& failure) {
        return servers_.Count() == 1 && ContentServers::IsServerFailure(failure) &&
               failure.Cause() != FailureCause::Connect && failure.Cause() != FailureCause::Resolve;
    };
    while (!outcome && repeatable(outcome) && quickManifest_ && quickManifest_->Failures() < unattendedRepeats) {
        const double wait = quickManifest_->Next();
        Log::Warning(fmt::format("{}; asking again in {:.3f} s (quick repeat {} of {})", outcome.Text(), wait,
                                 quickManifest_->Failures(), unattendedRepeats));
        co_await engine::WaitForSecondsRealtime{static_cast<float>(wait)};
        request = SendRead(url, maxBody);
        co_await ReceiveWithinBudget(request, outcome, text);
    }
}

// Its end, waited for within the frame's share, then once a frame.
Routine AssetBundleUpdate::ReceiveWithinBudget(engine::WebRequest& request, Status& outcome, std::string& text) {
    co_await StepBudget().Await([&request](std::chrono::steady_clock::duration left) { return request.WaitFor(left); });
    outcome = request.Outcome();
    text = outcome ? request.Text() : std::string();
}

// Until a load has finished once, three eighths of the budget (about what 200 bundles take).
std::chrono::steady_clock::duration AssetBundleUpdate::Finishing() const {
    return finishing_ ? *finishing_ : std::chrono::steady_clock::duration(FrameBudgetOf()) * 3 / 8;
}

FrameBudget& AssetBundleUpdate::StepBudget() {
    if (!stepBudget_)
        stepBudget_ = std::make_unique<FrameBudget>(
            FrameBudgetOf(), frameClock_ ? frameClock_ : FrameBudget::Now(FrameBudget::Clock::now));
    return *stepBudget_;
}

Routine AssetBundleUpdate::LoadAssetBundleManifest(ExceptionAction onException, BundleAction callback) {
    const std::string folder = HUResources::AssetBundleFolder();
    Attempt attempt = [folder, callback](Status& outcome) { return AttemptBundleManifest(folder, callback, outcome); };
    Report report = [this, folder, onException](const Status& failure) {
        Raise(UpdateStep::BundleManifest, folder, failure, onException);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

Routine AssetBundleUpdate::AttemptBundleManifest(std::string folder, BundleAction callback, Status& outcome) {
    Bundle delivered;
    co_await AssetBundleLoader::LoadManifestBundle(folder, [&](const Status& status, Bundle bundle) {
        outcome = BundleOutcome(status, bundle, engine::BundleManifest::kBundleName);
        delivered = std::move(bundle);
    });
    if (outcome) Call(callback, std::move(delivered));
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
    // The last item's load ends once every bundle the queue stored is on the disk, so that the
    // cache manifest its end writes (KeepCacheManifest) names none that a power cut could lose;
    // not in a packaged pass ahead of the remote source, which writes no manifest.
    std::string last;
    for (const auto& [name, item] : dictionary) last = name;
    queue->OnHandle = [this, onHandle = std::move(onHandle), last](UpdateItem item, BundleAction result) {
        if (!onHandle) return Routine();
        const bool flush = !packagedBeforeRemote_ && item.Name.value_or("") == last;
        Routine work = onHandle(std::move(item), std::move(result));
        return flush ? ThenFlushStored(std::move(work)) : std::move(work);
    };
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

std::chrono::milliseconds AssetBundleUpdate::FrameBudgetOf() const {
    return std::chrono::milliseconds(frameBudgetMs_ ? *frameBudgetMs_ : Settings::Current()->frameBudgetMs);
}

// Before an offline start is judged possible: the cache manifest's entries are hashed on worker
// threads, the frames waiting for them within the budget, so that WholeCache finds them known
// good (or not) without hashing on the main thread. An unreadable preference hashes nothing.
Routine AssetBundleUpdate::HashCacheAhead() {
    const auto cached = keel::UpdateManifest::TryFromJson(Preferences().Get(kVersionKey, ""));
    if (!cached || !cached->Items || verifyWorkers_ <= 0) co_return;
    const std::vector<engine::CachedAssetBundle> entries = EntriesOf(*cached->Items);
    CacheVerifier verifier(engine::Caching::Cache(), entries, verifyWorkers_);
    FrameBudget budget(FrameBudgetOf());
    for (size_t i = 0; i < entries.size(); ++i)
        co_await budget.Await(
            [&verifier, i](std::chrono::steady_clock::duration left) { return verifier.WaitFor(i, left); });
}

// What the bundles of one start from the cache share: the update's frame budget, and the verifier that
// hashes them ahead of the main thread with their positions in its order.
struct AssetBundleUpdate::WarmStart {
    explicit WarmStart(FrameBudget& frameBudget) : budget(frameBudget) {}

    FrameBudget& budget;
    std::unique_ptr<CacheVerifier> verifier;
    std::map<std::string, size_t, std::less<>> positions;
};

Routine AssetBundleUpdate::LoadCachePackage(keel::UpdateManifest localManifest, UpdateAction onUpdate,
                                            CompleteAction onComplete, ExceptionAction onException) {
    HUResources::RemoveAllAssetBundle(false);
    // Without a cache folder every bundle goes straight to the server's copy of the same hash.
    const std::optional<std::string> cache = GetCache();
    const std::string folder = cache.value_or(RemoteAssetBundle);
    const Items items = ItemsOf(localManifest);
    auto warm = std::make_shared<WarmStart>(StepBudget());
    if (cache && verifyWorkers_ > 0) {
        std::vector<engine::CachedAssetBundle> entries = EntriesOf(*items);
        for (size_t i = 0; i < entries.size(); ++i) warm->positions.emplace(entries[i].name, i);
        warm->verifier = std::make_unique<CacheVerifier>(engine::Caching::Cache(), std::move(entries), verifyWorkers_);
    }
    auto queue = CreateFixedLoading(*items, std::move(onUpdate), std::move(onComplete),
                                    [this, folder, items, onException, warm](UpdateItem item, BundleAction result) {
                                        return LoadWithinBudget(warm, folder, item.Name.value_or(""), items,
                                                                std::move(result), onException);
                                    });
    co_await queue->Handle();
}

// Each cached bundle waits for room in the frame's loading budget, then, within what is left of
// it, for its hash on the worker; a frame whose share runs out first is yielded, never blocked.
Routine AssetBundleUpdate::LoadWithinBudget(std::shared_ptr<WarmStart> warm, std::string folder, std::string name,
                                            Items items, BundleAction result, ExceptionAction onException) {
    co_await warm->budget.Room();
    if (warm->verifier) {
        const auto position = warm->positions.find(name);
        const size_t index = position != warm->positions.end() ? position->second : warm->positions.size();
        co_await warm->budget.Await([&verifier = *warm->verifier, index](std::chrono::steady_clock::duration left) {
            return verifier.WaitFor(index, left);
        });
    }
    co_await LoadAssetBundle(std::move(folder), std::move(name), std::move(items), std::move(result),
                             std::move(onException));
}

Routine AssetBundleUpdate::Download(UpdateItem updateManifest, BundleAction callback, ExceptionAction onException) {
    const std::string name = updateManifest.Name.value_or("");
    HUResources::RemoveAssetBundle(name, false);
    const std::optional<std::string> cache = GetCache();
    Attempt attempt = [this, updateManifest, cache, callback, onException](Status& outcome) {
        return AttemptDownload(updateManifest, cache, callback, onException, outcome);
    };
    Report report = [this, name, onException](const Status& failure) {
        Raise(UpdateStep::Bundle, name, failure, onException);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

AssetBundleUpdate::Source AssetBundleUpdate::SourceOf(const UpdateItem& item, bool haveCache) const {
    const std::string name = item.Name.value_or("");
    const engine::Hash128 hash = item.GetHash();
    const UpdateItem* entry = cacheManifest && cacheManifest->Items ? cacheManifest->Items->find(name) : nullptr;
    const bool inCacheManifest = entry != nullptr && haveCache && entry->GetHash() == hash;
    const UpdateItem* packaged = packagedManifest_.Items ? packagedManifest_.Items->find(name) : nullptr;
    const bool shipped = packaged != nullptr && packaged->GetHash() == hash &&
                         std::filesystem::is_regular_file(PathCombine(HUResources::AssetBundleFolder(), name));
    if (shipped && !(inCacheManifest && engine::Caching::Cache().Contains(name, hash))) return Source::Package;
    return inCacheManifest ? Source::Cache : Source::Server;
}

// Every server item of the queue is sent through the gate, as many in a frame as the update's
// share has room for (each send looks for the bundle in the cache), the rest in the next frames
// (the registrations share it; see StepBudget): the transfer thread
// starts the next as one has its body, so no transfer waits for a frame or for the queue while
// the gate holds more. A request that waits at the gate holds no file (only a few sinks are opened
// ahead of their place), and one that has ended holds only the name of its stored file, so
// sending all of them costs little memory.
void AssetBundleUpdate::FetchAhead() {
    if (!ahead_) return;
    if (ahead_->next >= ahead_->items.size()) return;
    const int limit = parallelTransfers_ ? *parallelTransfers_ : Settings::Current()->parallelTransfers;
    if (ahead_->gate == nullptr) ahead_->gate = std::make_shared<engine::TransferGate>(std::max(limit, 1));
    const bool haveCache = GetCache().has_value();
    bool sent = false;
    while (ahead_->next < ahead_->items.size()) {
        const UpdateItem& item = ahead_->items[ahead_->next];
        const std::string name = item.Name.value_or("");
        if (ahead_->reached.contains(name) || SourceOf(item, haveCache) != Source::Server ||
            BundlePatching::Usable(item)) {  // a patch is applied in its turn (AttemptDownload)
            ++ahead_->next;
            continue;
        }
        // One transfer goes out per call whatever the frame has spent: on a slow device the wait
        // of the queue's own bundle can take the whole share, and the transfers held ahead must
        // not stall behind it. Sending one costs microseconds.
        if (sent && !StepBudget().Fits()) break;
        ++ahead_->next;
        sent = true;
        engine::WebRequest request = BundleRequest(item);
        request.SetGate(ahead_->gate);
        request.Send();
        ahead_->ends.push_back(request.EndWaiter());
        ahead_->running.emplace(name, Ahead::Started{std::move(request), item.Size});
    }
    if (ahead_->next >= ahead_->items.size()) EarlyFlush();
}

// Once every transfer sent ahead has ended, a thread of its own flushes what they stored while the
// frames still register the bundles, so the flush after the last item (FlushStored) finds little
// or nothing left; a flush that ran alongside the transfers would slow them down (each flush
// holds up the writes of the file system's other writers).
void AssetBundleUpdate::EarlyFlush() {
    if (ahead_->ends.empty()) return;
    ahead_->flushed = std::async(std::launch::async,
                                 [ends = std::exchange(ahead_->ends, {}), stop = ahead_->stop,
                                  flush = engine::Caching::Cache().FlushJob()]() mutable -> Status {
                                     for (const auto& ended : ends)
                                         while (!ended(std::chrono::milliseconds(5)))
                                             if (stop->load()) return {};
                                     // The transfers go here, not on the main thread with the job.
                                     ends.clear();
                                     return stop->load() ? Status() : flush();
                                 });
}

// While the queue waits on one bundle, the transfers ahead of it that end free their place for
// the next ones each frame, not only when the queue moves on.
Routine AssetBundleUpdate::KeepFetchingAhead() {
    while (ahead_) {
        // The first of the remote load's routines in a frame: the share counts from here, so the
        // work of the others before their first use of the budget counts too.
        StepBudget().Open();
        FetchAhead();
        co_await engine::NextFrame{};
    }
}

// From the bundle cache when the cache manifest has the item under the same hash (that load has
// its own fallback to the server); else from the package when it ships that hash (an upgraded
// application need not fetch what it brings); otherwise from the server, taking over the
// transfer started ahead for it when there is one.
Routine AssetBundleUpdate::AttemptDownload(UpdateItem item, std::optional<std::string> cache, BundleAction callback,
                                           ExceptionAction onException, Status& outcome) {
    curDataSize = item.Size;
    const std::string name = item.Name.value_or("");
    const engine::Hash128 hash = item.GetHash();
    switch (SourceOf(item, cache.has_value())) {
        case Source::Package: {
            co_await StepBudget().Room();
            Log::Info("packaged copy " + name);
            const UpdateItem& packaged = *packagedManifest_.Items->find(name);
            co_await LoadAssetBundle(HUResources::AssetBundleFolder(), name, OnlyEntry(packaged), std::move(callback),
                                     std::move(onException));
            co_return;
        }
        case Source::Cache: {
            co_await StepBudget().Room();
            Log::Info("local cache");
            const UpdateItem& entry = *cacheManifest->Items->find(name);
            co_await LoadAssetBundle(*cache, entry.Name.value_or(""), OnlyEntry(entry), std::move(callback),
                                     std::move(onException));
            co_return;
        }
        case Source::Server:
            break;
    }
    // A patch from a cached version in place of the bundle: once applied, the load below finds the
    // version in the cache; on any failure it fetches the whole bundle (BundlePatching.h).
    if (const UpdatePatch* patch = BundlePatching::Usable(item)) {
        bool applied = false;
        co_await BundlePatching::Apply(servers_.Resolve(RemoteAssetBundle), item, *patch, applied);
        curDataSize = applied ? curDataSize : item.Size;
    }
    std::optional<engine::WebRequest> request;
    TransferStatistics::downloadSize = 0;
    TransferSpeed speed;
    speed.Add(engine::Time::RealtimeSinceStartupAsDouble(), 0);
    if (ahead_) {
        ahead_->reached.insert(name);
        // Not sent ahead (no frame had room for it before its turn came): sent now, among the
        // transfers held ahead, so that a failure gets the same background repeats whichever
        // frame the transfer went out in.
        if (!ahead_->running.contains(name)) {
            while (!engine::Caching::Ready()) co_await engine::NextFrame{};
            engine::WebRequest sent = BundleRequest(item);
            sent.Send();
            ahead_->running.emplace(name, Ahead::Started{std::move(sent), item.Size});
        }
        // The turn waits for the transfer's repeats in the background (AwaitHeldAhead) and takes
        // their outcome over.
        co_await AwaitHeldAhead(name, speed);
        if (auto started = ahead_->running.extract(name)) {
            // One that failed on a server the engine has moved on from since says nothing of the
            // server in use: it is sent again, there, below.
            engine::WebRequest& held = started.mapped().request;
            const std::string url = PathCombine(servers_.Resolve(RemoteAssetBundle), name);
            if (!(held.IsDone() && !held.Outcome() && held.Url() != url)) request = std::move(held);
        }
        FetchAhead();
    }
    if (!request) {
        // Outside a remote queue, or held ahead on a server the engine has moved on from: sent now.
        while (!engine::Caching::Ready()) co_await engine::NextFrame{};
        request = BundleRequest(item);
        request->Send();
    }
    // Registration is the frame's work, within the update's share. Each frame waits for the
    // transfer's end within what the share leaves after room for the registration, so a bundle
    // that lands then registers in this frame, and one that lands later in the first frame with
    // room; the transfer itself never waits for a frame.
    co_await StepBudget().Await([&request, &speed](std::chrono::steady_clock::duration wait) {
        const bool done = request->WaitFor(wait);
        AssetBundleLoader::NoteTransfer(*request, speed);
        return done;
    });
    co_await AttemptStarted(std::move(*request), name, hash, std::move(callback), outcome);
}

Routine AssetBundleUpdate::AttemptStarted(engine::WebRequest request, std::string name, engine::Hash128 hash,
                                          BundleAction callback, Status& outcome) {
    Bundle delivered;
    AssetBundleLoader::BundleDone keep = [&](const Status& status, Bundle bundle) {
        outcome = BundleOutcome(status, bundle, name);
        delivered = std::move(bundle);
    };
    co_await AssetBundleLoader::DeliverVersioned(std::move(request), name, hash, std::move(keep));
    if (outcome) Install(delivered, callback);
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
    const uint64_t maxBody = BodyCap(entry->Size);
    // Shared by the attempts and the report: once a packaged or cached copy fails, the server's,
    // when the server lists the bundle under this hash; or left out of a packaged pass.
    struct Place {
        std::string address;
        bool leftOut = false;
    };
    auto place = std::make_shared<Place>(Place{std::move(path)});
    const bool serverLists = ServerLists(packageName, hash);
    // The packaged pass of a first start keeps the version the verified remote manifest lists: an
    // interrupted earlier run may have stored it already (hash-checked), and the remote pass that
    // follows would otherwise fetch it again.
    const std::optional<engine::Hash128> remoteVersion = packagedBeforeRemote_ ? RemoteHash(packageName) : std::nullopt;
    Attempt attempt = [this, place, packageName, hash, maxBody, callback, serverLists,
                       remoteVersion](Status& outcome) -> Routine {
        if (place->leftOut) {
            Call(callback, nullptr);
            return Routine();
        }
        if (place->address == RemoteAssetBundle && !serverLists) {
            outcome = Status::Fail(FailureCause::BadContent, NotListed(packageName, hash));
            return Routine();
        }
        return AttemptBundle(servers_.Resolve(place->address), packageName, hash, maxBody, callback, outcome,
                             remoteVersion);
    };
    // A step run without an error action (the packaged pass) still reports a failure that no
    // server copy can mend, to the driver's action of the run, so it is answered, not hidden.
    const ExceptionAction unmendable = onException ? onException : startException_;
    const bool mayLeaveOut = packagedBeforeRemote_;
    Report report = [this, place, packageName, hash, onException, unmendable, serverLists,
                     mayLeaveOut](const Status& failure) {
        if (place->address == RemoteAssetBundle) {
            Raise(UpdateStep::Bundle, packageName, failure, serverLists ? onException : unmendable);
            return;
        }
        if (serverLists) {
            Log::Error(failure.Text());
            place->address = RemoteAssetBundle;
            return;
        }
        if (mayLeaveOut) {
            // The remote source loads this name at the hash it lists, or not at all.
            Log::Error(failure.Text() + "; " + NotListed(packageName, hash) + ", and the remote set replaces it");
            place->leftOut = true;
            return;
        }
        Raise(UpdateStep::Bundle, packageName,
              Status::Fail(failure.Cause(), failure.Text() + "; " + NotListed(packageName, hash)), unmendable);
    };
    co_await Retry(std::move(attempt), std::move(report));
}

// One hash-versioned load from folder; a delivered bundle is registered and handed on.
Routine AssetBundleUpdate::AttemptBundle(std::string folder, std::string name, engine::Hash128 hash, uint64_t maxBody,
                                         BundleAction callback, Status& outcome,
                                         std::optional<engine::Hash128> alsoKeep) {
    Bundle delivered;
    AssetBundleLoader::BundleDone keep = [&](const Status& status, Bundle bundle) {
        outcome = BundleOutcome(status, bundle, name);
        delivered = std::move(bundle);
    };
    co_await AssetBundleLoader::LoadVersioned(std::move(folder), name, hash, maxBody, std::move(keep), alsoKeep);
    if (outcome) Install(delivered, callback);
}

Routine AssetBundleUpdate::PackageSize(std::vector<UpdateItem> updateManifests, SizesAction callback,
                                       ExceptionAction onException) {
    std::vector<int64_t> sizes;
    for (const UpdateItem& item : updateManifests) {
        const std::string name = item.Name.value_or("");
        const std::string url = PathCombine(RemoteAddress, name);
        Attempt attempt = [this, url, &sizes](Status& outcome) {
            return AttemptSize(servers_.Resolve(url), sizes, outcome);
        };
        Report report = [this, name, onException](const Status& failure) {
            Raise(UpdateStep::Size, name, failure, onException, name + " 获取文件大小失败");
        };
        co_await Retry(std::move(attempt), std::move(report), false);
    }
    Call(callback, std::move(sizes));
}

Routine AssetBundleUpdate::AttemptSize(std::string url, std::vector<int64_t>& sizes, Status& outcome) {
    co_await AssetBundleLoader::LoadSize(std::move(url), [&](const Status& status, int64_t size) {
        outcome = status;
        if (status) sizes.push_back(size);
    });
}

}  // namespace keel

#include "shell/resources/AssetBundleLoader.h"

#include <charconv>
#include <filesystem>

#include "engine/assets/Caching.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "shell/startup/AssetBundleUpdate.h"

namespace keel {
namespace {

using engine::NextFrame;
using engine::Routine;
using engine::WebRequest;

bool Failed(const WebRequest& request) { return request.IsNetworkError() || request.IsHttpError(); }

// The bundle a finished request delivered; none when its bytes are not a readable bundle or the
// bundle calls itself by another name than the one it was asked for (it would register under a
// name it was never checked against, say the scripts bundle's).
AssetBundleLoader::Bundle BundleOf(const WebRequest& request, std::string_view requestedName) {
    const auto data = request.Data();
    auto bundle = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data.begin(), data.end()));
    if (bundle && engine::AsciiLower(bundle->Name()) != engine::AsciiLower(requestedName)) {
        engine::Log::Error("Cannot open asset bundle: bundle " + bundle->Name() + " was requested as " +
                           std::string(requestedName));
        return nullptr;
    }
    return bundle;
}

template <class Callback, class... Args>
void Report(const Callback& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
}

Routine WaitForCache() {
    while (!engine::Caching::Ready()) co_await NextFrame{};
}

// Sends the request and waits for its end.
Routine Complete(WebRequest& request) {
    request.Send();
    co_await request;
}

Routine DeliverBundle(WebRequest request, std::string name, AssetBundleLoader::BundleCallback callback) {
    co_await WaitForCache();
    co_await Complete(request);
    if (Failed(request))
        Report(callback, AssetBundleLoader::State(request.Error()), nullptr);
    else
        Report(callback, AssetBundleLoader::State(""), BundleOf(request, name));
}

}  // namespace

std::string PathCombine(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::string(name);
    std::string joined(folder);
    if (joined.back() != '/' && joined.back() != '\\') joined += '/';
    joined += name;
    return joined;
}

Routine AssetBundleLoader::LoadAssetBundle(std::string url, std::string assetBundleName, engine::Hash128 hash128,
                                           uint32_t CRC, BundleCallback callback) {
    while (!engine::Caching::Ready()) co_await NextFrame{};
    (void)CRC;  // bundles are never compared with a CRC
    WebRequest request = WebRequest::GetAssetBundle(PathCombine(url, assetBundleName), {assetBundleName, hash128},
                                                    engine::Caching::Store());
    AssetBundleUpdate::downloadSize = 0;
    request.Send();
    float noted = 0;
    for (bool first = true;; first = false) {
        if (!first) {
            const auto received = static_cast<int64_t>(request.ReceivedBytes());
            if (received != AssetBundleUpdate::downloadSize) {
                // Bytes of the last frame over its duration; a frame of no length leaves the speed.
                const float elapsed = engine::Time::RealtimeSinceStartup() - noted;
                if (elapsed > 0)
                    AssetBundleUpdate::downloadSpeed =
                        static_cast<int64_t>(static_cast<float>(received - AssetBundleUpdate::downloadSize) / elapsed);
                AssetBundleUpdate::downloadSize = received;
            }
        }
        if (request.IsDone()) {
            // A request that ended in failure is reported as one, also on the first test.
            if (Failed(request)) {
                Report(callback, State(request.Error()), nullptr);
                co_return;
            }
            const auto received = static_cast<int64_t>(request.ReceivedBytes());
            if (received != AssetBundleUpdate::downloadSize) AssetBundleUpdate::downloadSize = received;
            engine::Caching::ClearOtherCachedVersions(assetBundleName, hash128);
            Report(callback, State(""), BundleOf(request, assetBundleName));
            co_return;
        }
        noted = engine::Time::RealtimeSinceStartup();
        co_await NextFrame{};
    }
}

Routine AssetBundleLoader::LoadAssetBundle(std::string url, std::string assetBundleName, uint32_t CRC,
                                           BundleCallback callback) {
    (void)CRC;
    WebRequest request = WebRequest::GetAssetBundle(PathCombine(url, assetBundleName));
    return DeliverBundle(std::move(request), std::move(assetBundleName), std::move(callback));
}

Routine AssetBundleLoader::LoadAssetBundle(std::string url, engine::CachedAssetBundle cachedAssetBundle, uint32_t CRC,
                                           BundleCallback callback) {
    (void)CRC;
    std::string name = cachedAssetBundle.name;
    return DeliverBundle(WebRequest::GetAssetBundle(url, std::move(cachedAssetBundle), engine::Caching::Store()),
                         std::move(name), std::move(callback));
}

Routine AssetBundleLoader::LoadAssetBundleSize(std::string url, SizeCallback callback) {
    WebRequest request = WebRequest::Head(url);
    co_await Complete(request);
    if (Failed(request)) {
        Report(callback, State(request.Error()), int64_t{-1});
        co_return;
    }
    int64_t size = 0;
    if (const auto header = request.GetResponseHeader("CONTENT-LENGTH")) {
        const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), size);
        if (ec != std::errc{} || end != header->data() + header->size()) size = 0;
    }
    Report(callback, State(""), size);
}

Routine AssetBundleLoader::LoadAssetBundleManifest(std::string url, BundleCallback callback) {
    std::string trimmed = url;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const std::string name = std::filesystem::path(trimmed).stem().string();
    return LoadAssetBundle(std::move(url), name, 0, std::move(callback));
}

Routine AssetBundleLoader::LoadTextAsset(std::string url, TextCallback callback) {
    WebRequest request = WebRequest::Get(url);
    co_await Complete(request);
    if (Failed(request))
        Report(callback, State(request.Error()), std::nullopt);
    else
        Report(callback, State(), std::optional<std::string>(request.Text()));
}

Routine AssetBundleLoader::LoadByteAsset(std::string url, BytesCallback callback) {
    WebRequest request = WebRequest::Get(url);
    co_await Complete(request);
    if (Failed(request)) {
        Report(callback, State(request.Error()), std::nullopt);
        co_return;
    }
    const auto data = request.Data();
    Report(callback, State(), std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(data.begin(), data.end())));
}

}  // namespace keel

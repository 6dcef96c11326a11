/*
 * Fetches asset bundles, texts, raw bytes and sizes over web requests, as routines that suspend
 * until the transfer ends and then report through a callback. The public overloads mostly wrap
 * their callback and forward to a few working routines: DeliverVersioned for versioned bundles
 * with progress, DeliverBundle for the others, LoadText and LoadSize. BundleOf turns a finished
 * request into a bundle. Progress goes to the process-wide TransferStatistics, and the
 * pinnedVersion hook has a say in which cached versions survive.
 */
#include "shell/resources/AssetBundleLoader.h"

#include <charconv>
#include <filesystem>

#include "engine/assets/Caching.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "shell/resources/ContentCpu.h"
#include "shell/resources/TransferSpeed.h"
#include "shell/resources/TransferStatistics.h"

namespace keel {
namespace {

using engine::NextFrame;
using engine::Routine;
using engine::Status;
using engine::WebRequest;

// The bundle a finished request delivered; none when its bytes are not a readable bundle or the
// bundle calls itself by another name than the one it was asked for (it would register under a
// name it was never checked against, say the scripts bundle's); the one exception is a bundle's
// variant for this CPU ("scripts_p.arm64" holding "scripts_p", ContentCpu.h). A versioned bundle
// is opened from its stored file, not from a copy in memory.
AssetBundleLoader::Bundle BundleOf(const WebRequest& request, std::string_view requestedName) {
    // A null bundle from either loader skips the name check and is returned as it is; only a wrong
    // name is logged here.
    AssetBundleLoader::Bundle bundle;
    if (const auto file = request.StoredFile()) {
        bundle = engine::AssetBundle::LoadFromFile(*file);
    } else {
        const auto data = request.Data();
        bundle = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data.begin(), data.end()));
    }
    if (bundle && !IsNameOfRequestedBundle(bundle->Name(), requestedName)) {
        engine::Log::Error("Cannot open asset bundle: bundle " + bundle->Name() + " was requested as " +
                           std::string(requestedName));
        return nullptr;
    }
    return bundle;
}

// An empty callback is ignored, but the arguments are evaluated before the call, so BundleOf opens
// the bundle even then.
template <class Callback, class... Args>
void Report(const Callback& callback, Args&&... args) {
    if (callback) callback(std::forward<Args>(args)...);
}

// The state text of the public callbacks: the error text on failure, success as the given form.
AssetBundleLoader::State StateOf(const Status& status, AssetBundleLoader::State success) {
    return status ? std::move(success) : AssetBundleLoader::State(status.Text());
}

Routine WaitForCache() {
    while (!engine::Caching::Ready()) co_await NextFrame{};
}

// Sends the request and waits for its end.
Routine Complete(WebRequest& request) {
    // The request is held by reference, so the caller keeps it alive in its own frame until this
    // routine ends.
    request.Send();
    co_await request;
}

Routine DeliverBundle(WebRequest request, std::string name, AssetBundleLoader::BundleDone done) {
    co_await WaitForCache();
    co_await Complete(request);
    const Status outcome = request.Outcome();
    // A good transfer with unreadable or misnamed content reports success with a null bundle, so
    // callers must test both.
    Report(done, outcome, outcome ? BundleOf(request, name) : nullptr);
}

AssetBundleLoader::BundleDone ToBundleDone(AssetBundleLoader::BundleCallback callback) {
    // The wrapper below calls callback unchecked; returning an empty function lets Report skip it.
    if (!callback) return nullptr;
    return [callback = std::move(callback)](const Status& status, AssetBundleLoader::Bundle bundle) {
        callback(StateOf(status, ""), std::move(bundle));
    };
}

}  // namespace

// A name that starts with a separator replaces the folder, as a rooted path does. "a/b" and "c"
// give "a/b/c", "a/" and "c" give "a/c", "a" and "/c" give "/c"; an empty name turns "a" into
// "a/".
std::string PathCombine(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::string(name);
    std::string joined(folder);
    if (joined.back() != '/' && joined.back() != '\\') joined += '/';
    joined += name;
    return joined;
}

WebRequest AssetBundleLoader::VersionedRequest(std::string_view url, const std::string& assetBundleName,
                                               const engine::Hash128& hash128, uint64_t maxBody) {
    WebRequest request = WebRequest::GetAssetBundle(PathCombine(url, assetBundleName), {assetBundleName, hash128},
                                                    engine::Caching::Store());
    request.SetMaxBody(maxBody);
    return request;
}

Routine AssetBundleLoader::LoadVersioned(std::string url, std::string assetBundleName, engine::Hash128 hash128,
                                         uint64_t maxBody, BundleDone done, std::optional<engine::Hash128> alsoKeep) {
    // The request is built after this wait because it takes the cache's store.
    co_await WaitForCache();
    WebRequest request = VersionedRequest(url, assetBundleName, hash128, maxBody);
    co_await DeliverVersioned(std::move(request), std::move(assetBundleName), hash128, std::move(done), alsoKeep);
}

// Does not wait for the cache itself, so a caller that brings its own request must have done so.
Routine AssetBundleLoader::DeliverVersioned(WebRequest request, std::string assetBundleName, engine::Hash128 hash128,
                                            BundleDone done, std::optional<engine::Hash128> alsoKeep) {
    TransferStatistics::downloadSize = 0;
    request.Send();
    TransferSpeed speed;
    speed.Add(engine::Time::RealtimeSinceStartupAsDouble(), 0);
    for (bool first = true;; first = false) {
        // Skipped on the first pass, so a request that is done at once leaves downloadSpeed as it
        // was; its size is still set below.
        if (!first) NoteTransfer(request, speed);
        if (request.IsDone()) {
            // A request that ended in failure is reported as one, also on the first test.
            const Status outcome = request.Outcome();
            if (!outcome) {
                Report(done, outcome, nullptr);
                co_return;
            }
            const auto received = static_cast<int64_t>(request.ReceivedBytes());
            if (received != TransferStatistics::downloadSize) TransferStatistics::downloadSize = received;
            // Reached only after a successful transfer, so a failed one leaves older versions
            // stored. The pin is asked for now, so a change made during the download counts.
            // Missing entries fall back to hash128: with no alsoKeep and a pin P, the list is
            // hash128, hash128, P, and those two versions stay.
            const std::optional<engine::Hash128> pinned = pinnedVersion ? pinnedVersion(assetBundleName) : std::nullopt;
            const engine::Hash128 kept[] = {hash128, alsoKeep.value_or(hash128), pinned.value_or(hash128)};
            engine::Caching::ClearOtherCachedVersions(assetBundleName, kept);
            Report(done, outcome, BundleOf(request, assetBundleName));
            co_return;
        }
        co_await NextFrame{};
    }
}

void AssetBundleLoader::NoteTransfer(const WebRequest& request, TransferSpeed& speed) {
    // Includes bytes kept from an earlier attempt, unlike fetched: a transfer resumed at 400 bytes
    // that has fetched 100 shows a size of 500, while only 100 enter the speed.
    const auto received = static_cast<int64_t>(request.ReceivedBytes());
    // Over the last second of frames, quiet ones included; kept as it was until bytes come.
    // Only bytes over the wire count: a resumed transfer's earlier bytes are no speed.
    const auto fetched = static_cast<int64_t>(request.WireBytes());
    speed.Add(engine::Time::RealtimeSinceStartupAsDouble(), fetched);
    if (const auto rate = speed.BytesPerSecond(); rate && fetched > 0) TransferStatistics::downloadSpeed = *rate;
    if (received != TransferStatistics::downloadSize) TransferStatistics::downloadSize = received;
}

Routine AssetBundleLoader::LoadUnversioned(std::string url, std::string assetBundleName, BundleDone done) {
    // Built before the name is moved into DeliverBundle, as the address needs it.
    WebRequest request = WebRequest::GetAssetBundle(PathCombine(url, assetBundleName));
    return DeliverBundle(std::move(request), std::move(assetBundleName), std::move(done));
}

Routine AssetBundleLoader::LoadText(std::string url, uint64_t maxBody, TextDone done) {
    WebRequest request = WebRequest::Get(url);
    request.SetMaxBody(maxBody);
    co_await Complete(request);
    const Status outcome = request.Outcome();
    // On failure the text is empty, so only the status tells a failed load from an empty file.
    Report(done, outcome, outcome ? request.Text() : std::string());
}

Routine AssetBundleLoader::LoadSize(std::string url, SizeDone done) {
    WebRequest request = WebRequest::Head(url);
    co_await Complete(request);
    const Status outcome = request.Outcome();
    if (!outcome) {
        Report(done, outcome, int64_t{-1});
        co_return;
    }
    // Stays 0 when the request succeeds without a usable length, while -1 above marks a failed
    // one. "1234" gives 1234; "12a" stops at the letter and gives 0, as does a value too large for
    // 64 bits.
    int64_t size = 0;
    if (const auto header = request.GetResponseHeader("CONTENT-LENGTH")) {
        const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), size);
        if (ec != std::errc{} || end != header->data() + header->size()) size = 0;
    }
    Report(done, outcome, size);
}

Routine AssetBundleLoader::LoadAssetBundle(std::string url, std::string assetBundleName, engine::Hash128 hash128,
                                           uint32_t CRC, BundleCallback callback) {
    (void)CRC;  // bundles are never compared with a CRC
    return LoadVersioned(std::move(url), std::move(assetBundleName), hash128, 0, ToBundleDone(std::move(callback)));
}

Routine AssetBundleLoader::LoadAssetBundle(std::string url, std::string assetBundleName, uint32_t CRC,
                                           BundleCallback callback) {
    (void)CRC;
    return LoadUnversioned(std::move(url), std::move(assetBundleName), ToBundleDone(std::move(callback)));
}

// Here url is the full address, with no name appended, and a finished load clears no other cached
// versions.
Routine AssetBundleLoader::LoadAssetBundle(std::string url, engine::CachedAssetBundle cachedAssetBundle, uint32_t CRC,
                                           BundleCallback callback) {
    (void)CRC;
    // Copied out first, because function arguments are evaluated in no fixed order and
    // cachedAssetBundle is moved from in the same call.
    std::string name = cachedAssetBundle.name;
    return DeliverBundle(WebRequest::GetAssetBundle(url, std::move(cachedAssetBundle), engine::Caching::Store()),
                         std::move(name), ToBundleDone(std::move(callback)));
}

Routine AssetBundleLoader::LoadAssetBundleSize(std::string url, SizeCallback callback) {
    return LoadSize(std::move(url), [callback = std::move(callback)](const Status& status, int64_t size) {
        Report(callback, StateOf(status, ""), size);
    });
}

Routine AssetBundleLoader::LoadManifestBundle(std::string url, BundleDone done) {
    // The name is the last path segment without its extension, and LoadUnversioned appends it to
    // the untrimmed url: "x/Android/" gives the name "Android" and the address
    // "x/Android/Android". Trimming is needed because a path ending in a slash has an empty stem.
    std::string trimmed = url;
    while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const std::string name = std::filesystem::path(trimmed).stem().string();
    return LoadUnversioned(std::move(url), name, std::move(done));
}

Routine AssetBundleLoader::LoadAssetBundleManifest(std::string url, BundleCallback callback) {
    return LoadManifestBundle(std::move(url), ToBundleDone(std::move(callback)));
}

Routine AssetBundleLoader::LoadTextAsset(std::string url, TextCallback callback) {
    return LoadText(std::move(url), 0, [callback = std::move(callback)](const Status& status, std::string text) {
        // A loaded but empty text arrives as an optional holding an empty string, a failure as
        // nullopt.
        if (!callback) return;
        if (status)
            callback(State(), std::optional<std::string>(std::move(text)));
        else
            callback(State(status.Text()), std::nullopt);
    });
}

Routine AssetBundleLoader::LoadByteAsset(std::string url, BytesCallback callback) {
    WebRequest request = WebRequest::Get(url);
    co_await Complete(request);
    const Status outcome = request.Outcome();
    if (!outcome) {
        Report(callback, State(outcome.Text()), std::nullopt);
        co_return;
    }
    // Copied into a vector of its own, since the request ends with this routine.
    const auto data = request.Data();
    Report(callback, State(), std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(data.begin(), data.end())));
}

}  // namespace keel

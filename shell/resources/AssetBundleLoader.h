#pragma once
// Frame-stepped routines that each make one web request (server addresses and packaged files
// alike) and report through a callback taking a state text and the result: the state is the
// empty text (bundle and size loads) or none (text and byte loads) on success, otherwise the
// request's error text. Callbacks may be empty. Run them nested: co_await LoadTextAsset(...).
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/core/Routine.h"
#include "engine/math/Hash128.h"
#include "engine/web/BundleStore.h"
#include "engine/web/Status.h"
#include "engine/web/WebRequest.h"
#include "shell/resources/TransferSpeed.h"

namespace keel {

class AssetBundleLoader {
public:
    using State = std::optional<std::string>;
    using Bundle = std::shared_ptr<engine::AssetBundle>;
    using BundleCallback = std::function<void(const State&, Bundle)>;
    using SizeCallback = std::function<void(const State&, int64_t)>;
    using TextCallback = std::function<void(const State&, std::optional<std::string>)>;
    using BytesCallback = std::function<void(const State&, std::optional<std::vector<uint8_t>>)>;

    // url joined with the bundle name, versioned by hash128 through the bundle cache; measures
    // the transfer into the TransferStatistics and keeps only that version in the cache.
    static engine::Routine LoadAssetBundle(std::string url, std::string assetBundleName, engine::Hash128 hash128,
                                           uint32_t CRC, BundleCallback callback);
    // url joined with the bundle name, neither taken from nor put into the cache.
    static engine::Routine LoadAssetBundle(std::string url, std::string assetBundleName, uint32_t CRC,
                                           BundleCallback callback);
    // url itself, versioned by the record.
    static engine::Routine LoadAssetBundle(std::string url, engine::CachedAssetBundle cachedAssetBundle, uint32_t CRC,
                                           BundleCallback callback);
    // HEAD: the "CONTENT-LENGTH" response header (0 when absent or not a number), -1 on failure.
    static engine::Routine LoadAssetBundleSize(std::string url, SizeCallback callback);
    // The bundle manifest bundle of a folder: named like the folder's last segment.
    static engine::Routine LoadAssetBundleManifest(std::string url, BundleCallback callback);
    static engine::Routine LoadTextAsset(std::string url, TextCallback callback);
    static engine::Routine LoadByteAsset(std::string url, BytesCallback callback);

    // The same loads reporting a Status (cause and text) in place of a state text; the routines
    // above are these with their callback translated. A bundle load that succeeds with bytes
    // that are not a bundle reports success with no bundle, as the state-text form does. A body
    // longer than maxBody bytes fails as a truncated body (0: no cap).
    using BundleDone = std::function<void(const engine::Status&, Bundle)>;
    using TextDone = std::function<void(const engine::Status&, std::string)>;
    using SizeDone = std::function<void(const engine::Status&, int64_t)>;
    // A delivered bundle removes the cache's other versions of its name, except alsoKeep (a
    // version another source lists and that may already be stored) and the pinned one.
    // The version of a name the cache keeps whatever is delivered (the start-up code pins the
    // last known-good content set this way); empty: none. Main thread, set before any load.
    static inline std::function<std::optional<engine::Hash128>(std::string_view name)> pinnedVersion;
    static engine::Routine LoadVersioned(std::string url, std::string assetBundleName, engine::Hash128 hash128,
                                         uint64_t maxBody, BundleDone done,
                                         std::optional<engine::Hash128> alsoKeep = std::nullopt);
    // The hash-versioned load of a request made by VersionedRequest, which may have been sent
    // already (a transfer started ahead of its turn): measures it and delivers its bundle.
    static engine::WebRequest VersionedRequest(std::string_view url, const std::string& assetBundleName,
                                               const engine::Hash128& hash128, uint64_t maxBody);
    static engine::Routine DeliverVersioned(engine::WebRequest request, std::string assetBundleName,
                                            engine::Hash128 hash128, BundleDone done,
                                            std::optional<engine::Hash128> alsoKeep = std::nullopt);
    // The transfer statistics of a bundle request on its way, as DeliverVersioned notes them once
    // a frame (the bytes held, and the speed over speed's window), for a caller that waits for the
    // request itself before it hands it to DeliverVersioned.
    static void NoteTransfer(const engine::WebRequest& request, TransferSpeed& speed);
    static engine::Routine LoadUnversioned(std::string url, std::string assetBundleName, BundleDone done);
    static engine::Routine LoadManifestBundle(std::string url, BundleDone done);
    static engine::Routine LoadText(std::string url, uint64_t maxBody, TextDone done);
    static engine::Routine LoadSize(std::string url, SizeDone done);
};

// Joins a folder (or URL) and a name as a path: one "/" between them; a rooted name stands alone.
std::string PathCombine(std::string_view folder, std::string_view name);

}  // namespace keel

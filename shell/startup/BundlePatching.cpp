/*
 * Builds a new bundle version from a cached older one and a smaller patch. Usable picks a patch
 * whose base is cached; the Apply coroutine checks its listing, polls the download once a frame
 * and hands a Job to a worker thread. The worker maps both files, streams the decoder's output
 * into a pending cache entry and commits it at the end. Each failure goes through the fail lambda
 * in Apply, which records the target version so that Usable returns null for it until Reset.
 */
#include "shell/startup/BundlePatching.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "engine/assets/BundleCache.h"
#include "engine/assets/BundlePatch.h"
#include "engine/assets/Caching.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "shell/resources/AssetBundleLoader.h"
#include "shell/resources/TransferSpeed.h"
#include "shell/resources/TransferStatistics.h"

namespace keel {
namespace {

using engine::Log;

// The versions whose patch failed in this process, as "<name>/<hash>".
std::set<std::string>& FailedVersions() {
    // Not locked: Usable, Reset and the fail lambda touch it on the main thread, and the worker
    // does not.
    static std::set<std::string> failed;
    return failed;
}

// Keyed by the version to be built, not by the patch: once one patch to a version fails, its other
// patches are passed over too, while the same bundle listed under a new hash starts afresh.
std::string VersionKey(const UpdateItem& item) { return item.Name.value_or("") + "/" + item.GetHash().ToString(); }

// A cached base mapped read-only: the kernel pages it in as the decoder reads it.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // mmap refuses a length of zero, so an empty file counts as unreadable, like one that
        // cannot be opened.
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(at);
                size_ = static_cast<size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool Ok() const { return data_ != nullptr; }
    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// The work the worker thread does; the main thread reads why once done is set.
struct Job {
    std::filesystem::path patchFile;
    std::filesystem::path base;
    int64_t size = 0;
    std::optional<engine::BundleCache::PendingEntry> entry;
    std::string why;  // empty on success
    std::atomic<bool> done{false};

    void Run(const std::stop_token& stop) {
        why = Apply(stop);
        // Release pairs with the acquire load in BundlePatching::Apply, so a main thread that sees
        // done also sees the finished why; setting done first would break that.
        done.store(true, std::memory_order_release);
    }

    std::string Apply(const std::stop_token& stop) {
        const MappedFile base_(base);
        if (!base_.Ok()) return "its base cannot be read";
        const MappedFile patch(patchFile);
        if (!patch.Ok()) return "it cannot be read from the cache";
        engine::BundlePatchReader reader(base_.Bytes(), static_cast<uint64_t>(size));
        std::string stored;
        const engine::BundlePatchReader::Sink sink = [&](std::span<const uint8_t> bytes) {
            // The stop request is looked at only here, between chunks, so joining the worker can
            // take as long as the work up to the next chunk.
            if (stop.stop_requested()) return false;
            const engine::Status status = entry->Append(bytes);
            if (!status) stored = status.Text();
            return status.Ok();
        };
        if (!reader.Feed(patch.Bytes(), sink) || !reader.Finish(sink)) return stored.empty() ? reader.Error() : stored;
        if (reader.Produced() != static_cast<uint64_t>(size))
            return fmt::format("it gives {} bytes, not the bundle's {}", reader.Produced(), size);
        // Until this call the output is only a pending entry; the early returns above leave it
        // uncommitted.
        const engine::Status committed = entry->Commit();
        if (!committed) return "its result is not the listed version: " + committed.Text();
        return {};
    }
};

}  // namespace

const UpdatePatch* BundlePatching::Usable(const UpdateItem& item) {
    if (item.Patches.empty() || FailedVersions().contains(VersionKey(item))) return nullptr;
    const std::string name = item.Name.value_or("");
    // The first match in the manifest's order wins. The pointer returned points into item.Patches,
    // so it holds only as long as item is alive and unchanged.
    for (const UpdatePatch& patch : item.Patches)
        if (engine::Caching::Cache().Contains(name, patch.GetBase())) return &patch;
    return nullptr;
}

void BundlePatching::Reset() { FailedVersions().clear(); }

// Folder, item and patch are taken by value because the coroutine runs on after the call that
// starts it; applied is a reference, so the caller's variable must live until the routine ends.
engine::Routine BundlePatching::Apply(std::string folder, UpdateItem item, UpdatePatch patch, bool& applied) {
    applied = false;
    const std::string name = item.Name.value_or("");
    const auto fail = [&](const std::string& why) {
        FailedVersions().insert(VersionKey(item));
        Log::Warning(fmt::format("patch {} of {} not used ({}); fetching the whole bundle", patch.Name, name, why));
    };
    // A patch must be smaller than the bundle it replaces: 300 bytes for a bundle of 1000 goes on,
    // 1000 for 1000 does not. Passing also means both sizes are above zero, which the casts to
    // uint64_t here and in Job::Apply need.
    if (patch.Size <= 0 || patch.Size >= item.Size || !engine::BundleCache::IsValidBundleName(patch.Name)) {
        fail("the manifest lists it wrongly");
        co_return;
    }
    const auto base = engine::Caching::Cache().Verified(name, patch.GetBase());
    if (!base) {
        fail("the cached base " + patch.Base + " is gone or damaged");
        co_return;
    }
    // The patch is fetched like a bundle into the cache under its own name and hash: capped at its
    // listed size, hash-checked by the cache, and resumed when an earlier attempt left a partial.
    const engine::Hash128 patchHash = patch.GetHash();
    engine::WebRequest request = engine::WebRequest::GetAssetBundle(PathCombine(folder, patch.Name),
                                                                    {patch.Name, patchHash}, engine::Caching::Store());
    request.SetMaxBody(static_cast<uint64_t>(patch.Size));
    TransferStatistics::downloadSize = 0;
    TransferStatistics::curDataSize = patch.Size;
    request.Send();
    TransferSpeed speed;
    speed.Add(engine::Time::RealtimeSinceStartupAsDouble(), 0);
    while (!request.IsDone()) {
        co_await engine::NextFrame{};
        const auto fetched = static_cast<int64_t>(request.WireBytes());
        speed.Add(engine::Time::RealtimeSinceStartupAsDouble(), fetched);
        if (const auto rate = speed.BytesPerSecond(); rate && fetched > 0) TransferStatistics::downloadSpeed = *rate;
        TransferStatistics::downloadSize = static_cast<int64_t>(request.ReceivedBytes());
    }
    // Read once more, since a request that is already done after Send skips the loop entirely.
    TransferStatistics::downloadSize = static_cast<int64_t>(request.ReceivedBytes());
    // The patch's cache entry is of no use once this attempt ends, applied or not.
    struct DropPatch {
        std::string name;
        // Runs on each way out from here on, after the worker in the inner block has been joined,
        // so the patch file is not dropped while it is being read. The empty span names no version
        // to keep.
        ~DropPatch() { engine::Caching::Cache().RemoveOtherVersions(name, std::span<const engine::Hash128>()); }
    } drop{patch.Name};
    const engine::Status outcome = request.Outcome();
    const auto file = outcome ? request.StoredFile() : std::nullopt;
    if (!outcome || !file) {
        fail(outcome.Ok() ? std::string("it was not stored") : "it is damaged or missing: " + outcome.Text());
        co_return;
    }
    auto job = std::make_shared<Job>();
    job->patchFile = *file;
    job->base = *base;
    job->size = item.Size;
    job->entry = engine::Caching::Cache().BeginStore(name, item.GetHash());
    {
        // Joined (and told to stop) when this routine ends, also when it is dropped mid-way.
        std::jthread worker([job](const std::stop_token& stop) { job->Run(stop); });
        while (!job->done.load(std::memory_order_acquire)) co_await engine::NextFrame{};
    }
    if (!job->why.empty()) {
        fail(job->why);
        co_return;
    }
    Log::Info(fmt::format("patched {} from {} with {} bytes in place of {}", name, patch.Base, patch.Size, item.Size));
    applied = true;
}

}  // namespace keel

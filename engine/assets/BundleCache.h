#pragma once
// The bundle cache on disk: one folder per bundle name below the root, one file per version,
// named by the bundle's 128-bit content hash (32 lower-case hex digits).
//
// Only bytes whose content hash (Hash128::OfContent) equals the version they are stored under
// are ever kept: every entry is written to a temporary file and renamed into place once its hash
// matches, so a crash of the process never leaves a half-written file under a valid hash. Bundle
// names must be [a-z0-9_.-]+ and not "." or ".."; any other name is refused before a path is
// built from it.
//
// Durability: a commit does not wait for the disk. Its bytes start on their way there, and Flush
// waits for every entry committed since the last flush: its bytes, then its name (its folder, and
// the root that names the folder). A power cut before that may lose an entry, or keep its name
// over bytes that never reached the disk; neither is ever served, because the first read of an
// entry in a new process hashes it again (below), and a missing or damaged entry is fetched again.
// Whatever names entries and must outlive a power cut (the update engine's cache manifest) is
// written only after a Flush has succeeded. One flush for a whole update costs the disk a journal
// commit or a few, where a flush per entry cost one each, and each one waited for the data of
// every other writer of the file system.
//
// Hashing: bytes are hashed once, on the way in (a PendingEntry hashes what it writes and commits
// only on a match). A read hashes an entry again only when its file could have changed since it
// was last known good: on the first read in this process of an entry an earlier run wrote, or
// when the file's identity (device, inode, size, modification time) differs from the one noted
// when this process wrote or last verified it. A damaged entry is never served. (A rewrite that
// keeps size and modification time within the file system's timestamp tick is caught only by the
// next process's first read.)
//
// Resume: a resumable entry (BeginResumable) writes to one partial file per version,
// ".<hash>.partial", locked with flock while a writer holds it; before the first byte of the body
// is written (the validator came with the response headers, see Rewind) a sidecar ".<hash>.validator" beside it
// keeps the server's validator (ETag or Last-Modified). A partial that holds bytes and has its
// sidecar outlives a failed attempt and a killed process at any point; the next writer of the
// version continues it, and the content hash of the whole file still decides at the commit. A
// second writer of a version whose partial is locked writes a private temporary file instead.
// At most one partial per bundle name is kept.
//
// Threads: a PendingEntry may be opened, fed and committed on the web layer's threads (one call
// at a time) while the main thread uses the cache; the notes of known-good and of unflushed entries are shared under
// locks, and Flush may run on any thread. Verified may
// also run on worker threads while the main thread uses other entries (it only reads the file and the note). Everything
// else may be used from any one thread at a time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Hash128.h"
#include "engine/web/BundleStore.h"
#include "engine/web/Status.h"

namespace keel::engine {

class BundleCache {
public:
    // A version being written: bytes go to a temporary file as they arrive and are hashed on the
    // way, so a transfer can store while it receives. Commit() moves the file into place only
    // when the content hash of all appended bytes is the version's hash; an entry dropped without
    // a commit leaves nothing behind.
    class PendingEntry {
    public:
        PendingEntry(PendingEntry&&) noexcept;
        PendingEntry& operator=(PendingEntry&&) noexcept;
        ~PendingEntry();
        // Creates the entry's folder and file (claiming a resumable partial); every other call
        // does it first when it has not happened yet. Touches the disk: call it off the main thread.
        void Open();
        // Bytes an earlier attempt left in the partial, and the validator the server sent with
        // them (empty when it sent none). 0 for a fresh entry.
        uint64_t ResumeOffset() const;
        const std::string& Validator() const;
        // Hashes the bytes the partial already holds, so that appending continues them. Reads
        // the file: call it off the main thread. When they cannot be read the entry starts empty.
        void PrepareResume();
        // False when no partial with a validator lies there for this version, so nothing could
        // be resumed (one stat, no file is made); true once opened with bytes to continue.
        bool MayResume() const;
        // The body starts at byte 0 again (the server sent the whole file): drops what the entry
        // holds and notes the validator that came with the new body.
        Status Rewind(std::string validator);
        // What the partial holds is of no use (the server cannot continue it): it goes when the
        // entry is dropped, and is never resumed.
        void Abandon();
        // A failure once anything has failed; Commit then reports the same.
        Status Append(std::span<const uint8_t> bytes);
        // HashMismatch when the bytes are another version, StoreFailed when the disk refused.
        Status Commit();
        // The content hash of everything appended; valid once Commit has run.
        const Hash128& Received() const;
        // The entry's file once committed.
        const std::filesystem::path& File() const;

    private:
        friend class BundleCache;
        struct State;
        explicit PendingEntry(std::unique_ptr<State> state);
        std::unique_ptr<State> state_;
    };

    // Creates the root folder when it is missing; Ready() tells whether that worked.
    explicit BundleCache(std::filesystem::path root);
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    static bool IsValidBundleName(std::string_view name);

    bool Ready() const;
    const std::filesystem::path& Root() const { return root_; }
    // The cache folders: the root, while the cache is ready.
    std::vector<std::filesystem::path> CacheFolders() const;

    bool Contains(std::string_view name, const Hash128& hash) const { return Lookup(name, hash).has_value(); }
    // The entry's file, when the cache holds that name under that hash (not verified).
    std::optional<std::filesystem::path> Lookup(std::string_view name, const Hash128& hash) const;
    // The entry's file when it is present and good (verified as the header says).
    std::optional<std::filesystem::path> Verified(std::string_view name, const Hash128& hash) const;
    // The entry's bytes when it is present and good.
    std::optional<std::vector<uint8_t>> Read(std::string_view name, const Hash128& hash) const;
    // The hashes held for a name, sorted.
    std::vector<Hash128> Versions(std::string_view name) const;

    // Starts writing the version; an invalid name fails at Commit without touching the disk. The
    // entry's folder and file are made on its first use (Open), not here.
    PendingEntry BeginStore(std::string_view name, const Hash128& hash);
    // As BeginStore, but continuing the version's partial when an earlier attempt left one, and
    // leaving what it wrote as a partial when dropped without a commit.
    PendingEntry BeginResumable(std::string_view name, const Hash128& hash);
    // BeginStore, Append and Commit in one.
    Status Store(std::string_view name, const Hash128& hash, std::span<const uint8_t> bytes);
    // Removes every version of the name except keep; returns how many went.
    size_t RemoveOtherVersions(std::string_view name, const Hash128& keep);
    // The same, keeping every version of keep.
    size_t RemoveOtherVersions(std::string_view name, std::span<const Hash128> keep);
    // Removes every entry of every name; true when the cache is empty afterwards.
    bool ClearAll();
    // Removes every entry that is not one of keep (name and hash), folders of names not kept
    // included, and the partials of versions not kept; returns how many entries went.
    size_t RemoveUnlisted(std::span<const CachedAssetBundle> keep);
    // Removes the temporary files that writers which are no longer running left behind (a crash
    // or a kill mid-transfer), keeping resumable partials (one per name: the newest, with its
    // sidecar); returns how many files went.
    size_t RemoveOrphanedTemporaries();
    // The bytes a resumable partial of the version holds (what a transfer need not fetch again); 0
    // when there is none.
    uint64_t PartialBytes(std::string_view name, const Hash128& hash) const;
    // Free bytes for this user on the cache's file system, or none when it cannot be asked.
    std::optional<uint64_t> FreeSpace() const;

    // Waits until every entry committed before the call is on the disk with its name (see
    // Durability above); entries removed meanwhile need nothing. StoreFailed naming the file or
    // folder that could not be flushed; what was not flushed waits for the next call. May run on
    // any thread while others commit: what they commit meanwhile waits for the next call.
    Status Flush();
    // Whether entries committed since the last flush wait for one.
    bool HasUnflushed() const;
    // Flush as a job for a thread of its own: it holds what it needs, so the cache may go first.
    std::function<Status()> FlushJob() const;

private:
    class KnownGood;
    class Unflushed;

    std::unique_ptr<PendingEntry::State> NewEntryState(std::string_view name, const Hash128& hash) const;

    std::filesystem::path root_;
    std::shared_ptr<KnownGood> known_;
    std::shared_ptr<Unflushed> unflushed_;
};

}  // namespace keel::engine

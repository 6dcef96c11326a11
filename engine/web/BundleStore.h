#pragma once
// Where versioned bundle requests look up and keep bundle files. The engine's bundle cache
// implements it; tests may plug in their own.
//
// Find and Begin are called on the main thread, so Begin should not wait on a disk: a sink may
// make its file in PrepareResume, which runs on a prepare thread before any other call but
// MayResume (when MayResume says no, PrepareResume is not called and the first call that needs
// the file makes it). A sink is
// fed and committed on the web layer's own threads while the bytes arrive (one call at a time),
// so it must stay usable on its own: it may not rely on the store object outliving it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/math/Hash128.h"
#include "engine/web/Status.h"

namespace keel::engine {

// A bundle name with the content hash of one version of it.
struct CachedAssetBundle {
    std::string name;
    Hash128 hash;
};

// One new copy of a bundle version on its way into a store.
class BundleSink {
public:
    virtual ~BundleSink() = default;
    // Resume (known once PrepareResume has run): the bytes an earlier attempt left that this copy
    // continues from (0: none), and the validator (ETag or Last-Modified) the server sent with
    // them, empty when it sent none.
    virtual uint64_t ResumeOffset() const { return 0; }
    virtual std::string Validator() const { return {}; }
    // The first call, off the main thread: opens the copy and hashes the bytes held from an
    // earlier attempt, so that Append continues them. ResumeOffset() may be 0 afterwards.
    virtual void PrepareResume() {}
    // False when no earlier attempt can have left bytes of this version (a quick look, fit for
    // the transfer thread): the transfer then skips PrepareResume, asks for the whole body at
    // once, and the copy opens on its first use by the thread that appends to it.
    virtual bool MayResume() const { return true; }
    // The body starts at byte 0 (the server sent the whole file): drops what the copy holds and
    // notes the validator that came with the new body.
    virtual Status Rewind(std::string /*validator*/) { return {}; }
    // What the copy holds cannot be continued: it is dropped for good with the copy.
    virtual void Abandon() {}
    virtual Status Append(std::span<const uint8_t> bytes) = 0;
    // Keeps what was appended when its content hash is the version's: HashMismatch when it is
    // not, StoreFailed when it cannot be kept. A sink dropped without a commit keeps nothing.
    virtual Status Commit() = 0;
    // After Commit: the content hash of what was appended, and the kept file.
    virtual Hash128 Received() const = 0;
    virtual std::filesystem::path File() const = 0;
};

class BundleStore {
public:
    virtual ~BundleStore() = default;

    // The stored file of name at hash when that version is stored and good, otherwise none.
    virtual std::optional<std::filesystem::path> Find(std::string_view name, const Hash128& hash) = 0;
    // A sink for a new copy of name at hash.
    virtual std::unique_ptr<BundleSink> Begin(std::string_view name, const Hash128& hash) = 0;
};

}  // namespace keel::engine

#pragma once
// Binary patches between two versions of a bundle. A patch is one zstd frame compressed with the
// earlier version (the base) as its reference prefix and long-distance matching on, so the bytes
// the versions share cost a few bytes of match description; it decodes only against the very
// same base. The frame's window covers the larger of base and result, so a match may reach any
// byte of the base.
//
// Reading is streamed: patch bytes go in as they arrive and the result comes out in pieces, so
// nothing holds the result whole. Memory is the decoder's window (at most the larger of the base
// and the result, which the reader refuses to exceed) besides the base itself, which the caller
// keeps (a mapped file). A result that would grow past the size the caller allows, a frame whose
// window is larger than base and result need, a damaged frame (zstd's own checksum included) and
// bytes after the frame's end are refused.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keel::engine {

// The window log a patch from base to a result of resultSize bytes uses (and a reader allows).
int BundlePatchWindowLog(uint64_t baseSize, uint64_t resultSize);

// The patch that turns base into target. level is zstd's compression level.
std::vector<uint8_t> MakeBundlePatch(std::span<const uint8_t> base, std::span<const uint8_t> target, int level = 19);

class BundlePatchReader {
public:
    // Receives the result in order; returning false stops the reading (a failure).
    using Sink = std::function<bool(std::span<const uint8_t>)>;

    // base must stay valid while the reader lives; maxResult is the result's listed size.
    BundlePatchReader(std::span<const uint8_t> base, uint64_t maxResult);
    ~BundlePatchReader();
    BundlePatchReader(const BundlePatchReader&) = delete;
    BundlePatchReader& operator=(const BundlePatchReader&) = delete;

    // Decodes the next bytes of the patch into sink. False once anything failed (Error says why).
    bool Feed(std::span<const uint8_t> patch, const Sink& sink);
    // After the last bytes: passes what the decoder still holds to sink; true when the patch
    // ended exactly where its frame ends.
    bool Finish(const Sink& sink);
    const std::string& Error() const { return error_; }
    uint64_t Produced() const { return produced_; }

private:
    bool Fail(std::string why);

    struct Context;
    std::unique_ptr<Context> context_;
    uint64_t maxResult_ = 0;
    uint64_t produced_ = 0;
    bool ended_ = false;
    std::string error_;
};

// Applies a whole patch in memory; none (and *error, when given) when it does not apply.
std::optional<std::vector<uint8_t>> ApplyBundlePatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                                                     uint64_t maxResult, std::string* error = nullptr);

}  // namespace keel::engine

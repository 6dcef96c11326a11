/*
 * Makes zstd patches in one call and decodes them piece by piece. Both sides take the window log
 * from BundlePatchWindowLog, so the reader allows what the maker used when both are given the same
 * sizes. The reader's constructor prepares the decoder, Feed runs patch bytes through one reused
 * chunk into the sink, and Finish drains the decoder and demands that the frame has ended. The
 * first failure stays in error_ and makes later Feed and Finish calls return false.
 * ApplyBundlePatch drives that same sequence with a sink that collects in memory.
 */
#include "engine/assets/BundlePatch.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_windowLogMax's bounds and ZSTD_WINDOWLOG_* live behind it
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace keel::engine {
namespace {

void Check(size_t code, const char* what) {
    if (ZSTD_isError(code)) throw std::runtime_error(std::string(what) + ": " + ZSTD_getErrorName(code));
}

}  // namespace

int BundlePatchWindowLog(uint64_t baseSize, uint64_t resultSize) {
    const uint64_t larger = std::max<uint64_t>({baseSize, resultSize, 1});
    // For 100,000,000 bytes the bit width is 27, and 2^27 is 134,217,728. An exact power of two
    // goes one higher: 2^20 gives 21. The clamp then keeps tiny and huge sizes within what zstd
    // accepts.
    const int log = static_cast<int>(std::bit_width(larger));  // 2^log > larger
    return std::clamp(log, ZSTD_WINDOWLOG_MIN, ZSTD_WINDOWLOG_MAX_64);
}

std::vector<uint8_t> MakeBundlePatch(std::span<const uint8_t> base, std::span<const uint8_t> target, int level) {
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    if (!cctx) throw std::runtime_error("cannot create a zstd compressor");
    const int windowLog = BundlePatchWindowLog(base.size(), target.size());
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level), "compression level");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, windowLog), "window log");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1), "long-distance matching");
    Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1), "checksum");
    // The prefix is referenced, not copied, and serves just the next frame, so base has to stay in
    // place until the compression below is done.
    Check(ZSTD_CCtx_refPrefix(cctx.get(), base.data(), base.size()), "reference prefix");
    // The bound is the worst case for incompressible input, so the single call below has room for
    // the whole frame; the unused tail is cut off afterwards.
    std::vector<uint8_t> out(ZSTD_compressBound(target.size()));
    const size_t written = ZSTD_compress2(cctx.get(), out.data(), out.size(), target.data(), target.size());
    Check(written, "patch");
    out.resize(written);
    return out;
}

struct BundlePatchReader::Context {
    ZSTD_DCtx* dctx = nullptr;
    std::vector<uint8_t> chunk;
    // Freeing a null decoder does nothing, so this also holds when its creation failed.
    ~Context() { ZSTD_freeDCtx(dctx); }
};

// Setup failures do not throw: they land in error_, and the first Feed or Finish then returns
// false before it touches the decoder or the chunk, which is still empty.
BundlePatchReader::BundlePatchReader(std::span<const uint8_t> base, uint64_t maxResult)
    : context_(std::make_unique<Context>()), maxResult_(maxResult) {
    context_->dctx = ZSTD_createDCtx();
    if (context_->dctx == nullptr) {
        Fail("cannot create a zstd decoder");
        return;
    }
    // A window larger than base and result need would only cost memory: refused.
    const int windowLog = BundlePatchWindowLog(base.size(), maxResult);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_->dctx, ZSTD_d_windowLogMax, windowLog)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(context_->dctx, base.data(), base.size()))) {
        Fail("cannot set up the patch decoder");
        return;
    }
    context_->chunk.resize(ZSTD_DStreamOutSize());
}

BundlePatchReader::~BundlePatchReader() = default;

bool BundlePatchReader::Fail(std::string why) {
    // Keeps the first reason, since later failures are mostly consequences of it. The constant
    // false lets callers write "return Fail(...)".
    if (error_.empty()) error_ = std::move(why);
    return false;
}

bool BundlePatchReader::Feed(std::span<const uint8_t> patch, const Sink& sink) {
    if (!error_.empty()) return false;
    ZSTD_inBuffer in{patch.data(), patch.size(), 0};
    for (;;) {
        // Tested at the top so that input left over in the very call that ended the frame is
        // caught too. An empty piece after the end is still fine.
        if (ended_) return in.pos == in.size || Fail("the patch has bytes after its end");
        ZSTD_outBuffer out{context_->chunk.data(), context_->chunk.size(), 0};
        const size_t left = ZSTD_decompressStream(context_->dctx, &out, &in);
        if (ZSTD_isError(left)) return Fail(std::string("the patch does not decode: ") + ZSTD_getErrorName(left));
        // produced_ never exceeds maxResult_, so the subtraction cannot wrap. With a limit of 100
        // and 90 produced, a piece of 20 fails against the remaining 10 before the sink sees it.
        if (out.pos > maxResult_ - produced_)
            return Fail("the patch gives more than the bundle's " + std::to_string(maxResult_) + " bytes");
        produced_ += out.pos;
        if (out.pos > 0 && !sink(std::span(context_->chunk.data(), out.pos)))
            return Fail("the patch's result could not be stored");
        // Zero means the frame is fully decoded and flushed; another value is only a hint for the
        // next input size.
        if (left == 0) ended_ = true;
        // All input read and room left in the output: the decoder holds nothing more to give.
        if (!ended_ && in.pos == in.size && out.pos < out.size) return true;
    }
}

bool BundlePatchReader::Finish(const Sink& sink) {
    if (!error_.empty()) return false;
    // The decoder may still hold output of the last input bytes.
    if (!ended_ && !Feed({}, sink)) return false;
    return ended_ || Fail("the patch ends before its frame does");
}

std::optional<std::vector<uint8_t>> ApplyBundlePatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                                                     uint64_t maxResult, std::string* error) {
    BundlePatchReader reader(base, maxResult);
    std::vector<uint8_t> result;
    const auto sink = [&result](std::span<const uint8_t> bytes) {
        result.insert(result.end(), bytes.begin(), bytes.end());
        return true;
    };
    if (reader.Feed(patch, sink) && reader.Finish(sink)) return result;
    // The partial result is dropped on failure, and error is left untouched on success.
    if (error) *error = reader.Error();
    return std::nullopt;
}

}  // namespace keel::engine

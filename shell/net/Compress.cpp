#include "shell/net/Compress.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "shell/core/Bytes.h"
#include "shell/core/TextEncoding.h"

namespace keel::Compress {
namespace {

constexpr int kGzipWindow = 16 + MAX_WBITS;  // MAX_WBITS with the gzip wrapper instead of zlib's
constexpr size_t kMaxChunk = UINT_MAX;       // zlib counts in unsigned int

[[noreturn]] void Fail(const z_stream& stream, const char* fallback) {
    throw std::runtime_error(stream.msg != nullptr ? stream.msg : fallback);
}

// Points the stream at the next part of the input that zlib's counters can hold.
void Feed(z_stream& stream, std::span<const uint8_t> input, size_t& consumed) {
    if (stream.avail_in != 0 || consumed == input.size()) return;
    const size_t n = std::min(input.size() - consumed, kMaxChunk);
    stream.next_in = const_cast<Bytef*>(input.data() + consumed);
    stream.avail_in = static_cast<uInt>(n);
    consumed += n;
}

// Runs a zlib stream over all of input, growing the output as needed, until step (told whether
// all input has been handed over) reports the end of the stream.
template <typename Step>
std::vector<uint8_t> Pump(z_stream& stream, std::span<const uint8_t> input, size_t initialSize, Step step) {
    std::vector<uint8_t> out(std::max<size_t>(initialSize, 64));
    size_t consumed = 0;
    size_t produced = 0;
    for (bool done = false; !done;) {
        Feed(stream, input, consumed);
        if (produced == out.size()) out.resize(out.size() * 2);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(std::min(out.size() - produced, kMaxChunk));
        const size_t room = stream.avail_out;
        done = step(consumed == input.size());
        produced += room - stream.avail_out;
    }
    out.resize(produced);
    return out;
}

class Deflater {
public:
    Deflater() {
        if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fail(stream_, "gzip compressor could not start");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::vector<uint8_t> Run(std::span<const uint8_t> data) {
        const size_t bound = deflateBound(&stream_, static_cast<uLong>(std::min(data.size(), kMaxChunk)));
        return Pump(stream_, data, bound, [this](bool allFed) {
            const int rc = deflate(&stream_, allFed ? Z_FINISH : Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) Fail(stream_, "gzip compression failed");
            return rc == Z_STREAM_END;
        });
    }

private:
    z_stream stream_{};
};

class Inflater {
public:
    Inflater() {
        if (inflateInit2(&stream_, kGzipWindow) != Z_OK) Fail(stream_, "gzip decompressor could not start");
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    std::vector<uint8_t> Run(std::span<const uint8_t> data) {
        // A first guess at the output size; it grows as needed.
        const size_t guess = std::clamp<size_t>(data.size() * 4, 4096, size_t{64} << 20);
        return Pump(stream_, data, guess, [this](bool allFed) {
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            const bool inputLeft = stream_.avail_in != 0 || !allFed;
            if (rc == Z_STREAM_END) {
                if (!inputLeft) return true;
                // Another member follows, as gunzip reads concatenated streams.
                if (inflateReset(&stream_) != Z_OK) Fail(stream_, "gzip decompression failed");
                return false;
            }
            if (rc == Z_BUF_ERROR && !inputLeft) throw std::runtime_error("unexpected end of gzip stream");
            if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(stream_, "gzip stream is corrupt");
            return false;
        });
    }

private:
    z_stream stream_{};
};

// Any failure inside comes out as a plain error with only the failure's text.
template <typename F>
std::vector<uint8_t> Rethrown(F&& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

}  // namespace

std::string CompressString(std::string_view str) {
    return UtilsExtend::ToBase64(CompressData(TextEncoding::AsBytes(str)));
}

std::vector<uint8_t> CompressData(std::span<const uint8_t> data) {
    return Rethrown([data] { return Deflater().Run(data); });
}

std::vector<uint8_t> Decompress(std::span<const uint8_t> data) {
    return Rethrown([data] { return Inflater().Run(data); });
}

std::string DecompressString(std::string_view str) {
    return TextEncoding::DecodeUtf8(Decompress(UtilsExtend::Base64ToBytes(str)));
}

}  // namespace keel::Compress

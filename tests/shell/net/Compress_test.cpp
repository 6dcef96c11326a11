/*
 * Checks gzip compression from three sides: round trips through the code's own pair of functions,
 * output read back by zlib, and input made by the gzip tool. The outside readers matter because a
 * round trip alone would still pass if both directions shared one mistake. The later tests feed
 * damaged input and pin down which exception reaches the caller.
 */
#include "shell/net/Compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <typeinfo>

#include "CodecTestData.h"
#include "shell/core/Bytes.h"
#include "support/TempDir.h"

namespace keel::Compress {
namespace {

using test::BytesOf;
using test::ReadData;

std::vector<uint8_t> RandomBytes(size_t n) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(7);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(gen());
    return out;
}

// zlib's own gunzip path, independent of ours.
std::vector<uint8_t> ZlibGunzip(std::span<const uint8_t> gz) {
    z_stream s{};
    // Adding 16 to the window bits makes inflate accept a gzip wrapper only, so a zlib or raw
    // deflate stream would fail here.
    EXPECT_EQ(inflateInit2(&s, 16 + MAX_WBITS), Z_OK);
    s.next_in = const_cast<Bytef*>(gz.data());
    s.avail_in = static_cast<uInt>(gz.size());
    std::vector<uint8_t> out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        uint8_t chunk[1024];
        s.next_out = chunk;
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        // What inflate left free is subtracted: with avail_out at 1000, only the first 24 bytes of
        // the chunk are output.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - s.avail_out));
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    // Input left over would mean bytes after the end of the first gzip member.
    EXPECT_EQ(s.avail_in, 0U);
    inflateEnd(&s);
    return out;
}

const std::vector<std::string> kTexts = {"", "a", "hello, world", "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80",
                                         std::string(100000, 'z')};

TEST(Compress, StringsRoundTrip) {
    for (const auto& text : kTexts) EXPECT_EQ(DecompressString(CompressString(text)), text);
    // Even an empty text yields a gzip header and trailer, so its encoded form has characters.
    EXPECT_FALSE(CompressString("").empty());
}

TEST(Compress, BytesRoundTripAtSizesAroundTheScratchBuffer) {
    for (const size_t n : {0, 1, 4095, 4096, 4097, 1 << 20}) {
        const auto data = RandomBytes(n);
        EXPECT_EQ(Decompress(CompressData(data)), data) << n;
    }
}

TEST(Compress, OutputIsOneGzipStreamThatZlibReads) {
    for (const auto& text : kTexts) {
        const auto gz = CompressData(BytesOf(text));
        // A gzip member has at least a 10-byte header and an 8-byte trailer.
        ASSERT_GE(gz.size(), 18U);
        EXPECT_EQ(gz[0], 0x1F);
        EXPECT_EQ(gz[1], 0x8B);
        EXPECT_EQ(ZlibGunzip(gz), BytesOf(text));
    }
}

TEST(Compress, OutputReadsThroughZlibFileInterface) {
    const test::TempDir dir;
    const auto data = ReadData("sample.txt");
    const auto gz = CompressData(data);
    const auto path = (dir / "out.gz").string();
    test::WriteBytes(path, gz);

    gzFile file = gzopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The 16 spare bytes let surplus output show up as a mismatch instead of being cut off unseen.
    std::vector<uint8_t> back(data.size() + 16);
    const int n = gzread(file, back.data(), static_cast<unsigned>(back.size()));
    EXPECT_EQ(gzclose(file), Z_OK);
    // gzread returns -1 on failure; clamping to 0 makes the comparison below fail instead of
    // resizing to a huge length.
    back.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(back, data);
}

TEST(Compress, ReadsAStreamMadeByTheGzipTool) {
    EXPECT_EQ(Decompress(ReadData("sample.txt.gz")), ReadData("sample.txt"));
}

TEST(Compress, ReadsConcatenatedMembersLikeGunzip) {
    auto both = CompressData(BytesOf("first "));
    const auto second = CompressData(BytesOf("second"));
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(Decompress(both), BytesOf("first second"));
}

// Bad streams fail with a plain std::runtime_error carrying the decoder's message.
void ExpectPlainError(std::span<const uint8_t> gz, std::string_view what) {
    try {
        Decompress(gz);
        ADD_FAILURE() << what << ": no error";
    } catch (const std::exception& e) {
        // typeid looks at the dynamic type, so an exception class derived from std::runtime_error
        // fails this check too.
        EXPECT_EQ(typeid(e), typeid(std::runtime_error)) << what;
        EXPECT_STRNE(e.what(), "") << what;
    }
}

TEST(Compress, TruncatedCorruptOrForeignStreamsFail) {
    const auto gz = ReadData("sample.txt.gz");
    // The cuts cover no input at all, a part of the header, the fixed 10-byte header alone, and a
    // trailer that lacks its length field or its last byte.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{10}, gz.size() / 2, gz.size() - 4, gz.size() - 1})
        ExpectPlainError(std::span(gz).first(cut), "cut at " + std::to_string(cut));

    auto body = gz;
    body[body.size() / 2] ^= 0x55;
    ExpectPlainError(body, "corrupt body");
    auto crc = gz;
    // The trailer is four CRC bytes, then four length bytes, so the sixth byte from the end is the
    // third of the CRC.
    crc[crc.size() - 6] ^= 0x01;
    ExpectPlainError(crc, "corrupt CRC");
    ExpectPlainError(BytesOf("plain text, not gzip"), "not gzip");
    auto trailing = gz;
    trailing.push_back(0x00);
    ExpectPlainError(trailing, "trailing byte");
}

TEST(Compress, BadBase64ReachesTheCallerUnwrapped) {
    EXPECT_THROW(DecompressString("not base64!"), UtilsExtend::FormatError);
}

TEST(Compress, CorruptStreamUnderValidBase64FailsPlainly) {
    EXPECT_THROW(DecompressString(UtilsExtend::ToBase64(BytesOf("not gzip"))), std::runtime_error);
}

}  // namespace
}  // namespace keel::Compress

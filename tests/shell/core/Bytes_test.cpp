#include "shell/core/Bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "support/LogCapture.h"

namespace keel::UtilsExtend {
namespace {

using ByteVector = std::vector<uint8_t>;

ByteVector Of(std::initializer_list<uint8_t> bytes) { return bytes; }

ByteVector Of(const std::array<uint8_t, 4>& bytes) { return {bytes.begin(), bytes.end()}; }

ByteVector Of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(BytesOrder, EachPairWritesItsFixedOrder) {
    EXPECT_EQ(Of(IntToBytes(0x01020304)), Of({0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(Of(IntToBytesLittEnd(0x01020304)), Of({0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(Of(IntoBytesBigEnd(0x01020304)), Of({0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(Of(IntToBytesLittEnd(-2)), Of({0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(Of(IntoBytesBigEnd(-2)), Of({0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(BytesOrder, EachPairRoundTrips) {
    for (const int32_t x : {0, 1, -1, -2, 0x01020304, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(BytesToInt(IntToBytes(x)), x);
        EXPECT_EQ(BytesToIntLittEnd(IntToBytesLittEnd(x)), x);
        EXPECT_EQ(BytesToIntBigEnd(IntoBytesBigEnd(x)), x);
    }
}

TEST(BytesOrder, ReadersHandleOtherLengthsAsDocumented) {
    const ByteVector five = {0x04, 0x03, 0x02, 0x01, 0x99};
    const ByteVector three = {0x01, 0x02, 0x03};
    EXPECT_EQ(BytesToInt(five), 0);
    EXPECT_EQ(BytesToInt(three), 0);
    EXPECT_EQ(BytesToInt({}), 0);
    EXPECT_EQ(BytesToIntLittEnd(five), 0);
    EXPECT_EQ(BytesToIntBigEnd(five), 0x01020304);
    EXPECT_THROW(BytesToIntBigEnd(three), std::invalid_argument);
}

TEST(FloatBits, ReinterpretsTheBitPattern) {
    EXPECT_EQ(SingleToInt32Bits(1.0F), 0x3F800000);
    EXPECT_EQ(SingleToInt32Bits(-0.0F), static_cast<int32_t>(0x80000000U));
    EXPECT_EQ(Int32BitsToSingle(0x3F800000), 1.0F);
    // A signalling NaN with a payload keeps every bit.
    const auto nan = static_cast<int32_t>(0x7FA00001U);
    EXPECT_TRUE(std::isnan(Int32BitsToSingle(nan)));
    EXPECT_EQ(SingleToInt32Bits(Int32BitsToSingle(nan)), nan);
}

TEST(Base64, MatchesTheStandardVectorsBothWays) {
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(ToBase64(Of(plain)), encoded);
        EXPECT_EQ(Base64ToBytes(encoded), Of(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValueWithoutLineBreaks) {
    ByteVector all(3000);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7);
    const std::string text = ToBase64(all);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64ToBytes(text), all);
}

TEST(Base64, IgnoresWhiteSpaceAnywhere) {
    EXPECT_EQ(Base64ToBytes(" Zm9v\r\nYm\tFy \n"), Of("foobar"));
    EXPECT_EQ(Base64ToBytes("Zg =\n="), Of("f"));
    EXPECT_EQ(Base64ToBytes(" \r\n"), ByteVector{});
}

TEST(Base64, RejectsGarbageWithAFormatError) {
    for (const std::string_view bad :
         {"Zm9", "Zm9v!", "Zm9v-_==", "Z===", "====", "=Zm9", "Zg=a", "Zm9vYmE", "Zm=v", "Zm9v\x80"}) {
        EXPECT_THROW(Base64ToBytes(bad), FormatError) << bad;
    }
}

TEST(Hex, TwoLowerCaseDigitsPerByte) {
    EXPECT_EQ(ByesToHex(Of({0x0A, 0xFF})), "0aff");
    EXPECT_EQ(ByesToHex(Of({0x00, 0x10, 0xAB})), "0010ab");
    EXPECT_EQ(ByesToHex({}), "");
}

TEST(Md5, DigestsMatchKnownValues) {
    const std::pair<std::string_view, std::string_view> known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", "7eca689f0d3389d9dea66ae112e5cfd7"},
    };
    for (const auto& [text, hex] : known) EXPECT_EQ(ByesToHex(MD5(Of(text))), hex) << text;
}

TEST(Md5, EncryptGivesTheDigestDecodedAsUtf8) {
    // d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e, each ill-formed part becoming U+FFFD.
    const std::string expected = "\xEF\xBF\xBD\x1D\xEF\xBF\xBD\xD9\x8F" + std::string(1, '\0') +
                                 "\xEF\xBF\xBD\x04\xEF\xBF\xBD\x09\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\x42\x7E";
    EXPECT_EQ(MD5Encrypt(""), expected);
    EXPECT_EQ(MD5Encrypt("abc"), MD5Encrypt("abc"));
    EXPECT_NE(MD5Encrypt("abc"), MD5Encrypt("abd"));
}

TEST(Uuid, SixtyRandomBitsUnderTheVersionNibble) {
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int64_t id = UUID();
        ASSERT_GT(id, 0);
        ASSERT_EQ(static_cast<uint64_t>(id) >> 60, 0x4U);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000U);
}

TEST(PayloadCipherEntry, PadsAndRoundTrips) {
    const ByteVector key = Of("01234567");
    const ByteVector iv = Of("abcdefgh");
    const auto empty = EncryptFromBytes({}, key, iv);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 8U);
    EXPECT_EQ(DecryptFromBytes(*empty, key, iv), ByteVector{});
    const auto block = EncryptFromBytes(Of("8 bytes!"), key, iv);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 16U);
    EXPECT_EQ(DecryptFromBytes(*block, key, iv), Of("8 bytes!"));
}

TEST(PayloadCipherEntry, FailureIsNullAndOneErrorLine) {
    const test::LogCapture log;
    EXPECT_EQ(DecryptFromBytes(Of("1234567"), Of("01234567"), Of("abcdefgh")), std::nullopt);
    EXPECT_EQ(EncryptFromBytes(Of("x"), Of("0123456"), Of("abcdefgh")), std::nullopt);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 2U);
}

}  // namespace
}  // namespace keel::UtilsExtend

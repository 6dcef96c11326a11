#include "shell/core/TextEncoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace keel::TextEncoding {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string Decode(std::vector<uint8_t> bytes) { return DecodeUtf8(bytes); }

std::string Times(int n, std::string_view text) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

TEST(DecodeUtf8, KeepsWellFormedText) {
    const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xE4\xBD\xA0";
    EXPECT_EQ(DecodeUtf8(AsBytes(text)), text);
    EXPECT_EQ(Decode({}), "");
}

TEST(DecodeUtf8, ReplacesEachMaximalIllFormedPart) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    const Case cases[] = {
        {{0xC0, 0x80}, Times(2, kFffd)},                       // overlong: both bytes invalid
        {{0xED, 0xA0, 0x80}, Times(3, kFffd)},                 // a surrogate
        {{0xE9, 0x80, 0x09}, "\xEF\xBF\xBD\t"},       // cut short: one replacement
        {{0xF4, 0x90, 0x80, 0x80}, Times(4, kFffd)},           // above U+10FFFF
        {{0xF0, 0x9F, 0x98}, std::string(kFffd)},              // truncated at the end
        {{0x80, 0x80}, Times(2, kFffd)},                       // lone continuation bytes
        {{0x61, 0xFF, 0x62}, "a\xEF\xBF\xBD" "b"},  // never valid
        {{0xF5}, std::string(kFffd)},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.expected);
}

TEST(DecodeDetectingBom, TheMarkSelectsTheEncodingAndIsDropped) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    const Case cases[] = {
        {{0xEF, 0xBB, 0xBF, 'h', 'i'}, "hi"},
        {{0xFF, 0xFE, 'h', 0, 0x60, 0x4F}, "h\xE4\xBD\xA0"},
        {{0xFE, 0xFF, 0, 'h', 0xD8, 0x3D, 0xDE, 0x00}, "h\xF0\x9F\x98\x80"},
        {{0xFF, 0xFE, 0, 0, 'h', 0, 0, 0}, "h"},
        {{0, 0, 0xFE, 0xFF, 0, 0x01, 0xF6, 0x00}, "\xF0\x9F\x98\x80"},
        {{0xFF, 0xFE, 0x00, 0xD8, 'a', 0}, "\xEF\xBF\xBD" "a"},  // unpaired surrogate
        {{0xFF, 0xFE, 'a', 0, 'b'}, "a\xEF\xBF\xBD"},         // odd last byte
        {{'n', 'o', ' ', 'm', 'a', 'r', 'k'}, "no mark"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeDetectingBom(c.bytes), c.expected);
}

}  // namespace
}  // namespace keel::TextEncoding

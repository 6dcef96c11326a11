// The locale-free ASCII helpers and the one UTF-8 decoder.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/core/AsciiText.h"
#include "engine/core/Utf8.h"

namespace keel::engine {
namespace {

TEST(AsciiText, ComparesLettersIgnoringCaseButNeverOtherBytes) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Content-Length", "content-length", true},
        {"TRUE", "true", true},
        {"true", "true ", false},
        {"\xC9", "\xE9", false},  // É and é in Latin-1: not ASCII letters
        {"[", "{", false},        // 0x5B and 0x7B differ by the case bit but are not letters
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(AsciiEqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(AsciiText, LowerCasingAndTrimmingIgnoreTheProcessLocale) {
    // A Latin-1 locale, where the C library's tolower would change 0xC9; skipped where absent.
    const bool latin1 = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
    EXPECT_EQ(AsciiLower("Asset\xC9.PNG"), "asset\xC9.png");
    EXPECT_EQ(AsciiTrim(" \t\r\n\v\f value \xA0"), "value \xA0");  // 0xA0: no-break space in Latin-1
    EXPECT_EQ(AsciiTrim("   "), "");
    if (latin1) std::setlocale(LC_CTYPE, "C");
}

std::vector<char32_t> Decode(std::string_view text) {
    std::vector<char32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, i);
        EXPECT_GE(c.length, 1U);
        EXPECT_EQ(c.wellFormed, c.code != kReplacementCharacter || text.substr(i, 3) == "\xEF\xBF\xBD");
        codes.push_back(c.code);
        i += c.length;
    }
    return codes;
}

constexpr char32_t R = kReplacementCharacter;

TEST(Utf8, WellFormedSequencesOfEveryLengthDecode) {
    EXPECT_EQ(Decode("a\xC2\x80\xE4\xBD\xA0\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),
              (std::vector<char32_t>{'a', 0x80, 0x4F60, 0x1F600, 0x10FFFF}));
    EXPECT_EQ(Decode("\xEF\xBF\xBD"), std::vector<char32_t>{R});
}

// Each maximal ill-formed subpart is one U+FFFD; the byte that broke a sequence starts the next.
TEST(Utf8, EachMaximalIllFormedSubpartBecomesOneReplacement) {
    const struct {
        const char* what;
        std::string_view bytes;
        std::vector<char32_t> codes;
    } cases[] = {
        {"lone continuation", "\x80", {R}},
        {"two continuations", "\x80\xBF", {R, R}},
        {"overlong two-byte lead", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"overlong four-byte", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"never a lead",
         "a\xFF"
         "b\xF5",
         {'a', R, 'b', R}},
        {"cut short by ASCII", "\xE9\x80\x09", {R, '\t'}},
        {"cut short by a lead", "\xE4\xBD\xE4\xBD\xA0", {R, 0x4F60}},
        {"cut short by the end", "x\xF0\x9F\x98", {'x', R}},
        {"lead at the end", "\xC3", {R}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << c.what;
}

TEST(Utf8, WellFormedOutputReplacesOnlyTheIllFormedParts) {
    EXPECT_EQ(ToWellFormedUtf8("ok\xE4\xBD\xA0\xC0\xAF!"), "ok\xE4\xBD\xA0\xEF\xBF\xBD\xEF\xBF\xBD!");
    EXPECT_EQ(ToWellFormedUtf8(""), "");
}

}  // namespace
}  // namespace keel::engine

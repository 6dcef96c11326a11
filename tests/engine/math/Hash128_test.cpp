/*
 * Checks that 32 hex digits of either case parse to a value that prints back in lowercase, that
 * malformed text yields an invalid value, and that hashing content keeps the first 16 bytes of its
 * SHA-256 digest. Text goes in through Parse and comes back through ToString, so a digit lost in
 * either direction shows.
 */
#include "engine/math/Hash128.h"

#include <gtest/gtest.h>

namespace keel::engine {
namespace {

struct ParseCase {
    const char* text;
    bool valid;
    // Filled for the refused rows too: an invalid hash must still print, as 32 zeros.
    const char* back;
};

TEST(Hash128, ParseCases) {
    const ParseCase cases[] = {
        {"0123456789abcdef0123456789abcdef", true, "0123456789abcdef0123456789abcdef"},
        {"0123456789ABCDEF0123456789ABCDEF", true, "0123456789abcdef0123456789abcdef"},
        {"00000000000000000000000000000001", true, "00000000000000000000000000000001"},
        {"0123456789abcdef0123456789abcde", false, "00000000000000000000000000000000"},
        {"0123456789abcdef0123456789abcdef0", false, "00000000000000000000000000000000"},
        {"0123456789abcdeg0123456789abcdef", false, "00000000000000000000000000000000"},
        {" 123456789abcdef0123456789abcdef", false, "00000000000000000000000000000000"},
        {"", false, "00000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        const Hash128 h = Hash128::Parse(c.text);
        EXPECT_EQ(h.IsValid(), c.valid) << c.text;
        EXPECT_EQ(h.ToString(), c.back) << c.text;
    }
}

TEST(Hash128, EqualityIgnoresCaseOfTheText) {
    EXPECT_EQ(Hash128::Parse("ABCDEF00ABCDEF00ABCDEF00ABCDEF00"), Hash128::Parse("abcdef00abcdef00abcdef00abcdef00"));
    // The texts differ in the last digit alone, so a comparison that skipped the low end would
    // fail here.
    EXPECT_NE(Hash128::Parse("abcdef00abcdef00abcdef00abcdef01"), Hash128::Parse("abcdef00abcdef00abcdef00abcdef00"));
}

TEST(Hash128, OfContentIsTheLeadingHalfOfSha256) {
    // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223 b00361a396177a9cb410ff61f20015ad
    EXPECT_EQ(Hash128::OfContent(std::string_view("abc")).ToString(), "ba7816bf8f01cfea414140de5dae2223");
}

}  // namespace
}  // namespace keel::engine

/*
 * Decodes one character at a time: the lead byte sets the sequence length and the range of the
 * second byte, and these two checks alone refuse overlong forms, surrogates and values above
 * U+10FFFF. ToWellFormedUtf8 steps the decoder through the text by the length it returns.
 */
#include "engine/core/Utf8.h"

#include <cstdint>

namespace keel::engine {
namespace {

// How long the sequence a lead byte starts is, and the range its second byte must take; later
// bytes are always 80..BF. Length 0: the byte starts no sequence.
struct Lead {
    size_t length;
    uint8_t low;
    uint8_t high;
};

constexpr Lead Classify(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    // Must come before the E1..EF test, which also covers ED; otherwise the surrogate ED A0 80
    // (U+D800) would pass.
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

}  // namespace

Utf8Char DecodeUtf8At(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t first = byte(0);
    if (first < 0x80) return {first, 1, true};
    const Lead lead = Classify(first);
    if (lead.length == 0) return {kReplacementCharacter, 1, false};

    // The mask keeps the lead's payload bits: E2 82 AC starts as 2, then grows to 0x82 and 0x20AC.
    char32_t code = first & (0x7FU >> lead.length);
    size_t taken = 1;
    while (taken < lead.length && at + taken < text.size()) {
        const uint8_t next = byte(taken);
        const uint8_t low = taken == 1 ? lead.low : 0x80;
        const uint8_t high = taken == 1 ? lead.high : 0xBF;
        if (next < low || next > high) break;
        code = (code << 6) | (next & 0x3FU);
        ++taken;
    }
    // Also covers text that ends early: a final E2 82 gives one replacement of length 2.
    if (taken < lead.length) return {kReplacementCharacter, taken, false};
    return {code, taken, true};
}

void AppendUtf8(std::string& out, char32_t code) {
    const auto put = [&out](uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        // U+00E9 becomes C3 A9.
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

std::string ToWellFormedUtf8(std::string_view text) {
    std::string out;
    // Only a first estimate: one bad byte grows to three (EF BF BD), so out may still reallocate.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeUtf8At(text, i);
        AppendUtf8Char(out, text, i, c);
        i += c.length;
    }
    return out;
}

}  // namespace keel::engine

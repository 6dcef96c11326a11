#pragma once
// The one UTF-8 decoder: reads well-formed UTF-8 strictly (the Unicode table of well-formed byte
// sequences: no overlong forms, no surrogates, nothing above U+10FFFF).
//
// A malformed byte becomes U+FFFD. More exactly, each maximal ill-formed subpart (the longest
// start of a sequence that could still have become well-formed, or a single byte that starts
// none) is one U+FFFD, and the byte that broke a sequence starts the next one — the
// replacement practice of the Unicode standard and of the platforms' own decoders, so the same
// bytes always give the same characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace keel::engine {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character read at a byte offset: its code point (U+FFFD for an ill-formed part), how many
// bytes it took (at least 1), and whether those bytes were well-formed.
struct Utf8Char {
    char32_t code;
    size_t length;
    bool wellFormed;
};

// The character starting at byte `at` (at < text.size()).
Utf8Char DecodeUtf8At(std::string_view text, size_t at);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t code);

// Appends the character as read: its bytes when well-formed, U+FFFD otherwise.
inline void AppendUtf8Char(std::string& out, std::string_view text, size_t at, const Utf8Char& c) {
    if (c.wellFormed)
        out.append(text.substr(at, c.length));
    else
        AppendUtf8(out, kReplacementCharacter);
}

// The text with every ill-formed part replaced by U+FFFD: always well-formed UTF-8.
std::string ToWellFormedUtf8(std::string_view text);

}  // namespace keel::engine

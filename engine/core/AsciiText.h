#pragma once
// ASCII-only text helpers, independent of the process locale: asset names, bundle names, file
// extensions, header names and setting values compare and trim this way everywhere. Bytes
// outside ASCII are never letters or spaces, so UTF-8 text passes through unchanged.
#include <algorithm>
#include <string>
#include <string_view>

namespace keel::engine {

constexpr char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), AsciiLowerChar);
    return out;
}

constexpr bool AsciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
}

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool AsciiIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::string_view AsciiTrim(std::string_view text) {
    while (!text.empty() && AsciiIsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && AsciiIsSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace keel::engine

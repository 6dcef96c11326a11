#pragma once
// ASCII-only letter case, independent of the process locale: asset names, bundle names and file
// extensions compare this way everywhere.
#include <algorithm>
#include <string>
#include <string_view>

namespace keel::engine {

inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return out;
}

}  // namespace keel::engine

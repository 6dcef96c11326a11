#include "shell/core/TextEncoding.h"

#include <initializer_list>

#include "engine/core/Utf8.h"

namespace keel::TextEncoding {
namespace {

using engine::AppendUtf8;
constexpr char32_t kReplacement = engine::kReplacementCharacter;

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// UTF-16 code units to text, an unpaired surrogate (or an odd last byte) becoming U+FFFD.
std::string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> char32_t {
        return bigEndian ? (char32_t{bytes[i]} << 8) | bytes[i + 1] : (char32_t{bytes[i + 1]} << 8) | bytes[i];
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, IsScalar(u) ? u : kReplacement);
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

std::string DecodeUtf32(std::span<const uint8_t> bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        char32_t cp = 0;
        for (size_t k = 0; k < 4; ++k) {
            const size_t at = bigEndian ? i + k : i + 3 - k;
            cp = (cp << 8) | bytes[at];
        }
        AppendUtf8(out, IsScalar(cp) ? cp : kReplacement);
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
    if (bytes.size() < mark.size()) return false;
    size_t i = 0;
    for (const uint8_t b : mark)
        if (bytes[i++] != b) return false;
    return true;
}

}  // namespace

std::string DecodeUtf8(std::span<const uint8_t> bytes) {
    return engine::ToWellFormedUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string DecodeDetectingBom(std::span<const uint8_t> bytes) {
    // UTF-32 LE shares its first two bytes with UTF-16 LE, so it is tested first.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return DecodeUtf32(bytes.subspan(4), false);
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return DecodeUtf32(bytes.subspan(4), true);
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return DecodeUtf8(bytes.subspan(3));
    if (StartsWith(bytes, {0xFF, 0xFE})) return DecodeUtf16(bytes.subspan(2), false);
    if (StartsWith(bytes, {0xFE, 0xFF})) return DecodeUtf16(bytes.subspan(2), true);
    return DecodeUtf8(bytes);
}

}  // namespace keel::TextEncoding

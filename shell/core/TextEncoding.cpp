#include "shell/core/TextEncoding.h"

#include <initializer_list>

namespace keel::TextEncoding {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t cp) {
    auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

bool IsScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// The range the second byte of a sequence may take after a given lead byte (Unicode table
// "Well-formed UTF-8 byte sequences"); the later bytes are always 80..BF.
struct Lead {
    int length;
    uint8_t low;
    uint8_t high;
};

Lead Classify(uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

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
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Lead lead = Classify(b);
        // Take the lead byte and as many following bytes as still form a valid prefix; a sequence
        // cut short is one replacement, and the byte that broke it starts the next sequence.
        size_t taken = 1;
        while (lead.length > 0 && taken < static_cast<size_t>(lead.length) && i + taken < bytes.size()) {
            const uint8_t next = bytes[i + taken];
            const uint8_t low = taken == 1 ? lead.low : 0x80;
            const uint8_t high = taken == 1 ? lead.high : 0xBF;
            if (next < low || next > high) break;
            ++taken;
        }
        if (lead.length > 0 && taken == static_cast<size_t>(lead.length)) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), taken);
        } else {
            AppendUtf8(out, kReplacement);
        }
        i += taken;
    }
    return out;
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

/*
 * Builds url-encoded form bodies: fields are kept in the order added, and each name and value is
 * percent-encoded before being joined, so a '&' or '=' inside one cannot be taken for a separator.
 */
#include "engine/web/WebForm.h"

namespace keel::engine {

namespace {

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c) || keep.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        // Unsigned, so that a byte such as 0xC3 gives indexes 12 and 3 ("%C3") instead of a
        // negative one.
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0f];
    }
    return out;
}

void WebForm::AddField(std::string_view name, std::string_view value) { fields_.emplace_back(name, value); }

std::string WebForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Even a first field with an empty name leaves "=", so the next still gets its '&'.
        if (!out.empty()) out += '&';
        out += PercentEncode(name);
        out += '=';
        out += PercentEncode(value);
    }
    return out;
}

}  // namespace keel::engine

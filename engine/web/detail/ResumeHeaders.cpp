/*
 * Reads the response headers that a resumed download depends on, without keeping state. Header
 * names and the range unit match in any letter case.
 */
#include "engine/web/detail/ResumeHeaders.h"

#include <charconv>

#include "engine/core/AsciiText.h"

namespace keel::engine::detail {

std::optional<uint64_t> ContentRangeStart(std::string_view contentRange) {
    constexpr std::string_view kUnit = "bytes ";
    if (contentRange.size() < kUnit.size() || !AsciiEqualsIgnoringCase(contentRange.substr(0, kUnit.size()), kUnit))
        return std::nullopt;
    const std::string_view range = contentRange.substr(kUnit.size());
    uint64_t start = 0;
    const auto [end, ec] = std::from_chars(range.data(), range.data() + range.size(), start);
    if (ec != std::errc() || end == range.data() + range.size() || *end != '-') return std::nullopt;
    return start;
}

std::string ResumeValidator(const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string lastModified;
    for (const auto& [name, value] : headers) {
        // A weak ETag may not condition a range request.
        if (AsciiEqualsIgnoringCase(name, "ETag") && !value.starts_with("W/") && !value.empty()) return value;
        // Only remembered, so that a strong ETag further down the list still wins.
        if (AsciiEqualsIgnoringCase(name, "Last-Modified")) lastModified = value;
    }
    return lastModified;
}

}  // namespace keel::engine::detail

/*
 * Tries the forms of a header line in order and returns views into the caller's bytes, which must
 * outlive the result.
 */
#include "engine/web/detail/HeaderLine.h"

#include "engine/core/AsciiText.h"

namespace keel::engine::detail {

HeaderLine ParseHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) return {HeaderLine::Kind::Status, AsciiTrim(line), {}};
    // Splits at the first colon, so a value such as "a:80" keeps its own.
    if (const auto colon = line.find(':'); colon != std::string_view::npos)
        return {HeaderLine::Kind::Field, AsciiTrim(line.substr(0, colon)), AsciiTrim(line.substr(colon + 1))};
    if (AsciiTrim(line).empty()) return {HeaderLine::Kind::End, {}, {}};
    return {};
}

}  // namespace keel::engine::detail

// Response header lines from a hostile server, as the transfer thread parses them: whatever the
// bytes, a line is one of the four kinds, and a field's name and value are trimmed parts of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/AsciiText.h"
#include "engine/web/detail/HeaderLine.h"

namespace {

bool Within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool Trimmed(std::string_view text) { return keel::engine::AsciiTrim(text).size() == text.size(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parsed = keel::engine::detail::ParseHeaderLine(line);
    if (!Within(parsed.name, line) || !Within(parsed.value, line)) std::abort();
    if (!Trimmed(parsed.name) || !Trimmed(parsed.value)) std::abort();
    using Kind = keel::engine::detail::HeaderLine::Kind;
    if (parsed.kind == Kind::Field && line.find(':') == std::string_view::npos) std::abort();
    return 0;
}

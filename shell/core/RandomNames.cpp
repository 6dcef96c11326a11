#include "shell/core/RandomNames.h"

#include <vector>

#include "engine/core/Random.h"

namespace keel::names {
// Embedded at build time from shell/core/names/ (see shell/Embedded.cmake).
extern const std::string_view kSurnames;
extern const std::string_view kMaleGivenNames;
extern const std::string_view kFemaleGivenNames;
}  // namespace keel::names

namespace keel::UtilsExtend {
namespace {

// One entry per line; a trailing line feed or carriage return is not part of an entry.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> rows;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (!row.empty()) rows.push_back(row);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return rows;
}

std::string_view Pick(std::span<const std::string_view> table) {
    return table[static_cast<size_t>(RandomRange(0, static_cast<int32_t>(table.size())))];
}

}  // namespace

std::span<const std::string_view> firName() {
    static const std::vector<std::string_view> rows = SplitLines(names::kSurnames);
    return rows;
}

std::span<const std::string_view> manSecond() {
    static const std::vector<std::string_view> rows = SplitLines(names::kMaleGivenNames);
    return rows;
}

std::span<const std::string_view> womanSecond() {
    static const std::vector<std::string_view> rows = SplitLines(names::kFemaleGivenNames);
    return rows;
}

std::string RandomName(bool man) {
    std::string name(Pick(firName()));
    name += Pick(man ? manSecond() : womanSecond());
    return name;
}

int32_t RandomRange(int32_t min, int32_t max) { return engine::Random::Range(min, max); }

float RandomRange(float min, float max) { return engine::Random::Range(min, max); }

}  // namespace keel::UtilsExtend

#pragma once
// UtilsExtend: made-up Chinese personal names and the engine generator's range helpers.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keel::UtilsExtend {

// The fixed name tables built into the shell, in their stored order: surnames (single-character
// ones first, compound ones at the tail), male and female given names.
std::span<const std::string_view> firName();
std::span<const std::string_view> manSecond();
std::span<const std::string_view> womanSecond();

// A surname followed directly by a male (man) or female given name. The surname is drawn first,
// so a seeded engine generator gives a repeatable name.
std::string RandomName(bool man);

// A uniform integer in [min, max); max is never returned (min when max <= min).
int32_t RandomRange(int32_t min, int32_t max);
// A uniform float between min and max.
float RandomRange(float min, float max);

}  // namespace keel::UtilsExtend

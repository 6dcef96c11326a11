#pragma once
// The platform families the start-up path tells apart.
#include <cstdint>

namespace keel {

enum class PlatForm : int32_t { Android = 0, IOS = 1, PC = 2 };

}  // namespace keel

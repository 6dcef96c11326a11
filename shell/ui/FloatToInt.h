#pragma once
// The float-to-integer conversion the lists use: truncation toward zero; not-a-number gives 0;
// an infinite value, or one outside the 32-bit range, gives -2147483648.
#include <cmath>
#include <cstdint>
#include <limits>

namespace keel {

constexpr int32_t TruncToInt32(double value) {
    if (value != value) return 0;
    constexpr double kLimit = 2147483648.0;
    if (value >= kLimit || value <= -kLimit - 1) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace keel

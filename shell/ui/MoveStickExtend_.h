#pragma once
// Eight-way directions for joystick angles: sectors 45 degrees wide centred on the axes and the
// diagonals, each holding its upper border and not its lower one.
#include "engine/math/Vector.h"

namespace keel {

class MoveStickExtend_ {
public:
    static constexpr engine::Vector2Int rightUp{1, 1};
    static constexpr engine::Vector2Int leftUp{-1, 1};
    static constexpr engine::Vector2Int leftDown{-1, -1};
    static constexpr engine::Vector2Int rightDown{1, -1};

    // angle in degrees, counter-clockwise from +x. Angles up to 22.5 (negative ones included)
    // and above 337.5 (360 and more included) give (1, 0).
    static engine::Vector2Int AngleSpliter(float angle);
};

}  // namespace keel

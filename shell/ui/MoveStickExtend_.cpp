/*
 * Turns an angle into a direction by testing rising upper bounds; the first test takes both ends,
 * so 350 gives (1, 0).
 */
#include "shell/ui/MoveStickExtend_.h"

namespace keel {

engine::Vector2Int MoveStickExtend_::AngleSpliter(float angle) {
    if (angle <= 22.5F || angle > 337.5F) return {1, 0};
    if (angle <= 67.5F) return rightUp;
    if (angle <= 112.5F) return {0, 1};
    if (angle <= 157.5F) return leftUp;
    if (angle <= 202.5F) return {-1, 0};
    if (angle <= 247.5F) return leftDown;
    if (angle <= 292.5F) return {0, -1};
    return rightDown;
}

}  // namespace keel

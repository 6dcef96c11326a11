#pragma once
// Component-wise easing of vectors, colours and rotations: every component goes through
// Ease::Smooth with the same curve and progress.
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "shell/tween/Ease.h"

namespace keel::MyTween {

class EasyUtil {
public:
    static float TweenSmooth(float from, float to, float lerp, Ease::EaseType type);
    static engine::Vector2 TweenSmooth(engine::Vector2 from, engine::Vector2 to, float lerp, Ease::EaseType type);
    static engine::Vector3 TweenSmooth(engine::Vector3 from, engine::Vector3 to, float lerp, Ease::EaseType type);
    static engine::Vector4 TweenSmooth(engine::Vector4 from, engine::Vector4 to, float lerp, Ease::EaseType type);
    // All four channels, alpha included.
    static engine::Color TweenSmooth(engine::Color from, engine::Color to, float lerp, Ease::EaseType type);
    // x, y, z and w eased independently; the result is not normalised.
    static engine::Quaternion TweenSmooth(engine::Quaternion from, engine::Quaternion to, float lerp,
                                          Ease::EaseType type);
};

}  // namespace keel::MyTween

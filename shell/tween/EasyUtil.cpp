/*
 * Applies one easing curve to scalars, vectors, colours and quaternions. The overloads pass every
 * component through Ease::Smooth separately with the same progress and type, so components share
 * their timing and do not affect one another.
 */
#include "shell/tween/EasyUtil.h"

namespace keel::MyTween {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

float EasyUtil::TweenSmooth(float from, float to, float lerp, Ease::EaseType type) {
    return Ease::Smooth(from, to, lerp, type);
}

Vector2 EasyUtil::TweenSmooth(Vector2 from, Vector2 to, float lerp, Ease::EaseType type) {
    return {Ease::Smooth(from.x, to.x, lerp, type), Ease::Smooth(from.y, to.y, lerp, type)};
}

Vector3 EasyUtil::TweenSmooth(Vector3 from, Vector3 to, float lerp, Ease::EaseType type) {
    return {Ease::Smooth(from.x, to.x, lerp, type), Ease::Smooth(from.y, to.y, lerp, type),
            Ease::Smooth(from.z, to.z, lerp, type)};
}

Vector4 EasyUtil::TweenSmooth(Vector4 from, Vector4 to, float lerp, Ease::EaseType type) {
    return {Ease::Smooth(from.x, to.x, lerp, type), Ease::Smooth(from.y, to.y, lerp, type),
            Ease::Smooth(from.z, to.z, lerp, type), Ease::Smooth(from.w, to.w, lerp, type)};
}

// Nothing is clamped here, so curves that overshoot, such as BackOut, can push a channel beyond
// both end colours.
Color EasyUtil::TweenSmooth(Color from, Color to, float lerp, Ease::EaseType type) {
    return {Ease::Smooth(from.r, to.r, lerp, type), Ease::Smooth(from.g, to.g, lerp, type),
            Ease::Smooth(from.b, to.b, lerp, type), Ease::Smooth(from.a, to.a, lerp, type)};
}

// Blends the four numbers without normalising or choosing the shorter arc: with Liner, halfway
// from (0, 0, 0, 1) to (0, 0, 1, 0) the components are (0, 0, 0.5, 0.5).
Quaternion EasyUtil::TweenSmooth(Quaternion from, Quaternion to, float lerp, Ease::EaseType type) {
    return {Ease::Smooth(from.x, to.x, lerp, type), Ease::Smooth(from.y, to.y, lerp, type),
            Ease::Smooth(from.z, to.z, lerp, type), Ease::Smooth(from.w, to.w, lerp, type)};
}

}  // namespace keel::MyTween

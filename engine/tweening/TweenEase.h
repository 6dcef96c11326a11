#pragma once
// Easing curves of the tween package: map the linear time fraction of a cycle (0..1) to the
// fraction of the way from the start value to the end value.
#include <cstdint>

namespace keel::engine {

enum class TweenEase : int32_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,  // the package default for value tweens
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
};

// The eased fraction for time fraction t; every curve gives exactly 0 at 0 and 1 at 1.
float EvaluateEase(TweenEase ease, float t);

}  // namespace keel::engine

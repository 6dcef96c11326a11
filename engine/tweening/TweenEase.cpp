#include "engine/tweening/TweenEase.h"

#include <cmath>
#include <numbers>

namespace keel::engine {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0F;

float Curve(TweenEase ease, float t) {
    switch (ease) {
        case TweenEase::Linear:
            return t;
        case TweenEase::InSine:
            return 1.0F - std::cos(t * kHalfPi);
        case TweenEase::OutSine:
            return std::sin(t * kHalfPi);
        case TweenEase::InOutSine:
            return (1.0F - std::cos(t * std::numbers::pi_v<float>)) / 2.0F;
        case TweenEase::InQuad:
            return t * t;
        case TweenEase::OutQuad:
            return t * (2.0F - t);
        case TweenEase::InOutQuad:
            return t < 0.5F ? 2.0F * t * t : 2.0F * t * (2.0F - t) - 1.0F;
        case TweenEase::InCubic:
            return t * t * t;
        case TweenEase::OutCubic: {
            const float u = t - 1.0F;
            return u * u * u + 1.0F;
        }
        case TweenEase::InOutCubic: {
            if (t < 0.5F) return 4.0F * t * t * t;
            const float u = t - 1.0F;
            return 4.0F * u * u * u + 1.0F;
        }
    }
    return t;
}

}  // namespace

float EvaluateEase(TweenEase ease, float t) {
    if (t <= 0.0F) return 0.0F;
    if (t >= 1.0F) return 1.0F;
    return Curve(ease, t);
}

}  // namespace keel::engine

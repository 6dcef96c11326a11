#include "shell/tween/Ease.h"

#include <cmath>
#include <numbers>

namespace keel::MyTween {
namespace {

constexpr double kPi = std::numbers::pi;

// from + (to - from) * f, all in single precision.
inline float Single(float from, float to, float f) { return from + (to - from) * f; }

// The same sum formed in double precision and rounded once to single.
inline float Wide(float from, float to, double f) {
    const float delta = to - from;
    return static_cast<float>(static_cast<double>(from) + static_cast<double>(delta) * f);
}

inline double Pow2(double e) { return std::pow(2.0, e); }

}  // namespace

float Ease::Liner(float from, float to, float p) { return Single(from, to, p); }

float Ease::QuadIn(float from, float to, float p) { return Single(from, to, p * p); }

float Ease::QuadOut(float from, float to, float p) { return Single(from, to, p * (2.0F - p)); }

float Ease::QuadBoth(float from, float to, float p) {
    return Single(from, to, p < 0.5F ? 2.0F * p * p : 2.0F * p * (2.0F - p) - 1.0F);
}

float Ease::CubicIn(float from, float to, float p) { return Single(from, to, p * p * p); }

float Ease::CubicOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * t + 1.0F);
}

float Ease::CubicBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 4.0F * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 4.0F * t * t * t + 1.0F);
}

float Ease::QuartIn(float from, float to, float p) { return Single(from, to, p * p * p * p); }

float Ease::QuartOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, 1.0F - t * t * t * t);
}

float Ease::QuartBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 8.0F * p * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 1.0F - 8.0F * t * t * t * t);
}

float Ease::QuintIn(float from, float to, float p) { return Single(from, to, p * p * p * p * p); }

float Ease::QuintOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * t * t * t + 1.0F);
}

float Ease::QuintBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 16.0F * p * p * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 16.0F * t * t * t * t * t + 1.0F);
}

float Ease::SineIn(float from, float to, float p) { return Wide(from, to, 1.0 - std::cos(kPi * p)); }

float Ease::SineOut(float from, float to, float p) { return Wide(from, to, std::sin(kPi * p)); }

float Ease::SineBoth(float from, float to, float p) { return Wide(from, to, (1.0 - std::cos(kPi * p)) / 2.0); }

float Ease::ExpoIn(float from, float to, float p) {
    if (p == 0.0F) return from;
    return Wide(from, to, Pow2(10.0 * (static_cast<double>(p) - 1.0)));
}

float Ease::ExpoOut(float from, float to, float p) {
    if (p == 1.0F) return to;
    return Wide(from, to, 1.0 - Pow2(-10.0 * p));
}

float Ease::ExpoBoth(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    if (p < 0.5F) return Wide(from, to, Pow2(20.0 * d - 10.0) / 2.0);
    return Wide(from, to, (2.0 - Pow2(10.0 - 20.0 * d)) / 2.0);
}

float Ease::CircIn(float from, float to, float p) {
    const double d = p;
    return Wide(from, to, 1.0 - std::sqrt(1.0 - d * d));
}

float Ease::CircOut(float from, float to, float p) {
    const double d = p;
    return Wide(from, to, std::sqrt((2.0 - d) * d));
}

float Ease::CircBoth(float from, float to, float p) {
    const double d = p;
    if (p < 0.5F) return Wide(from, to, (1.0 - std::sqrt(1.0 - 4.0 * d * d)) / 2.0);
    const double t = 2.0 * d - 2.0;
    return Wide(from, to, (std::sqrt(1.0 - t * t) + 1.0) / 2.0);
}

float Ease::ElasticIn(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    return Wide(from, to, Pow2(10.0 * d - 10.0) * std::sin(-kPi * (3.33 * d - 3.58)));
}

float Ease::ElasticOut(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    return Wide(from, to, Pow2(-10.0 * d) * std::sin(kPi * (3.33 * d - 0.25)) + 1.0);
}

float Ease::ElasticBoth(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    const double a = kPi * (4.45 * d - 2.475);
    if (p < 0.5F) return Wide(from, to, -Pow2(20.0 * d - 10.0) * std::sin(a) / 2.0);
    return Wide(from, to, Pow2(10.0 - 20.0 * d) * std::sin(a) / 2.0 + 1.0);
}

float Ease::BackIn(float from, float to, float p) { return Single(from, to, p * p * (2.70158F * p - 1.70158F)); }

float Ease::BackOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * (2.70158F * t + 1.70158F) + 1.0F);
}

float Ease::BackBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, p * p * (14.379636F * p - 5.189818F));
    const float t = p - 1.0F;
    return Single(from, to, t * t * (14.379636F * t + 5.189818F) + 1.0F);
}

float Ease::BounceOut(float from, float to, float p) {
    constexpr float k = 7.5625F;
    float f;
    if (p < 0.363636F) {
        f = k * p * p;
    } else if (p < 0.72727F) {
        const float t = p - 0.545454F;
        f = k * t * t + 0.75F;
    } else if (p < 0.909091F) {
        const float t = p - 0.818182F;
        f = k * t * t + 0.9375F;
    } else {
        const float t = p - 0.954545F;
        f = k * t * t + 0.984375F;
    }
    return Single(from, to, f);
}

float Ease::BounceIn(float from, float to, float p) {
    float c;
    float b;
    if (p > 0.636364F) {
        c = 1.0F, b = 1.0F;
    } else if (p > 0.27273F) {
        c = 0.454546F, b = 0.25F;
    } else if (p > 0.090909F) {
        c = 0.181818F, b = 0.0625F;
    } else {
        c = 0.045455F, b = 0.015625F;
    }
    const float t = c - p;
    return Single(from, to, b - 7.5625F * t * t);
}

float Ease::BounceBoth(float from, float to, float p) {
    constexpr float k = 3.78125F;
    const float q = 2.0F * p;
    float f;
    if (p < 0.5F) {
        float c;
        float b;
        if (p > 0.318182F) {
            c = 1.0F, b = 0.5F;
        } else if (p > 0.136365F) {
            c = 0.454546F, b = 0.125F;
        } else if (p > 0.045455F) {
            c = 0.181818F, b = 0.03125F;
        } else {
            c = 0.045455F, b = 0.007813F;
        }
        const float t = c - q;
        f = b - k * t * t;
    } else {
        float c;
        float b;
        if (p < 0.681818F) {
            c = 1.0F, b = 0.5F;
        } else if (p < 0.863635F) {
            c = 1.545454F, b = 0.875F;
        } else if (p < 0.954546F) {
            c = 1.818182F, b = 0.96875F;
        } else {
            c = 1.954545F, b = 0.992188F;
        }
        const float t = q - c;
        f = b + k * t * t;
    }
    return Single(from, to, f);
}

float Ease::Smooth(float from, float to, float Lerp, EaseType type) {
    switch (type) {
        case EaseType::Liner:
            return Liner(from, to, Lerp);
        case EaseType::QuadIn:
            return QuadIn(from, to, Lerp);
        case EaseType::QuadOut:
            return QuadOut(from, to, Lerp);
        case EaseType::QuadBoth:
            return QuadBoth(from, to, Lerp);
        case EaseType::CubicIn:
            return CubicIn(from, to, Lerp);
        case EaseType::CubicOut:
            return CubicOut(from, to, Lerp);
        case EaseType::CubicBoth:
            return CubicBoth(from, to, Lerp);
        case EaseType::QuartIn:
            return QuartIn(from, to, Lerp);
        case EaseType::QuartOut:
            return QuartOut(from, to, Lerp);
        case EaseType::QuartBoth:
            return QuartBoth(from, to, Lerp);
        case EaseType::QuintIn:
            return QuintIn(from, to, Lerp);
        case EaseType::QuintOut:
            return QuintOut(from, to, Lerp);
        case EaseType::QuintBoth:
            return QuintBoth(from, to, Lerp);
        case EaseType::SineIn:
            return SineIn(from, to, Lerp);
        case EaseType::SineOut:
            return SineOut(from, to, Lerp);
        case EaseType::SineBoth:
            return SineBoth(from, to, Lerp);
        case EaseType::ExpoIn:
            return ExpoIn(from, to, Lerp);
        case EaseType::ExpoOut:
            return ExpoOut(from, to, Lerp);
        case EaseType::ExpoBoth:
            return ExpoBoth(from, to, Lerp);
        case EaseType::CircIn:
            return CircIn(from, to, Lerp);
        case EaseType::CircOut:
            return CircOut(from, to, Lerp);
        case EaseType::CircBoth:
            return CircBoth(from, to, Lerp);
        case EaseType::ElasticIn:
            return ElasticIn(from, to, Lerp);
        case EaseType::ElasticOut:
            return ElasticOut(from, to, Lerp);
        case EaseType::ElasticBoth:
            return ElasticBoth(from, to, Lerp);
        case EaseType::BackIn:
            return BackIn(from, to, Lerp);
        case EaseType::BackOut:
            return BackOut(from, to, Lerp);
        case EaseType::BackBoth:
            return BackBoth(from, to, Lerp);
        case EaseType::BounceOut:
            return BounceOut(from, to, Lerp);
        case EaseType::BounceIn:
            return BounceIn(from, to, Lerp);
        case EaseType::BounceBoth:
            return BounceBoth(from, to, Lerp);
    }
    return Liner(from, to, Lerp);
}

}  // namespace keel::MyTween

/*
 * Computes eased values: a curve turns progress p into a fraction f, and Single or Wide blends
 * `from` and `to` by that f. The curve bodies sit in an internal namespace, and one macro list
 * generates both the exported forwarding members and the table that Smooth indexes by EaseType.
 * That list therefore ties the names, the order and the enum numbers together. There is no mutable
 * state, so calls are independent of one another and need no order.
 */
#include "shell/tween/Ease.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace keel::MyTween {
namespace {

constexpr double kPi = std::numbers::pi;

// from + (to - from) * f, all in single precision.
inline float Single(float from, float to, float f) { return from + (to - from) * f; }

// The same sum formed in double precision and rounded once to single.
inline float Wide(float from, float to, double f) {
    // The difference is rounded to single before it is widened. Subtracting in double instead
    // could change the last bit of results that stored animations rely on.
    const float delta = to - from;
    return static_cast<float>(static_cast<double>(from) + static_cast<double>(delta) * f);
}

inline double Pow2(double e) { return std::pow(2.0, e); }

// The curves live here, internal to this file; the exported Ease members forward to them.
namespace curve {

float Liner(float from, float to, float p) { return Single(from, to, p); }

float QuadIn(float from, float to, float p) { return Single(from, to, p * p); }

// Equals 1 - (1 - p)^2, so p = 0.5 gives 0.75.
float QuadOut(float from, float to, float p) { return Single(from, to, p * (2.0F - p)); }

// The halves meet at p = 0.5, where both formulas give 0.5.
float QuadBoth(float from, float to, float p) {
    return Single(from, to, p < 0.5F ? 2.0F * p * p : 2.0F * p * (2.0F - p) - 1.0F);
}

float CubicIn(float from, float to, float p) { return Single(from, to, p * p * p); }

// Shifting to t = p - 1 runs the cube from -1 up to 0, so adding 1 gives 0 to 1; p = 0.5 gives 1 -
// 0.125 = 0.875.
float CubicOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * t + 1.0F);
}

// The factor 4 makes each half cover 0.5, since 4 * 0.125 = 0.5. Products are evaluated left to
// right in single precision, so regrouping them can change the last bit.
float CubicBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 4.0F * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 4.0F * t * t * t + 1.0F);
}

float QuartIn(float from, float to, float p) { return Single(from, to, p * p * p * p); }

// The fourth power of the negative t is positive, so it is subtracted from 1, unlike in the cubic
// and quintic forms.
float QuartOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, 1.0F - t * t * t * t);
}

float QuartBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 8.0F * p * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 1.0F - 8.0F * t * t * t * t);
}

float QuintIn(float from, float to, float p) { return Single(from, to, p * p * p * p * p); }

float QuintOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * t * t * t + 1.0F);
}

float QuintBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, 16.0F * p * p * p * p * p);
    const float t = p - 1.0F;
    return Single(from, to, 16.0F * t * t * t * t * t + 1.0F);
}

float SineIn(float from, float to, float p) { return Wide(from, to, 1.0 - std::cos(kPi * p)); }

float SineOut(float from, float to, float p) { return Wide(from, to, std::sin(kPi * p)); }

float SineBoth(float from, float to, float p) { return Wide(from, to, (1.0 - std::cos(kPi * p)) / 2.0); }

float ExpoIn(float from, float to, float p) {
    // The formula alone would start at 2^-10, about 0.001 of the way. No guard is needed at p = 1,
    // where the exponent is 0 and f is 1.
    if (p == 0.0F) return from;
    return Wide(from, to, Pow2(10.0 * (static_cast<double>(p) - 1.0)));
}

float ExpoOut(float from, float to, float p) {
    // Mirrors ExpoIn: the formula would stop at 1 - 2^-10. The test is for exactly 1, so a larger
    // p still goes through the formula.
    if (p == 1.0F) return to;
    return Wide(from, to, 1.0 - Pow2(-10.0 * p));
}

float ExpoBoth(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    // Both exponents reach 0 at p = 0.5, so the halves join at 0.5.
    if (p < 0.5F) return Wide(from, to, Pow2(20.0 * d - 10.0) / 2.0);
    return Wide(from, to, (2.0 - Pow2(10.0 - 20.0 * d)) / 2.0);
}

float CircIn(float from, float to, float p) {
    const double d = p;
    return Wide(from, to, 1.0 - std::sqrt(1.0 - d * d));
}

float CircOut(float from, float to, float p) {
    const double d = p;
    // (2 - d) * d is 1 - (1 - d)^2, which stays positive for p slightly above 1.
    return Wide(from, to, std::sqrt((2.0 - d) * d));
}

float CircBoth(float from, float to, float p) {
    const double d = p;
    if (p < 0.5F) return Wide(from, to, (1.0 - std::sqrt(1.0 - 4.0 * d * d)) / 2.0);
    const double t = 2.0 * d - 2.0;
    return Wide(from, to, (std::sqrt(1.0 - t * t) + 1.0) / 2.0);
}

float ElasticIn(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    return Wide(from, to, Pow2(10.0 * d - 10.0) * std::sin(-kPi * (3.33 * d - 3.58)));
}

float ElasticOut(float from, float to, float p) {
    // The formula gives 1 + sin(-pi / 4), about 0.293, at p = 0, so the start value has to be
    // returned separately.
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    return Wide(from, to, Pow2(-10.0 * d) * std::sin(kPi * (3.33 * d - 0.25)) + 1.0);
}

float ElasticBoth(float from, float to, float p) {
    if (p == 0.0F) return from;
    if (p == 1.0F) return to;
    const double d = p;
    const double a = kPi * (4.45 * d - 2.475);
    if (p < 0.5F) return Wide(from, to, -Pow2(20.0 * d - 10.0) * std::sin(a) / 2.0);
    return Wide(from, to, Pow2(10.0 - 20.0 * d) * std::sin(a) / 2.0 + 1.0);
}

// The bracket is negative below p = 0.63, so the curve first moves away from `to`: p = 0.5 gives
// about -0.088. Callers must accept values outside the from-to range.
float BackIn(float from, float to, float p) { return Single(from, to, p * p * (2.70158F * p - 1.70158F)); }

float BackOut(float from, float to, float p) {
    const float t = p - 1.0F;
    return Single(from, to, t * t * (2.70158F * t + 1.70158F) + 1.0F);
}

// Dips below `from` until p is about 0.36, and passes `to` correspondingly in the second half;
// both formulas give 0.5 at p = 0.5.
float BackBoth(float from, float to, float p) {
    if (p < 0.5F) return Single(from, to, p * p * (14.379636F * p - 5.189818F));
    const float t = p - 1.0F;
    return Single(from, to, t * t * (14.379636F * t + 5.189818F) + 1.0F);
}

// Four parabolas of equal steepness, joined where f is 1. The later three dip to 0.75, 0.9375 and
// 0.984375 at their centres. For example, p = 0.5 gives t = -0.045454 and f of about 0.7656.
float BounceOut(float from, float to, float p) {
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

// BounceOut mirrored as 1 - f(1 - p), with thresholds, centres c and peaks b already converted:
// the centre 0.545454 becomes 0.454546 and the dip 0.75 becomes the peak 0.25. p = 0.5 gives about
// 0.2344.
float BounceIn(float from, float to, float p) {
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

float BounceBoth(float from, float to, float p) {
    // Half of 7.5625, because each half of this curve spans half the height.
    constexpr float k = 3.78125F;
    const float q = 2.0F * p;
    float f;
    if (p < 0.5F) {
        float c;
        float b;
        // Thresholds are compared with p, but the centres c are on the doubled scale of q. For p =
        // 0.25, q = 0.5 selects c = 0.454546 and b = 0.125, giving about 0.1172, half of BounceIn
        // at 0.5.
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
        // BounceOut at q - 1, halved and raised by 0.5, so the centres are shifted by 1: p = 0.75
        // gives q = 1.5 and f of about 0.8828.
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

}  // namespace curve

}  // namespace

// Every curve, in the order of EaseType.
// clang-format off
#define KEEL_EASE_CURVES(X) \
    X(Liner) \
    X(QuadIn) X(QuadOut) X(QuadBoth) \
    X(CubicIn) X(CubicOut) X(CubicBoth) \
    X(QuartIn) X(QuartOut) X(QuartBoth) \
    X(QuintIn) X(QuintOut) X(QuintBoth) \
    X(SineIn) X(SineOut) X(SineBoth) \
    X(ExpoIn) X(ExpoOut) X(ExpoBoth) \
    X(CircIn) X(CircOut) X(CircBoth) \
    X(ElasticIn) X(ElasticOut) X(ElasticBoth) \
    X(BackIn) X(BackOut) X(BackBoth) \
    X(BounceOut) X(BounceIn) X(BounceBoth)
// clang-format on

#define KEEL_EASE_FORWARD(name) \
    float Ease::name(float from, float to, float p) { return curve::name(from, to, p); }
KEEL_EASE_CURVES(KEEL_EASE_FORWARD)
#undef KEEL_EASE_FORWARD

// Smooth's table. A table rather than a switch over inlined copies of the curves: one large
// function whose prologue and register moves serve its costliest case made every dispatch dearer
// than the call itself (bench_tween, BM_Smooth_AllTypes).
#define KEEL_EASE_ENTRY(name) &Ease::name,
const Ease::Curve Ease::kCurves[kTypeCount] = {KEEL_EASE_CURVES(KEEL_EASE_ENTRY)};
#undef KEEL_EASE_ENTRY
// Checks just the first number and the count, not the order between. A new curve needs its
// enumerator, its declaration, its list entry at the same position and a larger kTypeCount.
static_assert(static_cast<int32_t>(Ease::EaseType::Liner) == 0 && Ease::kTypeCount == 31);

#undef KEEL_EASE_CURVES

}  // namespace keel::MyTween

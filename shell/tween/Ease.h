#pragma once
// The 31 easing curves of the shell's tween engine. Each curve maps (from, to, progress) to
// from + (to - from) * f(progress). Progress is never clamped: the tween engine passes values a
// little above 1 on the last step of a cycle, and the curves evaluate them by the same formulas.
//
// Arithmetic is part of the contract, because stored animations must replay identically:
// single precision throughout, except the Sine, Expo, Circ and Elastic families, which work in
// double precision (progress widened to double, pi as the double constant) and round the final
// value to single. Expo and Elastic return `from`/`to` exactly at their special-cased ends.
#include <cstdint>

namespace keel::MyTween {

class Ease {
public:
    // Stored and transmitted values follow this numbering.
    enum class EaseType : int32_t {
        Liner = 0,
        QuadIn = 1,
        QuadOut = 2,
        QuadBoth = 3,
        CubicIn = 4,
        CubicOut = 5,
        CubicBoth = 6,
        QuartIn = 7,
        QuartOut = 8,
        QuartBoth = 9,
        QuintIn = 10,
        QuintOut = 11,
        QuintBoth = 12,
        SineIn = 13,
        SineOut = 14,
        SineBoth = 15,
        ExpoIn = 16,
        ExpoOut = 17,
        ExpoBoth = 18,
        CircIn = 19,
        CircOut = 20,
        CircBoth = 21,
        ElasticIn = 22,
        ElasticOut = 23,
        ElasticBoth = 24,
        BackIn = 25,
        BackOut = 26,
        BackBoth = 27,
        BounceOut = 28,
        BounceIn = 29,
        BounceBoth = 30,
    };
    static constexpr int32_t kTypeCount = 31;

    // The value of curve `type` at progress `Lerp`; a type outside 0..30 gives Liner. Inline, so
    // the caller calls the curve itself through the table, with no call in between.
    static float Smooth(float from, float to, float Lerp, EaseType type) {
        // Unsigned, so a negative type is out of range too; Liner is entry 0.
        const auto index = static_cast<uint32_t>(type);
        return kCurves[index < static_cast<uint32_t>(kTypeCount) ? index : 0](from, to, Lerp);
    }

    static float Liner(float from, float to, float p);
    static float QuadIn(float from, float to, float p);
    static float QuadOut(float from, float to, float p);
    static float QuadBoth(float from, float to, float p);
    static float CubicIn(float from, float to, float p);
    static float CubicOut(float from, float to, float p);
    static float CubicBoth(float from, float to, float p);
    static float QuartIn(float from, float to, float p);
    static float QuartOut(float from, float to, float p);
    static float QuartBoth(float from, float to, float p);
    static float QuintIn(float from, float to, float p);
    static float QuintOut(float from, float to, float p);
    static float QuintBoth(float from, float to, float p);
    // The sine curves use pi * p: SineIn ends at from + 2 * (to - from), SineOut returns to
    // `from` at p = 1 after reaching `to` at 0.5; only SineBoth runs from `from` to `to`.
    static float SineIn(float from, float to, float p);
    static float SineOut(float from, float to, float p);
    static float SineBoth(float from, float to, float p);
    static float ExpoIn(float from, float to, float p);
    static float ExpoOut(float from, float to, float p);
    static float ExpoBoth(float from, float to, float p);
    static float CircIn(float from, float to, float p);
    static float CircOut(float from, float to, float p);
    static float CircBoth(float from, float to, float p);
    // The elastic factors 3.33 and 4.45 leave jumps at the special-cased points (ElasticIn is
    // about 0.707 just below p = 1 and exactly 1 at 1); they are kept as they are.
    static float ElasticIn(float from, float to, float p);
    static float ElasticOut(float from, float to, float p);
    static float ElasticBoth(float from, float to, float p);
    static float BackIn(float from, float to, float p);
    static float BackOut(float from, float to, float p);
    static float BackBoth(float from, float to, float p);
    static float BounceOut(float from, float to, float p);
    static float BounceIn(float from, float to, float p);
    static float BounceBoth(float from, float to, float p);

private:
    using Curve = float (*)(float, float, float);
    static const Curve kCurves[kTypeCount];  // the curves above, in EaseType order
};

}  // namespace keel::MyTween

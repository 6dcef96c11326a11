/*
 * Checks the easing curves in three ways: against a table of precomputed values, against each
 * other through the numbered selector, and at single points where a formula has a jump, an
 * overshoot or a threshold. The table and the list of curve functions each have to cover the whole
 * enum, and their sizes are compared with kTypeCount, so a new curve needs two table rows and one
 * list entry. Where two results should come from the same calculation the comparison is exact; the
 * table allows one unit in the last place. The last test carries the scalar curves over to
 * colours, vectors and quaternions.
 */
#include "shell/tween/Ease.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "shell/tween/EasyUtil.h"

namespace keel::MyTween {
namespace {

using E = Ease::EaseType;
// Marks table entries where the curve has no real value. NaN is unequal even to itself, so such
// entries are tested with isnan and not by comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The columns of Row::expected, in this order. The last one lies past the end, as a frame that
// overshoots the duration would give, and shows that progress is not clamped.
constexpr float kProgress[] = {0.0F, 0.25F, 0.5F, 0.75F, 1.0F, 1.02F};

// Distance in units of the last place; values on both sides of zero are ordered too.
int64_t UlpDistance(float a, float b) {
    // Maps float bits to integers that rise with the float. Negative floats have the sign bit set
    // and their bits grow with magnitude, so they are mirrored: -0.0 has the bits INT32_MIN and
    // becomes 0, the same as +0.0, and the smallest negative denormal becomes -1.
    auto ordered = [](float f) {
        const auto bits = static_cast<int64_t>(std::bit_cast<int32_t>(f));
        return bits < 0 ? std::numeric_limits<int32_t>::min() - bits : bits;
    };
    // The subtraction is done in 64 bits because two floats of opposite sign can be further apart
    // than an int32_t can hold.
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// One curve over one pair of end values. The second pair in the table, 3 to -5, falls and crosses
// zero, which catches a curve that ignores the start value or assumes a rising range.
struct Row {
    E type;
    float from;
    float to;
    // One value for each entry of kProgress; the two lengths have to change together.
    float expected[6];
};

// Produced by make_reference.py (beside this file) from the curve formulas with explicit
// float32 rounding; not from the implementation.
const Row kReference[] = {
    // from 0 to 1 at p = 0, 0.25, 0.5, 0.75, 1, 1.02
    {E::Liner, 0.0F, 1.0F, {0.0F, 0.25F, 0.5F, 0.75F, 1.0F, 1.01999998F}},
    {E::QuadIn, 0.0F, 1.0F, {0.0F, 0.0625F, 0.25F, 0.5625F, 1.0F, 1.04039991F}},
    {E::QuadOut, 0.0F, 1.0F, {0.0F, 0.4375F, 0.75F, 0.9375F, 1.0F, 0.999599993F}},
    {E::QuadBoth, 0.0F, 1.0F, {0.0F, 0.125F, 0.5F, 0.875F, 1.0F, 0.999199986F}},
    {E::CubicIn, 0.0F, 1.0F, {0.0F, 0.015625F, 0.125F, 0.421875F, 1.0F, 1.06120789F}},
    {E::CubicOut, 0.0F, 1.0F, {0.0F, 0.578125F, 0.875F, 0.984375F, 1.0F, 1.00000799F}},
    {E::CubicBoth, 0.0F, 1.0F, {0.0F, 0.0625F, 0.5F, 0.9375F, 1.0F, 1.00003195F}},
    {E::QuartIn, 0.0F, 1.0F, {0.0F, 0.00390625F, 0.0625F, 0.31640625F, 1.0F, 1.08243203F}},
    {E::QuartOut, 0.0F, 1.0F, {0.0F, 0.68359375F, 0.9375F, 0.99609375F, 1.0F, 0.999999821F}},
    {E::QuartBoth, 0.0F, 1.0F, {0.0F, 0.03125F, 0.5F, 0.96875F, 1.0F, 0.999998748F}},
    {E::QuintIn, 0.0F, 1.0F, {0.0F, 0.0009765625F, 0.03125F, 0.237304688F, 1.0F, 1.10408068F}},
    {E::QuintOut, 0.0F, 1.0F, {0.0F, 0.762695312F, 0.96875F, 0.999023438F, 1.0F, 1.0F}},
    {E::QuintBoth, 0.0F, 1.0F, {0.0F, 0.015625F, 0.5F, 0.984375F, 1.0F, 1.0F}},
    {E::SineIn, 0.0F, 1.0F, {0.0F, 0.292893231F, 1.0F, 1.70710683F, 2.0F, 1.99802673F}},
    {E::SineOut, 0.0F, 1.0F, {0.0F, 0.707106769F, 1.0F, 0.707106769F, 1.22464685e-16F, -0.0627904609F}},
    {E::SineBoth, 0.0F, 1.0F, {0.0F, 0.146446615F, 0.5F, 0.853553414F, 1.0F, 0.999013364F}},
    {E::ExpoIn, 0.0F, 1.0F, {0.0F, 0.00552427163F, 0.03125F, 0.176776692F, 1.0F, 1.14869821F}},
    {E::ExpoOut, 0.0F, 1.0F, {0.0F, 0.823223293F, 0.96875F, 0.994475722F, 1.0F, 0.999149859F}},
    {E::ExpoBoth, 0.0F, 1.0F, {0.0F, 0.015625F, 0.5F, 0.984375F, 1.0F, 0.999629974F}},
    {E::CircIn, 0.0F, 1.0F, {0.0F, 0.0317541622F, 0.133974597F, 0.338562161F, 1.0F, kNaN}},
    {E::CircOut, 0.0F, 1.0F, {0.0F, 0.661437809F, 0.866025388F, 0.968245864F, 1.0F, 0.999799967F}},
    {E::CircBoth, 0.0F, 1.0F, {0.0F, 0.0669872984F, 0.5F, 0.933012724F, 1.0F, 0.999599814F}},
    {E::ElasticIn, 0.0F, 1.0F, {0.0F, 0.00393680902F, -0.00824603252F, -0.0453059897F, 1.0F, 0.625827849F}},
    {E::ElasticOut, 0.0F, 1.0F, {0.0F, 1.17087233F, 0.969857574F, 1.00387549F, 1.0F, 0.999622166F}},
    {E::ElasticBoth, 0.0F, 1.0F, {0.0F, -0.0141897369F, 0.646446586F, 1.00654161F, 1.0F, 1.00007391F}},
    {E::BackIn, 0.0F, 1.0F, {0.0F, -0.0641365647F, -0.087697506F, 0.182590306F, 1.0F, 1.09661436F}},
    {E::BackOut, 0.0F, 1.0F, {0.0F, 0.817409694F, 1.08769751F, 1.06413651F, 1.0F, 1.00070226F}},
    {E::BackBoth, 0.0F, 1.0F, {0.0F, -0.0996818095F, 0.5F, 1.09968185F, 1.0F, 1.00219095F}},
    {E::BounceOut, 0.0F, 1.0F, {0.0F, 0.47265625F, 0.765624642F, 0.972656429F, 1.00000024F, 1.01677537F}},
    {E::BounceIn, 0.0F, 1.0F, {-3.12924385e-07F, 0.0273435563F, 0.234375373F, 0.52734375F, 1.0F, 0.996975005F}},
    {E::BounceBoth, 0.0F, 1.0F, {3.4365803e-07F, 0.117187686F, 0.5F, 0.882812321F, 1.0000006F, 1.01980078F}},
    // from 3 to -5 at p = 0, 0.25, 0.5, 0.75, 1, 1.02
    {E::Liner, 3.0F, -5.0F, {3.0F, 1.0F, -1.0F, -3.0F, -5.0F, -5.15999985F}},
    {E::QuadIn, 3.0F, -5.0F, {3.0F, 2.5F, 1.0F, -1.5F, -5.0F, -5.32319927F}},
    {E::QuadOut, 3.0F, -5.0F, {3.0F, -0.5F, -3.0F, -4.5F, -5.0F, -4.99679995F}},
    {E::QuadBoth, 3.0F, -5.0F, {3.0F, 2.0F, -1.0F, -4.0F, -5.0F, -4.99359989F}},
    {E::CubicIn, 3.0F, -5.0F, {3.0F, 2.875F, 2.0F, -0.375F, -5.0F, -5.48966312F}},
    {E::CubicOut, 3.0F, -5.0F, {3.0F, -1.625F, -4.0F, -4.875F, -5.0F, -5.0000639F}},
    {E::CubicBoth, 3.0F, -5.0F, {3.0F, 2.5F, -1.0F, -4.5F, -5.0F, -5.00025558F}},
    {E::QuartIn, 3.0F, -5.0F, {3.0F, 2.96875F, 2.5F, 0.46875F, -5.0F, -5.65945625F}},
    {E::QuartOut, 3.0F, -5.0F, {3.0F, -2.46875F, -4.5F, -4.96875F, -5.0F, -4.99999857F}},
    {E::QuartBoth, 3.0F, -5.0F, {3.0F, 2.75F, -1.0F, -4.75F, -5.0F, -4.99998999F}},
    {E::QuintIn, 3.0F, -5.0F, {3.0F, 2.9921875F, 2.75F, 1.1015625F, -5.0F, -5.83264542F}},
    {E::QuintOut, 3.0F, -5.0F, {3.0F, -3.1015625F, -4.75F, -4.9921875F, -5.0F, -5.0F}},
    {E::QuintBoth, 3.0F, -5.0F, {3.0F, 2.875F, -1.0F, -4.875F, -5.0F, -5.0F}},
    {E::SineIn, 3.0F, -5.0F, {3.0F, 0.656854272F, -5.0F, -10.6568546F, -13.0F, -12.9842138F}},
    {E::SineOut, 3.0F, -5.0F, {3.0F, -2.65685415F, -5.0F, -2.65685415F, 3.0F, 3.50232363F}},
    {E::SineBoth, 3.0F, -5.0F, {3.0F, 1.82842708F, -1.0F, -3.82842708F, -5.0F, -4.99210691F}},
    {E::ExpoIn, 3.0F, -5.0F, {3.0F, 2.95580578F, 2.75F, 1.58578646F, -5.0F, -6.18958569F}},
    {E::ExpoOut, 3.0F, -5.0F, {3.0F, -3.58578634F, -4.75F, -4.95580578F, -5.0F, -4.99319887F}},
    {E::ExpoBoth, 3.0F, -5.0F, {3.0F, 2.875F, -1.0F, -4.875F, -5.0F, -4.99703979F}},
    {E::CircIn, 3.0F, -5.0F, {3.0F, 2.74596667F, 1.92820323F, 0.291502625F, -5.0F, kNaN}},
    {E::CircOut, 3.0F, -5.0F, {3.0F, -2.29150271F, -3.92820334F, -4.74596691F, -5.0F, -4.99839973F}},
    {E::CircBoth, 3.0F, -5.0F, {3.0F, 2.46410155F, -1.0F, -4.46410179F, -5.0F, -4.99679852F}},
    {E::ElasticIn, 3.0F, -5.0F, {3.0F, 2.96850562F, 3.06596828F, 3.36244798F, -5.0F, -2.00662255F}},
    {E::ElasticOut, 3.0F, -5.0F, {3.0F, -6.36697912F, -4.75886059F, -5.03100348F, -5.0F, -4.99697733F}},
    {E::ElasticBoth, 3.0F, -5.0F, {3.0F, 3.113518F, -2.17157292F, -5.0523324F, -5.0F, -5.00059128F}},
    {E::BackIn, 3.0F, -5.0F, {3.0F, 3.51309252F, 3.70158005F, 1.53927755F, -5.0F, -5.77291489F}},
    {E::BackOut, 3.0F, -5.0F, {3.0F, -3.53927755F, -5.70158005F, -5.51309204F, -5.0F, -5.0056181F}},
    {E::BackBoth, 3.0F, -5.0F, {3.0F, 3.79745436F, -1.0F, -5.79745483F, -5.0F, -5.01752758F}},
    {E::BounceOut, 3.0F, -5.0F, {3.0F, -0.78125F, -3.12499714F, -4.78125143F, -5.00000191F, -5.13420296F}},
    {E::BounceIn, 3.0F, -5.0F, {3.00000238F, 2.78125143F, 1.12499702F, -1.21875F, -5.0F, -4.97580004F}},
    {E::BounceBoth, 3.0F, -5.0F, {2.99999714F, 2.06249857F, -1.0F, -4.06249857F, -5.00000477F, -5.15840626F}},
};

// A last-place tolerance absorbs a different libm; wrong constants, a wrong branch or a
// lost precision rule are far outside it.
TEST(Ease, EveryCurveMatchesTheReferenceTable) {
    for (const Row& row : kReference) {
        for (size_t i = 0; i < std::size(kProgress); ++i) {
            const float got = Ease::Smooth(row.from, row.to, kProgress[i], row.type);
            const float want = row.expected[i];
            // The comparison messages give just the values, so the trace adds which row and column
            // failed.
            SCOPED_TRACE(::testing::Message()
                         << "type " << static_cast<int>(row.type) << " from " << row.from << " p " << kProgress[i]);
            // NaN is handled before the distance is taken: its bits would yield a number without
            // meaning, and NaNs with different payloads would seem far apart.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << got;
            } else {
                // One unit shrinks with the value, so entries near zero are the strictest. SineOut
                // from 0 to 1 ends at 1.22e-16, the sine of pi in double precision; with pi
                // rounded to float it would be about -8.7e-8 and fail.
                EXPECT_LE(UlpDistance(got, want), 1) << got << " vs " << want;
            }
        }
    }
    // Two rows for each curve, one per pair of end values. It compares counts alone, so a
    // duplicated row could hide a missing one.
    EXPECT_EQ(std::size(kReference), 2U * Ease::kTypeCount);
}

using Curve = float (*)(float, float, float);
// Pairs an enum value with the function that Smooth should choose for it.
struct Named {
    E type;
    Curve fn;
};
// Kept in the order of the enum numbers, because the test below uses the number as the index and
// checks that each entry's type equals its position.
const Named kCurves[] = {
    {E::Liner, Ease::Liner},
    {E::QuadIn, Ease::QuadIn},
    {E::QuadOut, Ease::QuadOut},
    {E::QuadBoth, Ease::QuadBoth},
    {E::CubicIn, Ease::CubicIn},
    {E::CubicOut, Ease::CubicOut},
    {E::CubicBoth, Ease::CubicBoth},
    {E::QuartIn, Ease::QuartIn},
    {E::QuartOut, Ease::QuartOut},
    {E::QuartBoth, Ease::QuartBoth},
    {E::QuintIn, Ease::QuintIn},
    {E::QuintOut, Ease::QuintOut},
    {E::QuintBoth, Ease::QuintBoth},
    {E::SineIn, Ease::SineIn},
    {E::SineOut, Ease::SineOut},
    {E::SineBoth, Ease::SineBoth},
    {E::ExpoIn, Ease::ExpoIn},
    {E::ExpoOut, Ease::ExpoOut},
    {E::ExpoBoth, Ease::ExpoBoth},
    {E::CircIn, Ease::CircIn},
    {E::CircOut, Ease::CircOut},
    {E::CircBoth, Ease::CircBoth},
    {E::ElasticIn, Ease::ElasticIn},
    {E::ElasticOut, Ease::ElasticOut},
    {E::ElasticBoth, Ease::ElasticBoth},
    {E::BackIn, Ease::BackIn},
    {E::BackOut, Ease::BackOut},
    {E::BackBoth, Ease::BackBoth},
    {E::BounceOut, Ease::BounceOut},
    {E::BounceIn, Ease::BounceIn},
    {E::BounceBoth, Ease::BounceBoth},
};

// Calls each curve directly and through Smooth with the same arguments. The size is asserted
// first, since the loop indexes the list up to kTypeCount.
TEST(Ease, SmoothSelectsTheCurveByItsNumber) {
    ASSERT_EQ(std::size(kCurves), static_cast<size_t>(Ease::kTypeCount));
    for (int32_t n = 0; n < Ease::kTypeCount; ++n) {
        EXPECT_EQ(static_cast<int32_t>(kCurves[n].type), n);
        // The step is a power of two, so p has no rounding error and meets 0, 0.5 and 1 exactly,
        // where some curves have special cases. The range runs half a duration past both ends, 33
        // values in all.
        for (float p = -0.5F; p <= 1.5F; p += 0.0625F) {
            const float direct = kCurves[n].fn(-2.0F, 7.0F, p);
            const float viaSmooth = Ease::Smooth(-2.0F, 7.0F, p, static_cast<E>(n));
            // The circular curves take the root of a negative number outside their range, and
            // EXPECT_EQ would fail on two NaNs.
            if (std::isnan(direct)) {
                EXPECT_TRUE(std::isnan(viaSmooth));
            } else {
                // Exact equality is right here: the selector should run the same function, with no
                // arithmetic of its own.
                EXPECT_EQ(viaSmooth, direct) << n << " at " << p;
            }
        }
    }
}

TEST(Ease, TypesOutsideTheRangeAreLinear) {
    // 31 is the first number after the last curve, which is 30; the others lie below the range and
    // far above it. The enum value is cast from a plain integer, so such numbers can reach Smooth.
    for (const int32_t n : {31, -1, 1000}) {
        EXPECT_EQ(Ease::Smooth(2.0F, 6.0F, 0.3F, static_cast<E>(n)), Ease::Liner(2.0F, 6.0F, 0.3F)) << n;
        EXPECT_EQ(Ease::Smooth(2.0F, 6.0F, 1.02F, static_cast<E>(n)), Ease::Liner(2.0F, 6.0F, 1.02F)) << n;
    }
}

TEST(Ease, SpecialCasedEndsAreExactAndLeaveJumps) {
    // Neither end is exact in binary, so computing from + (to - from) * 1 may miss the end by a
    // rounding error. Exact equality asks for the end value itself.
    constexpr float from = 0.1F;
    constexpr float to = 0.7F;
    // The two lists differ: ExpoIn is exact at the start, ExpoOut at the end, and the remaining
    // three at both.
    for (const E type : {E::ExpoIn, E::ExpoBoth, E::ElasticIn, E::ElasticOut, E::ElasticBoth}) {
        EXPECT_EQ(Ease::Smooth(from, to, 0.0F, type), from) << static_cast<int>(type);
    }
    for (const E type : {E::ExpoOut, E::ExpoBoth, E::ElasticIn, E::ElasticOut, E::ElasticBoth}) {
        EXPECT_EQ(Ease::Smooth(from, to, 1.0F, type), to) << static_cast<int>(type);
    }
    // The closest floats on the inner side of each special point, where the general formula still
    // applies.
    const float below1 = std::nextafter(1.0F, 0.0F);
    const float above0 = std::numeric_limits<float>::denorm_min();
    const float below05 = std::nextafter(0.5F, 0.0F);
    // Just below 1 the formula gives about 0.7071, then the special case returns 1: a jump of
    // about 0.29. ElasticOut has the mirrored jump, from 0 to 0.2929, right after its start.
    EXPECT_NEAR(Ease::ElasticIn(0, 1, below1), 0.7071F, 1e-3);
    EXPECT_EQ(Ease::ElasticIn(0, 1, 1.0F), 1.0F);
    EXPECT_EQ(Ease::ElasticOut(0, 1, 0.0F), 0.0F);
    EXPECT_NEAR(Ease::ElasticOut(0, 1, above0), 0.2929F, 1e-3);
    // The two halves do not meet in the middle. The first ends at half of 0.7071, which is 0.3536,
    // and the second begins at 0.5 plus half of 0.2929, which is 0.6464.
    EXPECT_NEAR(Ease::ElasticBoth(0, 1, below05), 0.3536F, 1e-3);
    EXPECT_NEAR(Ease::ElasticBoth(0, 1, 0.5F), 0.6464F, 1e-3);
}

// The angle runs to pi, not pi/2, so SineOut reaches the target halfway and is back at the start
// at 1. SineIn goes on to twice the distance: 2 + 3 * (1 - cos(pi)) = 8.
TEST(Ease, SineCurvesUseAFullHalfTurn) {
    EXPECT_FLOAT_EQ(Ease::SineOut(2.0F, 5.0F, 0.5F), 5.0F);
    EXPECT_FLOAT_EQ(Ease::SineOut(2.0F, 5.0F, 1.0F), 2.0F);
    EXPECT_FLOAT_EQ(Ease::SineIn(2.0F, 5.0F, 1.0F), 8.0F);
}

TEST(Ease, BackOvershootsBothEnds) {
    float lowest = 1.0F;
    float lowestAt = 0.0F;
    // Samples the curve for its lowest point. The table values fit p * p * (2.70158p - 1.70158),
    // whose minimum is near p = 0.42; the tolerance is a little over one step of the search.
    for (float p = 0.0F; p <= 1.0F; p += 0.01F) {
        const float v = Ease::BackIn(0, 1, p);
        if (v < lowest) lowest = v, lowestAt = p;
    }
    EXPECT_LT(lowest, 0.0F);
    EXPECT_NEAR(lowestAt, 0.42F, 0.011F);
    EXPECT_GT(Ease::BackOut(0, 1, 0.6F), 1.0F);
}

// The bounce thresholds are the listed single-precision constants (0.72727, not 0.727273): just
// past them the next arc applies. The arcs meet almost continuously, so compare exact bits.
TEST(Ease, BounceThresholdsAreTheListedConstants) {
    const float afterOut = std::nextafter(0.72727F, 1.0F);
    ASSERT_LT(afterOut, 0.727273F);
    // The expected values are worked out with the formulas of both neighbouring arcs. At this
    // point the third gives about 1.000004 and the second about 0.999994, so the result shows
    // which arc was used.
    const float third = 7.5625F * (afterOut - 0.818182F) * (afterOut - 0.818182F) + 0.9375F;
    const float second = 7.5625F * (afterOut - 0.545454F) * (afterOut - 0.545454F) + 0.75F;
    // Guards the test itself: if both arcs gave the same float, the check below would prove
    // nothing.
    ASSERT_NE(third, second);
    EXPECT_EQ(Ease::BounceOut(0, 1, afterOut), third);

    const float beforeIn = 0.27273F;  // not above 0.27273, yet above 0.272727
    // The same idea mirrored for BounceIn: the lower arc gives about -0.000004 here and the next
    // one about 0.000006. The limit belongs to the lower arc.
    const float low = 0.0625F - 7.5625F * (0.181818F - beforeIn) * (0.181818F - beforeIn);
    const float high = 0.25F - 7.5625F * (0.454546F - beforeIn) * (0.454546F - beforeIn);
    ASSERT_NE(low, high);
    EXPECT_EQ(Ease::BounceIn(0, 1, beforeIn), low);
}

TEST(EasyUtil, EveryComponentIsEasedAlike) {
    // Each channel has its own start and end, so a mix-up of channels shows. Alpha runs from 0 to
    // 1, which makes its result 0.25 squared, 0.0625.
    const engine::Color c =
        EasyUtil::TweenSmooth(engine::Color{0, 0.2F, 1, 0}, engine::Color{1, 0.6F, 0, 1}, 0.25F, E::QuadIn);
    EXPECT_EQ(c.r, Ease::QuadIn(0, 1, 0.25F));
    EXPECT_EQ(c.g, Ease::QuadIn(0.2F, 0.6F, 0.25F));
    EXPECT_EQ(c.b, Ease::QuadIn(1, 0, 0.25F));
    EXPECT_EQ(c.a, 0.0625F);

    // Halfway between the two, z and w are both 0.5. A normalised quaternion would have about
    // 0.7071 in each.
    const engine::Quaternion q =
        EasyUtil::TweenSmooth(engine::Quaternion{0, 0, 0, 1}, engine::Quaternion{0, 0, 1, 0}, 0.5F, E::Liner);
    EXPECT_EQ(q, (engine::Quaternion{0, 0, 0.5F, 0.5F})) << "not normalised";

    // Progress past 1 goes beyond the end in x and z, to about 4.08 and -2.08, while y stays at 1
    // because its start and end are equal.
    const engine::Vector3 v =
        EasyUtil::TweenSmooth(engine::Vector3{0, 1, 2}, engine::Vector3{4, 1, -2}, 1.02F, E::Liner);
    EXPECT_EQ(v, (engine::Vector3{Ease::Liner(0, 4, 1.02F), 1, Ease::Liner(2, -2, 1.02F)}));
    EXPECT_EQ(EasyUtil::TweenSmooth(engine::Vector2{0, 1}, engine::Vector2{2, 3}, 0.5F, E::CubicOut),
              (engine::Vector2{Ease::CubicOut(0, 2, 0.5F), Ease::CubicOut(1, 3, 0.5F)}));
    EXPECT_EQ(EasyUtil::TweenSmooth(engine::Vector4{0, 1, 2, 3}, engine::Vector4{3, 2, 1, 0}, 0.75F, E::BounceIn),
              (engine::Vector4{Ease::BounceIn(0, 3, 0.75F), Ease::BounceIn(1, 2, 0.75F), Ease::BounceIn(2, 1, 0.75F),
                               Ease::BounceIn(3, 0, 0.75F)}));
    EXPECT_EQ(EasyUtil::TweenSmooth(1.0F, 3.0F, 0.5F, E::SineBoth), Ease::SineBoth(1, 3, 0.5F));
}

}  // namespace
}  // namespace keel::MyTween

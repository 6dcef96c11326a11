/*
 * Checks easing curves, tween timing, loops, kills, pauses and callbacks against a manager that
 * the tests step by hand. A tween reads and writes its value through a getter and a setter, and
 * Add hands it to the manager, which advances it in Step. Frame times such as 0.25 s add up
 * exactly in binary, so many results can be compared for equality. Step takes the scaled time
 * first and the unscaled time second.
 */
#include "engine/tweening/Tweener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/tweening/TweenManager.h"

namespace keel::engine {
namespace {

// A float target stepped by a manager with fixed frame times.
struct FloatTween : ::testing::Test {
    float value = 0;
    TweenManager manager;

    Tweener& To(float end, float duration) {
        // Both lambdas capture the fixture, so the tween acts on the value member directly, and a
        // test may set that member before or after the tween runs.
        return manager.Add(Tweener::To<float>([this] { return value; }, [this](float v) { value = v; }, end, duration));
    }
    void Frames(int n, float dt = 0.25F) {
        for (int i = 0; i < n; ++i) manager.Step(dt, dt);
    }
};

TEST(TweenEase, CurvesRunFromZeroToOne) {
    const TweenEase all[] = {TweenEase::Linear,   TweenEase::InSine,    TweenEase::OutSine,   TweenEase::InOutSine,
                             TweenEase::InQuad,   TweenEase::OutQuad,   TweenEase::InOutQuad, TweenEase::InCubic,
                             TweenEase::OutCubic, TweenEase::InOutCubic};
    for (const TweenEase e : all) {
        EXPECT_EQ(EvaluateEase(e, 0.0F), 0.0F);
        EXPECT_EQ(EvaluateEase(e, 1.0F), 1.0F);
        EXPECT_EQ(EvaluateEase(e, 1.5F), 1.0F) << "clamped";
    }
    struct Case {
        TweenEase ease;
        float t, want;
    };
    // The wanted values follow from the formulas. InSine at 0.5 is 1 - cos(pi/4) = 0.29289,
    // InOutQuad at 0.25 is 2 * 0.0625 = 0.125 and at 0.75 is 1 - 2 * 0.0625 = 0.875, and
    // InOutCubic at 0.25 is 4 * 0.015625 = 0.0625.
    const Case cases[] = {
        {TweenEase::Linear, 0.3F, 0.3F},         {TweenEase::InSine, 0.5F, 0.29289F},
        {TweenEase::OutSine, 0.5F, 0.70711F},    {TweenEase::InOutSine, 0.25F, 0.14645F},
        {TweenEase::InQuad, 0.5F, 0.25F},        {TweenEase::OutQuad, 0.5F, 0.75F},
        {TweenEase::InOutQuad, 0.25F, 0.125F},   {TweenEase::InOutQuad, 0.75F, 0.875F},
        {TweenEase::InCubic, 0.5F, 0.125F},      {TweenEase::OutCubic, 0.5F, 0.875F},
        {TweenEase::InOutCubic, 0.25F, 0.0625F},
    };
    for (const Case& c : cases) EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.want, 1e-5) << static_cast<int>(c.ease);
}

TEST_F(FloatTween, RunsOverItsDurationWithOutQuadAndEndsExactlyAtTheEnd) {
    value = 1;
    int completed = 0;
    int updates = 0;
    To(0.3F, 1.0F).OnComplete([&] { ++completed; }).OnUpdate([&] { ++updates; });
    Frames(2);
    // No ease was set, so the default OutQuad applies. At half time it gives 1 - 0.5 * 0.5 = 0.75,
    // and the value is 1 - 0.7 * 0.75 = 0.475.
    EXPECT_FLOAT_EQ(value, 1 + (0.3F - 1) * 0.75F);
    Frames(2);
    EXPECT_EQ(value, 0.3F);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(updates, 4);
    // A foreign value is written so that a late write by the finished tween would show.
    value = 5;
    Frames(3);
    EXPECT_EQ(value, 5) << "not stepped after completion";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(manager.ActiveCount(), 0U);
}

TEST_F(FloatTween, YoyoLoopsAlternateDirection) {
    int completed = 0;
    To(4, 1.0F).SetEase(TweenEase::Linear).SetLoops(3, LoopMode::Yoyo).OnComplete([&] { ++completed; });
    std::vector<float> seen;
    // Six steps of 0.5 s cover the three cycles. The last two show that the value rests at 4 and
    // that completion, counted below, comes once for the whole tween and not once per cycle.
    for (int i = 0; i < 8; ++i) {
        Frames(1, 0.5F);
        seen.push_back(value);
    }
    // A cycle's end is the next cycle's first instant: at 1 s the backward cycle starts at the
    // end value, at 2 s the third (forward) cycle starts at 0; the last one finishes at the end.
    EXPECT_EQ(seen, (std::vector<float>{2, 4, 2, 0, 2, 4, 4, 4}));
    EXPECT_EQ(completed, 1);
}

TEST_F(FloatTween, RestartLoopsBeginAgainFromTheStart) {
    To(10, 1.0F).SetEase(TweenEase::Linear).SetLoops(2, LoopMode::Restart);
    Frames(3);  // 0.75 s
    EXPECT_FLOAT_EQ(value, 7.5F);
    Frames(2);  // 1.25 s: second cycle, a quarter in
    EXPECT_FLOAT_EQ(value, 2.5F);
    Frames(3);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(manager.ActiveCount(), 0U);
}

TEST_F(FloatTween, EndlessLoopsRunUntilKilled) {
    int completed = 0;
    // A loop count of -1 never runs out. 400 frames of 0.25 s are 100 s, which is 200 cycles of
    // 0.5 s, and the completion callback stays silent throughout.
    Tweener& t = To(1, 0.5F).SetLoops(-1, LoopMode::Yoyo).OnComplete([&] { ++completed; });
    Frames(400);
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(t.CompletedLoops(), 200);
    EXPECT_EQ(completed, 0);
    t.Kill();
    Frames(1);
    EXPECT_EQ(completed, 0) << "a plain kill skips the completion";
    EXPECT_EQ(manager.ActiveCount(), 0U);
}

TEST_F(FloatTween, KillWithCompleteSetsTheEndAndCompletesOnce) {
    int completed = 0;
    Tweener& t = To(8, 2.0F).OnComplete([&] { ++completed; });
    Frames(1);
    t.Kill(true);
    // The second call finds the tween already finished, so the callback does not run again.
    t.Kill(true);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(completed, 1);
}

TEST_F(FloatTween, PauseHoldsTheValueAndPlayResumes) {
    Tweener& t = To(1, 1.0F).SetEase(TweenEase::Linear);
    Frames(1);
    t.Pause();
    // The pause lasts 2.5 s, longer than the whole tween. If paused time counted, the value would
    // reach 1 instead of going on from 0.25.
    Frames(10);
    EXPECT_FLOAT_EQ(value, 0.25F);
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_TRUE(t.IsActive());
    t.Play();
    Frames(1);
    EXPECT_FLOAT_EQ(value, 0.5F);
}

// Targets are compared by address and need not be the thing that is animated: two plain ints serve
// as keys here. Kill returns how many tweens it stopped, so a repeat returns 0.
TEST_F(FloatTween, KillByTargetStopsOnlyThatTargetsTweens) {
    int a = 0;
    int b = 0;
    float other = 0;
    To(1, 1.0F).SetTarget(&a);
    To(1, 1.0F).SetTarget(&a);
    manager.Add(Tweener::To<float>([&] { return other; }, [&](float v) { other = v; }, 1, 1.0F)).SetTarget(&b);
    EXPECT_EQ(manager.ActiveCount(&a), 2U);
    EXPECT_EQ(manager.Kill(&a), 2U);
    Frames(1);
    EXPECT_EQ(value, 0);
    EXPECT_GT(other, 0);
    EXPECT_EQ(manager.ActiveCount(), 1U);
    EXPECT_EQ(manager.Kill(&a), 0U);
}

TEST_F(FloatTween, IgnoringTheTimeScaleUsesUnscaledTime) {
    To(1, 1.0F).SetEase(TweenEase::Linear).SetIgnoreTimeScale(true);
    float scaled = 0;
    manager.Add(Tweener::To<float>([&] { return scaled; }, [&](float v) { scaled = v; }, 1, 1.0F))
        .SetEase(TweenEase::Linear);
    // No scaled time passes but half a second of unscaled time does, as in a game with its time
    // scale at 0. Only the tween that ignores the scale moves.
    manager.Step(0, 0.5F);
    EXPECT_FLOAT_EQ(value, 0.5F);
    EXPECT_EQ(scaled, 0);
}

TEST_F(FloatTween, ZeroDurationFinishesInTheFirstStep) {
    int completed = 0;
    To(3, 0.0F).OnComplete([&] { ++completed; });
    // Even a step of no time sets the end value and completes the tween.
    manager.Step(0, 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(completed, 1);
}

// Adding to the manager from a callback happens in the middle of its Step. The new tween must wait
// for the next one, so second is still 0 after the first frame and then 0.25 / 0.5 = 0.5.
TEST_F(FloatTween, TweensMadeInACallbackStartInTheNextStep) {
    float second = 0;
    To(1, 0.25F).OnComplete([&] {
        manager.Add(Tweener::To<float>([&] { return second; }, [&](float v) { second = v; }, 1, 0.5F))
            .SetEase(TweenEase::Linear);
    });
    Frames(1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(second, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(second, 0.5F);
}

TEST_F(FloatTween, ACallbackHoldingItsOwnTweenDoesNotKeepItAlive) {
    std::weak_ptr<Tweener> weak;
    {
        auto t = Tweener::To<float>([this] { return value; }, [this](float v) { value = v; }, 1, 0.25F);
        // The callback holds a shared_ptr to the tween that owns the callback, which is a cycle.
        // Dropping the manager's pointer alone would not free it; the callback has to be released
        // as well once the tween has finished.
        t->OnComplete([t] { (void)t; });
        // Taken before the move below, which leaves t null.
        weak = t;
        manager.Add(std::move(t));
    }
    Frames(1);
    EXPECT_TRUE(weak.expired());
}

TEST(TweenerPunch, OscillatesAroundTheStartAndEndsExactlyThere) {
    TweenManager manager;
    Vector3 scale{1, 2, 3};
    const Vector3 start = scale;
    int completed = 0;
    manager
        .Add(Tweener::Punch<Vector3>([&] { return scale; }, [&](Vector3 v) { scale = v; }, Vector3{0.1F, 0.2F, 0.3F},
                                     1.0F, 10, 1.0F))
        .SetEase(TweenEase::Linear)
        .OnComplete([&] { ++completed; });
    float highest = 0;
    float lowest = 0;
    // 1/128 is exact in binary, so 128 steps add up to exactly 1 s, with no rounding to shift the
    // end by a step.
    constexpr float dt = 1.0F / 128;
    // Stops after 127 steps, because the last one must land exactly on the start and is checked
    // separately.
    for (int i = 1; i < 128; ++i) {
        manager.Step(dt, dt);
        const float offset = scale.x - start.x;
        highest = std::max(highest, offset);
        lowest = std::min(lowest, offset);
        // The limit shrinks in a straight line with time: after 64 steps the offset may be at most
        // 0.05, half of the punch. The small addend allows for float rounding.
        EXPECT_LE(std::abs(offset), 0.1F * (1.0F - dt * static_cast<float>(i)) + 1e-6F) << "amplitude decays";
        // The punch is twice as strong in y as in x, so half of the y offset must match the x
        // offset.
        EXPECT_NEAR((scale.y - start.y) * 0.5F, offset, 1e-6F) << "along the punch vector";
    }
    EXPECT_GT(highest, 0.08F);
    EXPECT_LT(lowest, -0.08F);
    manager.Step(dt, dt);
    EXPECT_EQ(scale, start);
    EXPECT_EQ(completed, 1);
}

TEST(TweenerPunch, ZeroElasticityStaysOnThePunchSide) {
    // With full elasticity the factor also swings below zero, as the lowest offset in the test
    // above shows. With none it must stay at or above zero for the whole run.
    for (float u = 0.0F; u <= 1.0F; u += 0.01F) EXPECT_GE(Tweener::PunchFactor(u, 10, 0.0F), 0.0F) << u;
    EXPECT_EQ(Tweener::PunchFactor(1.0F, 10, 1.0F), 0.0F);
}

TEST(TweenerValues, WholeNumbersRound) {
    TweenManager manager;
    int64_t n = 1200;
    manager.Add(Tweener::To<int64_t>([&] { return n; }, [&](int64_t v) { n = v; }, 1500, 1.0F))
        .SetEase(TweenEase::Linear);
    manager.Step(0.333F, 0.333F);
    // A third of the way is 1200 + 300 * 0.333 = 1299.9. Rounding gives 1300, where cutting off
    // the fraction would give 1299.
    EXPECT_EQ(n, 1300);
    manager.Step(1, 1);
    EXPECT_EQ(n, 1500);
}

}  // namespace
}  // namespace keel::engine

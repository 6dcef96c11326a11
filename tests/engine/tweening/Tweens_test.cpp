/*
 * Runs the ready-made tweens on scene objects and on plain floats through the real frame loop:
 * each player step also advances the shared manager behind Tweens. A shortcut such as LocalMoveX
 * starts its tween at once and returns a handle for easing, loops, pausing and callbacks. The
 * tests then step fixed frame times and look at the object's transform. They also cover the time
 * scale, destroyed objects and scene loads.
 */
#include "engine/tweening/Tweens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace keel::engine {
namespace {

// The package stepped by the frame loop, frame by frame with fixed frame times.
class TweensInFrames : public ::testing::Test {
protected:
    // Members are built in the order of declaration, so the player exists before the object is
    // created and is destroyed after it. Keep it first.
    Player player;
    SceneObject* object = SceneObject::Create("object");

    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) player.Step(dt);
    }
    Vector3 Position() const { return object->GetNode().LocalPosition(); }
};

TEST_F(TweensInFrames, PunchScaleSwingsAroundTheScaleAndReturnsExactlyToIt) {
    object->GetNode().SetLocalScale({2, 2, 2});
    int completed = 0;
    Tweens::PunchScale(*object, {0.2F, 0.2F, 0.2F}, 0.5F)->OnComplete([&] { ++completed; });
    float low = 2;
    float high = 2;
    // The punch lasts 0.5 s, which is 32 steps of 1/64 s. These 31 stop just short of the end, and
    // the single frame after them must restore the scale exactly and complete.
    for (int i = 0; i < 31; ++i) {
        player.Step(1.0F / 64);
        low = std::min(low, object->GetNode().LocalScale().x);
        high = std::max(high, object->GetNode().LocalScale().x);
    }
    EXPECT_GT(high, 2.05F);
    EXPECT_LT(low, 1.95F);
    EXPECT_EQ(completed, 0);
    Frames(1, 1.0F / 64);
    EXPECT_EQ(object->GetNode().LocalScale(), (Vector3{2, 2, 2}));
    EXPECT_EQ(completed, 1);
}

TEST_F(TweensInFrames, YoyoFloatingPausesAndResumes) {
    auto t = Tweens::LocalMoveY(*object, 10, 1.0F);
    t->SetEase(TweenEase::InOutSine).SetLoops(-1, LoopMode::Yoyo);
    Frames(2, 0.25F);
    // InOutSine is at exactly half way at half time, so 0.5 s of a 1 s move to 10 gives 5.
    EXPECT_NEAR(Position().y, 5, 1e-4);
    Frames(2, 0.25F);  // turned at 1 s, now on the way back
    EXPECT_NEAR(Position().y, 10, 1e-4);
    Frames(2, 0.25F);
    EXPECT_NEAR(Position().y, 5, 1e-4);
    t->Pause();
    // These 1.25 s must not count. The two frames after Play then finish the way back, from 5 to
    // 0.
    Frames(5, 0.25F);
    EXPECT_NEAR(Position().y, 5, 1e-4);
    t->Play();
    Frames(2, 0.25F);
    EXPECT_NEAR(Position().y, 0, 1e-4);
    EXPECT_TRUE(t->IsPlaying());
}

TEST_F(TweensInFrames, KillByTargetStopsThatObjectsTweensOnly) {
    SceneObject* other = SceneObject::Create("other");
    Tweens::LocalMoveX(*object, 10, 1.0F);
    Tweens::LocalMoveZ(*object, 10, 1.0F);
    Tweens::LocalMoveX(*other, 10, 1.0F);
    Frames(1, 0.25F);
    // Neither tween was given a target by hand: the shortcuts register the object they move, so
    // its pointer is enough to find both.
    EXPECT_EQ(Tweens::Kill(object), 2U);
    const Vector3 stopped = Position();
    Frames(2, 0.25F);
    EXPECT_EQ(Position(), stopped);
    EXPECT_GT(other->GetNode().LocalPosition().x, stopped.x);
    EXPECT_EQ(Tweens::Kill(object), 0U);
}

TEST_F(TweensInFrames, ScaledTimeByDefault) {
    Time::SetTimeScale(0);
    auto scaled = Tweens::LocalMoveX(*object, 10, 1.0F);
    float real = 0;
    Tweens::To<float>([&] { return real; }, [&](float v) { real = v; }, 1, 1.0F)
        ->SetEase(TweenEase::Linear)
        .SetIgnoreTimeScale(true);
    Frames(2, 0.25F);
    EXPECT_EQ(Position().x, 0);
    EXPECT_FLOAT_EQ(real, 0.5F);
    Time::SetTimeScale(2);
    Frames(1, 0.25F);
    // At time scale 2 a frame of 0.25 s counts as 0.5 s. OutQuad gives 0.75 there, and 0.75 * 10 =
    // 7.5.
    EXPECT_FLOAT_EQ(Position().x, 7.5F) << "OutQuad at half time";
}

TEST_F(TweensInFrames, ATweenDiesWithItsLinkedObject) {
    int completed = 0;
    auto t = Tweens::LocalScale(*object, {3, 3, 3}, 1.0F);
    t->OnComplete([&] { ++completed; });
    Frames(1, 0.25F);
    Destroy(object);
    Frames(1, 0.25F);  // destroyed at the end of this frame
    Frames(4, 0.25F);
    // The handle held in t keeps the tween readable after the manager has dropped it. Losing the
    // linked object acts like a plain kill, without the completion.
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(Tweens::Manager().ActiveCount(), 0U);
}

TEST_F(TweensInFrames, TweensKeepRunningAcrossSceneLoads) {
    auto& scenes = SceneManager::Current();
    scenes.AddScene("a", [] {});
    float v = 0;
    int completed = 0;
    Tweens::To<float>([&] { return v; }, [&](float x) { v = x; }, 4, 1.0F)->OnComplete([&] { ++completed; });
    Frames(1, 0.25F);
    // The load falls in the middle of the tween. The time before and after it, 0.25 + 0.75 s, must
    // still add up to the full duration.
    scenes.LoadScene(0);
    Frames(3, 0.25F);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweensInFrames, IntervalIsATimerThatKillingCancels) {
    int fired = 0;
    int owner = 0;
    Tweens::Interval(0.5F)->SetTarget(&owner).OnComplete([&] { ++fired; });
    Tweens::Interval(0.5F)->OnComplete([&] { ++fired; });
    Frames(1, 0.25F);
    // Half way through, this stops the timer that carries the owner as its target. The one without
    // a target goes on and fires at 0.5 s.
    Tweens::Kill(&owner);
    Frames(1, 0.25F);
    EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace keel::engine

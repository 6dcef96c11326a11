/*
 * Drives tweens through the engine's frame loop and checks when they step, loop, complete and
 * leave the list. A tween is made through TweenEx or TweenState::Create and registers itself with
 * the Tween singleton; each player step then advances its time, runs its lerp and fires its
 * callbacks. The tests read the effect from the target, from recorded progress values or from the
 * singleton's list. Frame times are chosen so that the expected progress can be worked out by
 * hand. Order matters within a frame, and several tests pin it down: start, lerp, then completion.
 */
#include "shell/tween/Tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "shell/tween/TweenEx.h"
#include "shell/tween/TweenState.h"
#include "support/LogCapture.h"

namespace keel::MyTween {
namespace {

using engine::Player;
using engine::SceneObject;
using engine::Vector3;

// Frames are driven one by one with fixed frame times; each tween records what it saw.
class TweenEngine : public ::testing::Test {
protected:
    // Declared before target, so the player is already constructed when the scene object is
    // created.
    Player player;
    SceneObject* target = SceneObject::Create("target");

    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) player.Step(dt);
    }
    float X() const { return target->GetNode().LocalPosition().x; }
    // A float tween whose lerp counts its calls and records the progress it applied.
    std::shared_ptr<TweenState> Counting(float tweenTime, std::vector<float>* progress, bool ignoreTimeScale = false) {
        // Creating the state is enough to have it stepped from the next frame on; the returned
        // pointer serves to add callbacks.
        auto s = TweenState::Create(0.0F, 1.0F, tweenTime, engine::Time::RealtimeSinceStartup(), ignoreTimeScale);
        // Time has been advanced by the time the lerp runs, so the first value recorded is one
        // frame's share and not 0. The vector is held by raw pointer and has to outlive the
        // stepping.
        s->SetLerp([progress](TweenState& st) { progress->push_back(st.CurTime / st.TweenTime); });
        return s;
    }
};

TEST_F(TweenEngine, OneCycleEndsOnTheFirstFrameReachingItsDurationAndIsNotSteppedAgain) {
    struct Case {
        float dt;
        int frames;
        float lastX;  // the final step applies the curve at a progress of 1 or a little above
    };
    // Progress is not clamped on the last step: four frames of 0.3 s make 1.2 and x = 12, and one
    // frame of 1.5 s makes x = 15. Four frames of 0.25 s hit the end exactly.
    for (const Case c : {Case{0.25F, 4, 10.0F}, Case{0.3F, 4, 12.0F}, Case{1.5F, 1, 15.0F}}) {
        // Puts the object back to the origin, as the previous case left it at its end position.
        target->GetNode().SetLocalPosition({});
        int completions = 0;
        int lerpsAtCompletion = 0;
        int lerps = 0;
        auto s = TweenEx::DoLocalMoveX(*target, 10, 1.0F, false);
        // Takes the original lerp before SetLerp replaces it, so the wrapper can count and still
        // move the object. It is captured by value because it is called in later frames.
        auto move = s->LerpFunc;
        s->SetLerp([&, move](TweenState& st) {
             ++lerps;
             move(st);
         }).OnComplete([&] {
            // Stores the number of steps seen at completion, which shows that the last lerp ran
            // before the callback.
            ++completions;
            lerpsAtCompletion = lerps;
        });
        Frames(c.frames - 1, c.dt);
        EXPECT_EQ(completions, 0) << c.dt;
        Frames(1, c.dt);
        EXPECT_EQ(completions, 1) << c.dt;
        EXPECT_EQ(lerpsAtCompletion, c.frames) << "completion in the frame of the last step";
        EXPECT_FLOAT_EQ(X(), c.lastX) << c.dt;
        // More frames after the end would raise the count if the state were still in the list.
        Frames(3, c.dt);
        EXPECT_EQ(lerps, c.frames) << "not stepped after retirement";
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(Tween::Instance().tweenStates.empty());
    }
}

// A cycle of 1 s takes two frames of 0.5 s, so the positions come in pairs: 5, 10 forward, 5, 0
// back, 5, 10 forward. The last two frames find the tween retired at 10. The start callback runs
// for each cycle, the completion callback once.
TEST_F(TweenEngine, PingPongThreeTimesRunsForwardBackForward) {
    int starts = 0;
    int completions = 0;
    TweenEx::DoLocalMoveX(*target, 10, 1.0F, false)
        ->SetLoop(3, LoopType::PingPong)
        .OnStart([&] { ++starts; })
        .OnComplete([&] { ++completions; });
    std::vector<float> xs;
    for (int i = 0; i < 8; ++i) {
        Frames(1, 0.5F);
        xs.push_back(X());
    }
    EXPECT_EQ(xs, (std::vector<float>{5, 10, 5, 0, 5, 10, 10, 10}));
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenEngine, OnceLoopsRestartFromTheStartValue) {
    auto s = TweenEx::DoLocalMoveX(*target, 10, 1.0F, false);
    s->SetLoop(2, LoopType::Once);
    std::vector<float> xs;
    for (int i = 0; i < 4; ++i) {
        Frames(1, 0.5F);
        xs.push_back(X());
    }
    EXPECT_EQ(xs, (std::vector<float>{5, 10, 5, 10}));
    // The counter is lowered between cycles but not after the last one, so it ends at 1. Reaching
    // 0 would mean an endless loop, as the next test shows.
    EXPECT_EQ(s->Loop, 1U);
}

TEST_F(TweenEngine, EndlessLoopRunsUntilRemovedAndRemovingTwiceCompletesOnce) {
    int completions = 0;
    auto s = TweenEx::DoLocalMoveX(*target, 10, 1.0F, false);
    s->SetLoop(0, LoopType::Once).OnComplete([&] { ++completions; });
    // 41 frames of 0.25 s make 10.25 s: ten full cycles and a quarter of the next.
    Frames(41, 0.25F);
    EXPECT_EQ(completions, 0);
    EXPECT_FLOAT_EQ(X(), 2.5F) << "eleventh cycle, a quarter in";
    EXPECT_EQ(s->Loop, 0U);
    // Removal takes effect during the next frame. Both calls come before it, so the second finds
    // the state still listed and must not cause a second completion.
    Tween::Instance().RemoveTweenState(*s);
    Tween::Instance().RemoveTweenState(*s);
    Frames(1, 0.25F);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(X(), 5.0F) << "still stepped in the frame of its removal";
    Frames(2, 0.25F);
    EXPECT_FLOAT_EQ(X(), 5.0F);
    Tween::Instance().RemoveTweenState(*s);
    Frames(1, 0.25F);
    EXPECT_EQ(completions, 1) << "a retired state is not in the list";
}

TEST_F(TweenEngine, IgnoringTheTimeScaleKeepsRealTimePace) {
    // With a scale of 0 scaled time stands still, which separates the two tweens completely.
    engine::Time::SetTimeScale(0);
    std::vector<float> real;
    std::vector<float> scaled;
    int scaledStarts = 0;
    int completions = 0;
    Counting(1.0F, &real, true)->OnComplete([&] { ++completions; });
    Counting(1.0F, &scaled)->OnStart([&] { ++scaledStarts; });
    Frames(4, 0.25F);
    EXPECT_EQ(real, (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(scaled, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(scaledStarts, 4) << "CurTime stays 0, so every step is a cycle's first";
    engine::Time::SetTimeScale(2);
    // The frame counts double, 0.25 s * 2 = 0.5 s. The start callback runs once more because
    // CurTime was still 0 when this step began, even though the lerp already sees 0.5.
    Frames(1, 0.25F);
    EXPECT_EQ(scaled.back(), 0.5F);
    EXPECT_EQ(scaledStarts, 5);
}

TEST_F(TweenEngine, ADestroyedTargetLeavesTheTweenRunningHarmlessly) {
    int completions = 0;
    TweenEx::DoLocalScale(*target, {2, 2, 2}, 1.0F, false)->OnComplete([&] { ++completions; });
    Frames(1, 0.25F);
    // One frame has passed and two more follow, 0.75 s in all, so the tween is still listed with
    // its target gone. The fourth frame reaches 1 s and completes it. From here on the test looks
    // at the list and the callback, not at the target.
    engine::Destroy(target);
    Frames(2, 0.25F);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Tween::Instance().tweenStates.size(), 1U);
    Frames(1, 0.25F);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenEngine, MoveYKeepsTheXAndZOfTheCall) {
    target->GetNode().SetLocalPosition({3, 0, 7});
    TweenEx::DoLocalMoveY(*target, 4, 1.0F, false);
    Frames(1, 0.25F);
    // x and z are overwritten from outside, and the next step puts back the 3 and 7 read at the
    // call. y is computed from its own start: 0 to 4 at half time is 2.
    target->GetNode().SetLocalPosition({100, 1, 100});
    Frames(1, 0.25F);
    EXPECT_EQ(target->GetNode().LocalPosition(), (Vector3{3, 2, 7}));
}

TEST_F(TweenEngine, MoveCapturesItsDurationWhileScaleReadsTheState) {
    auto move = TweenEx::DoLocalMove(*target, {8, 0, 0}, 1.0F, false);
    auto scale = TweenEx::DoLocalScale(*target, {3, 3, 3}, 1.0F, false);
    // Changed after creation to show where each lerp takes its duration from. After 0.5 s the move
    // is at 8 * 0.5 = 4, while the scale is at 1 + 2 * 0.25 = 1.5.
    move->TweenTime = 2.0F;
    scale->TweenTime = 2.0F;
    Frames(1, 0.5F);
    EXPECT_FLOAT_EQ(X(), 4.0F) << "progress 0.5 of the captured 1 s";
    EXPECT_FLOAT_EQ(target->GetNode().LocalScale().x, 1.5F) << "progress 0.25 of 2 s";
}

TEST_F(TweenEngine, RotationsEaseTheQuaternionComponentsWithoutNormalising) {
    target->GetNode().SetLocalEulerAngles({30, 40, 0});
    const engine::Quaternion from = target->GetNode().LocalRotation();
    TweenEx::DoLocalRotateZ(*target, 90, 1.0F, false);
    // The expected end is built from the angles read back from the quaternion, not from 30 and 40,
    // so that rounding matches and the comparison at half time can be exact.
    const engine::Quaternion to = engine::Quaternion::Euler(from.EulerAngles().x, from.EulerAngles().y, 90);
    Frames(1, 0.5F);
    const engine::Quaternion half = target->GetNode().LocalRotation();
    EXPECT_EQ(half, EasyUtil::TweenSmooth(from, to, 0.5F, Ease::EaseType::Liner));
    // The squared length. Halfway along the straight line between two unit quaternions it drops
    // below 1; for this quarter turn it is about 0.85.
    const float norm = half.x * half.x + half.y * half.y + half.z * half.z + half.w * half.w;
    EXPECT_LT(norm, 0.99F);
    Frames(1, 0.5F);
    EXPECT_NEAR(target->GetNode().LocalEulerAngles().z, 90, 1e-3);
}

TEST_F(TweenEngine, ZeroDurationEndsInTheFirstStepAtTheEndValue) {
    int completions = 0;
    // SineIn at progress 1 would give twice the distance, 12, so ending at 6 shows that the end
    // value is set without the curve. With no time passing either, dividing time by duration would
    // be 0 / 0.
    TweenEx::DoLocalMoveX(*target, 6, 0.0F, false)->SetEaseType(Ease::EaseType::SineIn).OnComplete([&] {
        ++completions;
    });
    engine::Time::SetTimeScale(0);
    Frames(1, 0.25F);
    EXPECT_EQ(X(), 6.0F);
    EXPECT_EQ(completions, 1);
    engine::Time::SetTimeScale(1);
}

TEST_F(TweenEngine, CallbacksThatCreateOrStopTweens) {
    std::vector<std::string> events;
    std::vector<float> late;
    // Made before the other tween, so b has already been stepped when a completes and stops it.
    // That is why late holds one value at the end.
    std::shared_ptr<TweenState> b = Counting(10.0F, &late);
    b->OnComplete([&] { events.emplace_back("b complete"); });
    // Lasts exactly one frame, so its start and completion callbacks both run in the first pass,
    // one adding to the list and the other removing from it while it is being stepped.
    auto a = TweenState::Create(0.0F, 1.0F, 0.25F, 0, false);
    a->SetLerp([](TweenState&) {}).OnComplete([&] {
        events.emplace_back("a complete");
        Tween::Instance().RemoveTweenState(*b);
        Tween::Instance().RemoveTweenState(*b);
    });
    std::vector<float> created;
    a->OnStart([&] { Counting(1.0F, &created); });
    Frames(1, 0.25F);
    EXPECT_EQ(events, (std::vector<std::string>{"a complete", "b complete"})) << "stopped in the same pass, once";
    EXPECT_TRUE(created.empty()) << "a tween made during the step waits for the next frame";
    Frames(1, 0.25F);
    EXPECT_EQ(created, (std::vector<float>{0.25F}));
    EXPECT_EQ(late.size(), 1U);
    // The tween made in the start callback is the one left.
    EXPECT_EQ(Tween::Instance().tweenStates.size(), 1U);
}

TEST_F(TweenEngine, AMissingLerpBreaksOffTheFrameUntilItIsSet) {
    test::LogCapture log;
    std::vector<float> second;
    // Created first and left without a lerp, so it is reached before the counting tween and its
    // failure ends the pass. One error is logged for each such frame.
    auto broken = TweenState::Create(0.0F, 1.0F, 1.0F, 0, false);
    Counting(1.0F, &second);
    Frames(2, 0.25F);
    EXPECT_TRUE(second.empty()) << "later tweens are not stepped";
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 2U);
    broken->SetLerp([](TweenState&) {});
    Frames(1, 0.25F);
    // The first recorded progress is 0.25, so the two frames that broke off did not advance the
    // second tween's time.
    EXPECT_EQ(second, (std::vector<float>{0.25F}));
}

TEST_F(TweenEngine, TheSingletonIsOneSceneObjectThatASceneChangeEnds) {
    auto& scenes = engine::SceneManager::Current();
    scenes.AddScene("a", [] {});
    scenes.AddScene("b", [] {});
    Tween& first = Tween::Instance();
    EXPECT_EQ(&Tween::Instance(), &first);
    EXPECT_EQ(first.GetSceneObject().Name(), "Tween");
    int completions = 0;
    auto s = TweenEx::DoLocalMoveX(*target, 10, 1.0F, false);
    s->OnComplete([&] { ++completions; });
    // Loads the second scene, b. The tween belongs to a singleton living in the old scene and goes
    // with it.
    scenes.LoadScene(1);
    // Two seconds, twice the duration, so a surviving tween would have completed.
    Frames(8, 0.25F);
    EXPECT_EQ(completions, 0) << "ended without callbacks";
    // A new object is needed because target belonged to the scene that was left.
    auto* fresh = SceneObject::Create("fresh");
    TweenEx::DoLocalMoveX(*fresh, 10, 1.0F, false);
    Frames(2, 0.25F);
    EXPECT_FLOAT_EQ(fresh->GetNode().LocalPosition().x, 5.0F) << "a new singleton steps new tweens";
    // Just the new tween is listed; nothing was carried over from the first singleton.
    EXPECT_EQ(Tween::Instance().tweenStates.size(), 1U);
}

// Stand-ins with the accessors the UI entry points use.
struct Group : engine::Component {
    // The value is a public field, so the test can read and change it without the accessors that
    // the tween uses.
    float alpha = 1;
    float Alpha() const { return alpha; }
    void SetAlpha(float a) { alpha = a; }
};
struct Rect : engine::Component {
    Vector3 position;
    Vector3 AnchoredPosition3D() const { return position; }
    void SetAnchoredPosition3D(Vector3 p) { position = p; }
};
struct Picture : engine::Component {
    float fill = 0;
    engine::Color color{0.2F, 0.4F, 0.6F, 1};
    float FillAmount() const { return fill; }
    void SetFillAmount(float f) { fill = f; }
    engine::Color GetColor() const { return color; }
    void SetColor(engine::Color c) { color = c; }
};

TEST_F(TweenEngine, UiEntryPointsAnimateTheirProperties) {
    auto* group = target->AddComponent<Group>();
    auto* rect = target->AddComponent<Rect>();
    auto* picture = target->AddComponent<Picture>();
    TweenEx::DoAlpha(*group, 0, 1.0F, false);
    auto r = TweenEx::DoAnchorPostion3DMove(*rect, {4, 8, 0}, 1.0F, false);
    // Lengthened after creation, yet the position is at half way after 0.5 s, because the lerp
    // kept the 1 s of the call.
    r->TweenTime = 4.0F;
    TweenEx::DoFillAmount(*picture, 1, 1.0F, true);
    TweenEx::DoAphach(*picture, 0, 1.0F, false);
    Frames(1, 0.5F);
    EXPECT_FLOAT_EQ(group->alpha, 0.5F);
    EXPECT_EQ(rect->position, (Vector3{2, 4, 0})) << "captured duration";
    EXPECT_FLOAT_EQ(picture->fill, 0.5F);
    EXPECT_FLOAT_EQ(picture->color.a, 0.5F);
    // Changes another channel between two frames. The tween writes the whole colour, so red would
    // fall back to 0.2 if the lerp used the colour from the call.
    picture->color.r = 0.9F;
    Frames(1, 0.25F);
    EXPECT_EQ(picture->color.r, 0.9F) << "red, green and blue are read again and kept";
    EXPECT_FLOAT_EQ(picture->color.a, 0.25F);
}

TEST_F(TweenEngine, ImageEntryPointsDriveTheEngineImage) {
    auto* image = target->AddComponent<engine::Image>();
    // Both start values are set explicitly, since the tweens begin from what the image holds: fill
    // goes from 0 to 1 and alpha from 1 to 0, and they meet at 0.5 halfway.
    image->SetFillAmount(0);
    image->SetColor({0.2F, 0.4F, 0.6F, 1});
    TweenEx::DoFillAmount(*image, 1, 1.0F, false);
    TweenEx::DoAphach(*image, 0, 1.0F, false);
    Frames(1, 0.5F);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.5F);
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.5F);
    EXPECT_FLOAT_EQ(image->GetColor().r, 0.2F);
    Frames(1, 0.5F);
    EXPECT_FLOAT_EQ(image->FillAmount(), 1.0F);
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.0F);
}

}  // namespace
}  // namespace keel::MyTween

/*
 * Steps a sprite animator through simulated time and checks which frame it shows and when its
 * callbacks fire. The fixture puts one animator under the canvas; a test gives it a clip whose
 * sprites are named after their index, and Play advances the player and writes down what each step
 * showed. Mark and Play share the flag fired, so a result such as "f0 f1! " ties a callback to its
 * step. Later tests build their own objects for the cases of no canvas, late activation, sprites
 * from a folder, and FadeShow.
 */
#include "shell/ui/SrcAnimator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/AssetFixtures.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/UiFixture.h"
#include "shell/ui/FadeShow.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

using namespace engine;

// Compared with whole log lines, so it must match the animator's warning to the letter.
constexpr const char* kNoFramesWarning = "frame img length is 0,so this event is happened now";

// Frames of 1/8 s, so 8 frames a second change the sprite in every frame.
class SrcAnimatorTest : public UiFixture {
protected:
    SrcAnimatorTest() {
        SceneObject* object = SceneObject::Create("anim", canvas);
        object->AddComponent<UIRect>();
        anim = object->AddComponent<SrcAnimator>();
    }

    // The names f0, f1 and so on carry the frame index, which is how Shown can tell the frame from
    // the sprite alone.
    static SrcAnimator::Sprites Clip(int frames) {
        SrcAnimator::Sprites sprites;
        for (int i = 0; i < frames; ++i)
            sprites.push_back(std::make_shared<Sprite>("f" + std::to_string(i), nullptr, Rect{0, 0, 8, 8}, Vector2{}));
        return sprites;
    }
    std::string Shown() const {
        const auto& sprite = anim->image->GetSprite();
        return sprite ? sprite->Name() : "-";
    }
    // The sprite shown after each of the frames, and "!" after it when a callback fired in it.
    std::string Play(int frames) {
        std::string seen;
        for (int i = 0; i < frames; ++i) {
            // Cleared before each step, so that a callback fired while it was being registered, or
            // in an earlier step, does not mark this one.
            fired = false;
            player.Step(kStep);
            seen += Shown() + (fired ? "! " : " ");
        }
        return seen;
    }
    // The callback keeps the raw pointer, so the counter must outlive every step in which it can
    // still fire. Without a counter only the flag is set.
    std::function<void()> Mark(int* count = nullptr) {
        return [this, count] {
            fired = true;
            if (count != nullptr) ++*count;
        };
    }

    static constexpr float kStep = 0.125F;
    SrcAnimator* anim = nullptr;
    bool fired = false;
};

TEST_F(SrcAnimatorTest, AUiObjectGetsAnImageAndShowsFrameZeroAtOnce) {
    ASSERT_TRUE(anim->image);
    EXPECT_FALSE(anim->render);
    anim->SetClips(Clip(3), 8, true);
    EXPECT_EQ(Shown(), "f0");
    // The first step shows frame 0 again rather than moving on to frame 1; the fourth step wraps
    // round.
    EXPECT_EQ(Play(5), "f0 f1 f2 f0 f1 ");
}

TEST_F(SrcAnimatorTest, ANonLoopingClipStaysOnItsLastFrameAndFiresAKeptCallbackEveryStep) {
    anim->SetClips(Clip(3), 8, false);
    int count = 0;
    anim->OnComplete(Mark(&count), false);
    // The last frame is reached in step 3 and counts as complete again in steps 4 and 5, which
    // gives three calls.
    EXPECT_EQ(Play(5), "f0 f1 f2! f2! f2! ");
    EXPECT_EQ(count, 3);
}

TEST_F(SrcAnimatorTest, SpeedZeroPlaysTheWholeClipInOneSecond) {
    anim->SetClips(Clip(8), 0, true);
    // Eight frames spread over one second make 1/8 s a frame, the same as kStep, so step 9 is the
    // first of the second loop.
    EXPECT_FLOAT_EQ(anim->speedTime, 0.125F);
    EXPECT_EQ(Play(9), "f0 f1 f2 f3 f4 f5 f6 f7 f0 ");
}

TEST_F(SrcAnimatorTest, ACallbackWithEndDelFiresOnceAndWithoutItEveryLoop) {
    anim->SetClips(Clip(2), 8, true);
    int once = 0;
    int every = 0;
    anim->OnEvent(0, Mark(&once), true);
    anim->OnEvent(1, Mark(&every), false);
    // Six steps are three loops of two frames: the callback on frame 0 goes after its first call,
    // the one on frame 1 is called in each loop.
    Play(6);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(every, 3);
}

TEST_F(SrcAnimatorTest, ASecondCallbackOnTheSameFrameFiresTheFirstAtOnce) {
    anim->SetClips(Clip(4), 8, true);
    std::vector<std::string> calls;
    anim->OnEvent(
        2, [&] { calls.emplace_back("first"); }, false);
    anim->OnEvent(
        2, [&] { calls.emplace_back("second"); }, true);
    // A frame holds one waiting callback, so registering the second pushes the first out by
    // calling it, before any step has run.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    // Two loops pass frame 2 twice, yet each callback appears once: the first is no longer
    // registered and the second was to be removed after its call.
    Play(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(SrcAnimatorTest, OnHalfRegistersOnTheMiddleFrameOfThreeAndFiresAtOnceOnTwo) {
    test::LogCapture log;
    anim->SetClips(Clip(3), 8, true);
    anim->OnHalf(Mark(), true);
    EXPECT_FALSE(fired);
    EXPECT_EQ(Play(3), "f0 f1! f2 ");

    anim->SetClips(Clip(2), 8, true);
    anim->OnHalf(Mark(), true);
    EXPECT_TRUE(fired);
    // A single warning in the whole test shows that the three-frame clip registered its callback
    // normally and only the two-frame clip took the immediate path.
    EXPECT_EQ(log->Lines(LogLevel::Warning), (std::vector<std::string>{kNoFramesWarning}));
}

TEST_F(SrcAnimatorTest, WithoutFramesCallbacksFireAtOnceAndNothingSteps) {
    test::LogCapture log;
    int count = 0;
    // No clip has been set yet, so this call and the next run their callbacks immediately, each
    // with a warning. They are the two that count reaches in the end.
    anim->OnEvent(3, Mark(&count), true);
    anim->OnComplete(Mark(&count), true);
    anim->SetClips(Clip(3), 8, true);
    anim->OnEvent(1, Mark(&count), false);
    // The callback waiting on frame 1 is discarded together with its clip, which is why count
    // stays at 2 through the steps below.
    anim->SetClips(SrcAnimator::Sprites{}, 8, true);
    EXPECT_FALSE(anim->clips);
    EXPECT_TRUE(anim->keyFramePool.empty()) << "dropped without firing";
    Play(3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(log->Lines(LogLevel::Warning).size(), 2U);
}

TEST_F(SrcAnimatorTest, ANewClipComesAsSoonAsTheFrameTimeHasPassedSinceTheLastChange) {
    anim->SetClips(Clip(3), 4, true);       // a frame every 2 steps
    EXPECT_EQ(Play(5), "f0 f0 f0 f1 f1 ");  // changes at 0.25 s and 0.5 s
    anim->SetClips(Clip(3), 4, true);       // at 0.625 s
    EXPECT_EQ(Shown(), "f0");
    // Had the new clip restarted the clock at 0.625 s, frame 0 would have come at 0.875 s and
    // frame 1 only at 1.125 s, and this would read "f0 f0 f0 ".
    EXPECT_EQ(Play(3), "f0 f0 f1 ") << "lastTime kept: frame 0 again at 0.75 s, then 1 at 1 s";
}

TEST_F(SrcAnimatorTest, AnInvisibleSpriteRendererStepsOnlyWhileCallbacksWait) {
    // Created without the canvas as parent, so the animator works through a SpriteRenderer instead
    // of an image.
    SrcAnimator* world = SceneObject::Create("world")->AddComponent<SrcAnimator>();
    ASSERT_TRUE(world->render);
    EXPECT_FALSE(world->visible);
    world->SetClips(Clip(3), 8, true);
    player.Step(kStep);
    player.Step(kStep);
    EXPECT_EQ(world->curFrame, 0) << "no camera sees it, nothing waits";
    int count = 0;
    world->OnEvent(
        1, [&count] { ++count; }, true);
    // The waiting callback lets the clip run: frame 0, then frame 1, where it fires and is
    // removed. The third step no longer advances, so f1 is still shown at the end.
    for (int i = 0; i < 3; ++i) player.Step(kStep);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(world->render->GetSprite()->Name(), "f1");
}

TEST_F(SrcAnimatorTest, AnObjectActivatedLaterSetsItsAnimatorUp) {
    SceneObject* hidden = SceneObject::Create("hidden", canvas);
    hidden->AddComponent<UIRect>();
    hidden->SetActive(false);
    auto* late = hidden->AddComponent<SrcAnimator>();
    EXPECT_FALSE(late->inited);
    hidden->SetActive(true);
    EXPECT_TRUE(late->inited);
    EXPECT_TRUE(late->image);
}

TEST_F(SrcAnimatorTest, APathSetBeforeSetUpPlaysItsResourceSpritesInHalfASecond) {
    test::TempDir dir;
    const std::filesystem::path folder = dir / "Resources" / "fx" / "spark";
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        const auto png = test::PngHeader(4, 4);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    Resources::SetFolder(dir / "Resources");
    SceneObject* object = SceneObject::Create("spark", canvas);
    // Inactive before the animator is added, so that the path is already there when activation
    // sets the animator up.
    object->SetActive(false);
    object->AddComponent<UIRect>();
    auto* spark = object->AddComponent<SrcAnimator>();
    spark->SetPath("fx/spark");
    object->SetActive(true);
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and would
    // keep the folder set for the tests after it. The sprites were loaded during activation.
    Resources::SetFolder({});
    ASSERT_TRUE(spark->clips);
    EXPECT_EQ(spark->clipsCount, 4);
    // Four sprites in half a second make 0.125 s each.
    EXPECT_FLOAT_EQ(spark->speedTime, 0.125F);
    EXPECT_TRUE(spark->loop);
    EXPECT_EQ(spark->image->GetSprite()->Name(), "a");
}

TEST_F(SrcAnimatorTest, FadeShowJumpsOnScreenAtTheEndOfEveryLoop) {
    auto* fade = SceneObject::Create("twinkle", canvas)->AddComponent<FadeShow>();
    ASSERT_TRUE(fade->anima);
    fade->SetClips(Clip(2));
    EXPECT_GE(fade->anima->speedTime, 1.0F / 19);
    EXPECT_LE(fade->anima->speedTime, 1.0F / 3);
    std::vector<Vector3> places;
    // 200 steps of 0.05 s are 10 s. Even at the slowest rate, 1/3 s a frame, a loop of two frames
    // takes about 0.7 s, which leaves room for far more than the five jumps needed.
    for (int i = 0; i < 200; ++i) {
        player.Step(0.05F);
        const Vector3 at = fade->GetNode().LocalPosition();
        // Only a change of place is stored, so the size of the list counts jumps and not steps.
        if (places.empty() || at.x != places.back().x || at.y != places.back().y) places.push_back(at);
    }
    EXPECT_GT(places.size(), 5U);
    for (const Vector3& at : places) {
        EXPECT_LE(std::abs(at.x), 540);
        EXPECT_LE(std::abs(at.y), 960);
        EXPECT_EQ(at.z, 0);
    }
}

}  // namespace
}  // namespace keel

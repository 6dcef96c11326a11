#include "shell/core/TweenHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/sdk/AnimationStatePlayer.h"
#include "engine/sdk/PortraitPlayer.h"
#include "engine/tweening/Tweens.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiFixture.h"
#include "support/LogCapture.h"
#include "support/VectorNear.h"

namespace keel {
namespace {

using namespace engine;
using keel::test::ExpectNear;
using UtilsExtend::animationStepper;

class TweenHelpersTest : public UiFixture {
protected:
    void Frames(int n, float dt = 0.1F) {
        for (int i = 0; i < n; ++i) player.Step(dt);
    }
    TextLabel* Label(std::string text) {
        auto* label = SceneObject::Create("label", canvas)->AddComponent<TextLabel>();
        label->SetText(std::move(text));
        return label;
    }
    // Every text the label shows, one entry per frame in which it changed.
    std::vector<std::string> Watch(TextLabel& label, int frames) {
        std::vector<std::string> shown{label.Text()};
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            if (label.Text() != shown.back()) shown.push_back(label.Text());
        }
        return shown;
    }
};

// ---- curves ----

struct ParabolaCase {
    float t;
    Vector3 expected;
};

class ParabolaTest : public ::testing::TestWithParam<ParabolaCase> {};

TEST_P(ParabolaTest, RisesBy4HeightTTimesOneMinusTOverTheClampedLine) {
    ExpectNear(UtilsExtend::Parabola(Vector3{0, 0, 0}, Vector3{10, 0, 0}, 5, GetParam().t), GetParam().expected);
    const Vector2 flat = UtilsExtend::Parabola(Vector2{0, 0}, Vector2{10, 0}, 5, GetParam().t);
    EXPECT_NEAR(flat.x, GetParam().expected.x, 1e-4);
    EXPECT_NEAR(flat.y, GetParam().expected.y, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Points, ParabolaTest,
                         ::testing::Values(ParabolaCase{0, {0, 0, 0}}, ParabolaCase{0.5F, {5, 5, 0}},
                                           ParabolaCase{1, {10, 0, 0}}, ParabolaCase{2, {10, -40, 0}},
                                           ParabolaCase{-1, {0, -40, 0}}));

TEST(CurveTest, TheBezierPointIsQuadraticInItsThreeControlPoints) {
    const Vector3 a{1, 2, 3}, b{-4, 8, 0}, c{10, -2, 6};
    ExpectNear(UtilsExtend::CalculateCubicBezierPoint(0.5F, a, b, c), a * 0.25F + b * 0.5F + c * 0.25F);
    ExpectNear(UtilsExtend::CalculateCubicBezierPoint(0, a, b, c), a);
    ExpectNear(UtilsExtend::CalculateCubicBezierPoint(1, a, b, c), c);
}

TEST(CurveTest, DrawCurveGivesCountPointsEndingAtTheEndAndNoneBelowOne) {
    Random::InitState(7);
    const Vector3 s{1, 1, 0}, e{5, 3, 2};
    const auto points = UtilsExtend::DrawCurve(s, e, 4);
    ASSERT_EQ(points.size(), 4U);
    ExpectNear(points.back(), e);
    EXPECT_NE(points.front().x, s.x);
    EXPECT_TRUE(UtilsExtend::DrawCurve(s, e, 0).empty());
    EXPECT_TRUE(UtilsExtend::DrawCurve(s, e, -3).empty());
    // The control point's x is the sum of the points' x whatever r is: at t = 1/2 x is 1 + 6/2 + 5/4.
    const auto two = UtilsExtend::DrawCurve(s, e, 2);
    EXPECT_NEAR(two[0].x, 0.25F * 1 + 0.5F * 6 + 0.25F * 5, 1e-4);
}

// ---- tweens ----

TEST_F(TweenHelpersTest, NumToCountsADigitGroupedLabelUpToItsEnd) {
    TextLabel* label = Label("1,200");
    UtilsExtend::NumTo(*label, int64_t{1500}, 1);
    const auto shown = Watch(*label, 12);
    EXPECT_EQ(shown.front(), "1,200");
    EXPECT_EQ(shown.back(), "1,500");
    EXPECT_GT(shown.size(), 3U);
    for (const auto& text : shown) EXPECT_EQ(text.find(','), 1U) << text;
}

TEST_F(TweenHelpersTest, NumToCountsFromZeroWhenTheLabelIsNoNumber) {
    TextLabel* label = Label("abc");
    UtilsExtend::NumTo(*label, int64_t{40}, 0.5F);
    Frames(1);
    EXPECT_LT(std::stoll(label->Text()), 40);
    Frames(6);
    EXPECT_EQ(label->Text(), "40");
}

TEST_F(TweenHelpersTest, DecimalNumToDoesNothingAtItsEndAndRefusesText) {
    TextLabel* same = Label("2.5");
    UtilsExtend::NumTo(*same, 2.5F, 1);
    EXPECT_EQ(Tweens::Kill(same), 0U);
    TextLabel* counting = Label("1.5");
    UtilsExtend::NumTo(*counting, 3.25, 0.5F);
    Frames(6);
    EXPECT_EQ(counting->Text(), "3.25");
    TextLabel* words = Label("abc");
    EXPECT_THROW(UtilsExtend::NumTo(*words, 1.0F, 1), std::invalid_argument);
    EXPECT_EQ(words->Text(), "abc");
}

TEST_F(TweenHelpersTest, ScrollToYZeroEndsAtTheTopAndScrollToXAtItsValue) {
    Image* frame = Box("list", canvas, {0, 0, 400, 1000});
    SceneObject& list = frame->GetSceneObject();
    auto* scroll = list.AddComponent<ScrollView>();
    auto* viewport = SceneObject::Create("Viewport", &list)->AddComponent<UIRect>();
    viewport->SetAnchorMin({0, 0});
    viewport->SetAnchorMax({1, 1});
    viewport->SetSizeDelta({0, 0});
    auto* content = SceneObject::Create("Content", &viewport->GetSceneObject())->AddComponent<UIRect>();
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetPivot({0, 1});
    content->SetSizeDelta({1200, 3000});
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    scroll->SetInertia(false);
    scroll->SetVerticalNormalizedPosition(0);
    UtilsExtend::ScrollToY(*scroll, 0, 0.3F);
    UtilsExtend::ScrollToX(*scroll, 0.75F, 0.3F);
    Frames(5);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 1, 1e-4);
    EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 0.75F, 1e-4);
}

TEST_F(TweenHelpersTest, SizeToFillsAFilledHandleAndOtherwiseSizesTheBar) {
    auto makeBar = [this](Image::Type type) {
        Image* handle = Box("handle", canvas, {0, 0, 20, 200});
        handle->SetType(type);
        auto* bar = SceneObject::Create("bar", canvas)->AddComponent<Scrollbar>();
        bar->SetTargetGraphic(handle);
        bar->SetSize(0.5F);
        return bar;
    };
    Scrollbar* filled = makeBar(Image::Type::Filled);
    Scrollbar* plain = makeBar(Image::Type::Simple);
    UtilsExtend::SizeTo(*filled, 0.25F, 0.2F);
    UtilsExtend::SizeTo(*plain, 0.25F, 0.2F);
    Frames(3);
    EXPECT_FLOAT_EQ(filled->Size(), 1);
    EXPECT_FLOAT_EQ(dynamic_cast<Image*>(filled->TargetGraphic())->FillAmount(), 0.25F);
    EXPECT_FLOAT_EQ(plain->Size(), 0.25F);
    EXPECT_EQ(Tweens::Kill(filled), 0U) << "finished";
    auto* bare = SceneObject::Create("bare", canvas)->AddComponent<Scrollbar>();
    EXPECT_THROW(UtilsExtend::SizeTo(*bare, 1, 1), std::logic_error);
}

TEST_F(TweenHelpersTest, WaitForSecondsEndsAfterItsTimeUnlessItsTargetIsKilled) {
    auto* form = SceneObject::Create("form")->AddComponent<animationStepper>();
    int ended = 0;
    UtilsExtend::WaitForSeconds(*form, 0.5F)->OnComplete([&ended] { ++ended; });
    Frames(4);
    EXPECT_EQ(ended, 0);
    Frames(2);
    EXPECT_EQ(ended, 1);
    UtilsExtend::WaitForSeconds(*form, 0.5F)->OnComplete([&ended] { ++ended; });
    EXPECT_EQ(Tweens::Kill(form), 1U);
    Frames(10);
    EXPECT_EQ(ended, 1);
}

TEST_F(TweenHelpersTest, DoParabolaPassesTheTopAtHalfTimeAndLandsExactly) {
    SceneObject* ball = SceneObject::Create("ball");
    ball->GetNode().SetPosition({0, 0, 0});
    UtilsExtend::DoParabola(ball->GetNode(), {10, 0, 0}, 1);
    Frames(5);
    ExpectNear(ball->GetNode().Position(), Vector3{5, 100, 0});
    Frames(6);
    ExpectNear(ball->GetNode().Position(), Vector3{10, 0, 0});
}

// ---- animation callbacks ----

TEST(AddClipsEventTest, AddsAtTheFractionOfTheLengthUnlessTheClipHasNoEventsOrTheTimeIsTaken) {
    auto clip =
        AnimationClip::FromJsonText("anim_p/hit", R"({"length": 2, "events": [{"time": 0.5, "function": "Start"}]})");
    EXPECT_FALSE(UtilsExtend::AddClipsEvent(*clip, "", 0.5F));
    const auto middle = UtilsExtend::AddClipsEvent(*clip, "Middle", 0.5F);
    ASSERT_TRUE(middle);
    EXPECT_FLOAT_EQ(middle->time, 1);
    ASSERT_EQ(clip->Events().size(), 2U);
    EXPECT_EQ(clip->Events()[1].function, "Middle");
    const auto taken = UtilsExtend::AddClipsEvent(*clip, "Again", 0.25F);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->function, "Again");
    EXPECT_EQ(clip->Events().size(), 2U) << "an event at 0.5 s already: nothing added";

    auto bare = AnimationClip::FromJsonText("anim_p/idle", R"({"length": 1})");
    EXPECT_FALSE(UtilsExtend::AddClipsEvent(*bare, "End", 1));
    EXPECT_TRUE(bare->Events().empty());
}

TEST_F(TweenHelpersTest, OnEndStopsThePlayerThenCallsAndKeepsAnEarlierCallbackWhenGivenNothing) {
    auto* animator = SceneObject::Create("hero")->AddComponent<AnimationStatePlayer>();
    auto attack = std::make_shared<AnimationState>("attack", 0.25F);
    auto idle = std::make_shared<AnimationState>("idle", 10);
    std::vector<std::string> seen;
    attack->End = [&seen] { seen.emplace_back("old"); };
    UtilsExtend::OnEnd(*attack, nullptr, nullptr);
    UtilsExtend::OnEnd(
        *attack, [&] { seen.push_back("end, playing " + std::to_string(animator->PlayingCount())); }, animator);
    animator->Play(idle);
    animator->Play(attack);
    Frames(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"end, playing 0"}));
    EXPECT_FALSE(animator->IsPlaying(*idle));
}

TEST_F(TweenHelpersTest, PlayOnEndCallsBackOnceThePortraitAnimationHasPlayed) {
    auto* portrait = SceneObject::Create("portrait")->AddComponent<PortraitPlayer>();
    portrait->AddAnimation(std::make_shared<PortraitAnimation>(PortraitAnimation{"wave", 0.35F}));
    int ended = 0;
    UtilsExtend::PlayOnEnd(*portrait, "wave", [&ended] { ++ended; });
    Frames(3);
    EXPECT_EQ(ended, 0);
    Frames(1);
    EXPECT_EQ(ended, 1);
    Frames(5);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(UtilsExtend::PlayStagelet().GetSceneObject().Name(), "[AnimationObj]");
    EXPECT_TRUE(UtilsExtend::PlayStagelet().GetSceneObject().SurvivesSceneLoad());
}

TEST_F(TweenHelpersTest, PlayingTheSameLayerAgainEndsTheFirstListenerAtTheNextCheck) {
    auto* portrait = SceneObject::Create("portrait")->AddComponent<PortraitPlayer>();
    auto wave = std::make_shared<PortraitAnimation>(PortraitAnimation{"wave", 5});
    std::vector<std::string> ended;
    UtilsExtend::PlayOnEnd(*portrait, wave, [&ended] { ended.emplace_back("first"); });
    Frames(2);
    UtilsExtend::PlayOnEnd(*portrait, wave, [&ended] { ended.emplace_back("second"); });
    Frames(1);
    EXPECT_EQ(ended, (std::vector<std::string>{"first"}));
}

TEST_F(TweenHelpersTest, AnUnknownPortraitAnimationFailsTheListenerAndNeverCallsBack) {
    test::LogCapture log;
    auto* portrait = SceneObject::Create("portrait")->AddComponent<PortraitPlayer>();
    int ended = 0;
    UtilsExtend::PlayOnEnd(*portrait, "missing", [&ended] { ++ended; });
    Frames(3);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1U);
}

TEST_F(TweenHelpersTest, TheHostIsMadeAgainAfterItWasDestroyed) {
    animationStepper* first = &UtilsExtend::PlayStagelet();
    EXPECT_EQ(&UtilsExtend::PlayStagelet(), first);
    Destroy(&first->GetSceneObject());
    Frames(1);
    animationStepper& second = UtilsExtend::PlayStagelet();
    EXPECT_TRUE(second.GetSceneObject().SurvivesSceneLoad());
    int ended = 0;
    UtilsExtend::AnyOnEnd(std::make_shared<PortraitPlayback>(nullptr, 0, 0), [&ended] { ++ended; });
    Frames(1);
    EXPECT_EQ(ended, 1) << "a playback without a clip has ended";
}

}  // namespace
}  // namespace keel

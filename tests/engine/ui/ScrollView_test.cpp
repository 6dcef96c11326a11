/*
 * Drives a scrolling list with simulated touches and fixed frame steps, and watches the content's
 * anchored position. The fixture nests content in a masked viewport in the list, then hands both
 * rectangles to the ScrollView. Input is queued before each player step, and the step is what
 * turns it into dragging, velocity, spring-back and change events. The remaining tests set
 * position or velocity directly, or go through a linked scrollbar.
 */
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/RectMask.h"
#include "engine/ui/Scrollbar.h"
#include "tests/engine/ui/UiFixture.h"

namespace keel::engine {
namespace {

// A vertical list 400 x 1000 at the screen's bottom-left; its content is 3000 high and hangs
// from the viewport's top, so 2000 are hidden.
class ScrollViewTest : public UiFixture {
protected:
    // The base fixture's constructor runs first, so the canvas already exists here.
    ScrollViewTest() {
        Image* frame = Box("list", canvas, {0, 0, 400, 1000});
        SceneObject& list = frame->GetSceneObject();
        scroll = list.AddComponent<ScrollView>();
        SceneObject* viewportObject = SceneObject::Create("Viewport", &list);
        auto* viewport = viewportObject->AddComponent<UIRect>();
        viewport->SetAnchorMin({0, 0});
        viewport->SetAnchorMax({1, 1});
        viewport->SetSizeDelta({0, 0});
        viewport->SetAnchoredPosition({0, 0});
        viewportObject->AddComponent<RectMask>();
        content = SceneObject::Create("Content", viewportObject)->AddComponent<UIRect>();
        // Anchors and pivot all sit on the top edge, so an anchored y of 0 lines the content up
        // with the viewport's top and a larger y shifts it upwards. The scroll range is therefore
        // 0 to 3000 - 1000 = 2000.
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5F, 1});
        content->SetSizeDelta({0, 3000});
        content->SetAnchoredPosition({0, 0});
        scroll->SetViewport(viewport);
        scroll->SetContent(content);
        scroll->SetHorizontal(false);
    }

    float ContentY() const { return content->AnchoredPosition().y; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.Step(kFrame);
    }

    ScrollView* scroll = nullptr;
    UIRect* content = nullptr;
};

TEST_F(ScrollViewTest, NormalizedPositionRoundTripsWithOneAtTheTop) {
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
    for (float v : {0.0F, 0.25F, 0.5F, 0.9F, 1.0F}) {
        SCOPED_TRACE(v);
        scroll->SetVerticalNormalizedPosition(v);
        // The normalized value runs against the anchored y: 1 is the top at y = 0, and 0.25 gives
        // 0.75 * 2000 = 1500.
        EXPECT_NEAR(ContentY(), (1 - v) * 2000, 1e-2);
        EXPECT_NEAR(scroll->VerticalNormalizedPosition(), v, 1e-5);
    }
    // Positions set directly on the content are not clamped, and the normalized value leaves the
    // range 0 to 1 with them.
    content->SetAnchoredPosition({0, -100});  // pulled down past the top
    EXPECT_GT(scroll->VerticalNormalizedPosition(), 1);
    content->SetAnchoredPosition({0, 2100});  // past the bottom
    EXPECT_LT(scroll->VerticalNormalizedPosition(), 0);
}

TEST_F(ScrollViewTest, ADragMovesTheContentWithTheFingerThenInertiaDecays) {
    Input::BeginTouch(0, {200, 200});
    // A frame is run with the finger still, so the press is handled before the first move arrives.
    player.Step(kFrame);
    for (int y = 250; y <= 600; y += 50) {
        Input::MoveTouch(0, {200, static_cast<float>(y)});
        player.Step(kFrame);
    }
    EXPECT_TRUE(scroll->Dragging());
    // Dragging began at the first move (50 > the threshold): the content follows from there.
    EXPECT_NEAR(ContentY(), 350, 1e-3);
    Input::EndTouch(0);
    player.Step(kFrame);
    EXPECT_FALSE(scroll->Dragging());
    // The finger moved 50 per frame at 60 frames a second, or 3000 a second, so 1000 is a loose
    // lower bound.
    EXPECT_GT(scroll->Velocity().y, 1000);

    float last = ContentY();
    // The limit of 600 frames, ten seconds, keeps the loop finite should the velocity never reach
    // zero.
    for (int i = 0; i < 600 && scroll->Velocity().y != 0; ++i) {
        player.Step(kFrame);
        EXPECT_GE(ContentY(), last);
        last = ContentY();
    }
    // Multiplying by a decay factor alone would leave a tiny remainder, so the view has to cut
    // small velocities to exactly zero; the ten further frames confirm that the content then stays
    // put.
    EXPECT_EQ(scroll->Velocity().y, 0);
    const float rest = ContentY();
    Frames(10);
    EXPECT_EQ(ContentY(), rest);
}

TEST_F(ScrollViewTest, VelocityDecaysByTheDecelerationRatePerSecond) {
    content->SetAnchoredPosition({0, 500});
    scroll->SetVelocity({0, 1000});
    player.Step(0.1F);
    // The velocity is decayed first and the reduced value moves the content: 1000 * 0.135^0.1 is
    // about 818.5, so the content goes from 500 to about 581.9.
    const float expected = 1000 * std::pow(0.135F, 0.1F);
    EXPECT_NEAR(scroll->Velocity().y, expected, 1e-2);
    EXPECT_NEAR(ContentY(), 500 + expected * 0.1F, 1e-2);
    EXPECT_EQ(scroll->Velocity().x, 0);  // horizontal is off
}

TEST_F(ScrollViewTest, APullPastTheTopIsDampedAndSpringsBackAfterRelease) {
    Input::BeginTouch(0, {200, 500});
    player.Step(kFrame);
    for (int y = 450; y >= 200; y -= 50) {
        Input::MoveTouch(0, {200, static_cast<float>(y)});
        player.Step(kFrame);
    }
    // The finger moved 250 past the start of the drag; the content less, and above the top.
    EXPECT_LT(ContentY(), 0);
    // The drag counts from 450, the first move, so 450 - 200 = 250 is what an undamped pull would
    // give.
    EXPECT_GT(ContentY(), -250);
    Input::EndTouch(0);
    player.Step(kFrame);
    Frames(60);  // elasticity 0.1 s: settled well within a second
    EXPECT_NEAR(ContentY(), 0, 1e-3);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollViewTest, ValueChangedRunsInFramesInWhichTheContentMoved) {
    int changes = 0;
    Vector2 lastValue;
    scroll->OnValueChanged().AddListener([&](Vector2 v) {
        ++changes;
        lastValue = v;
    });
    Frames(2);
    // The first frames may report changes while the view settles, so later counts are compared
    // with this baseline instead of zero.
    const int settled = changes;
    Frames(3);
    EXPECT_EQ(changes, settled);
    scroll->SetVerticalNormalizedPosition(0.5F);
    player.Step(kFrame);
    // One jump gives one call, made by the time the next frame has run.
    EXPECT_EQ(changes, settled + 1);
    EXPECT_NEAR(lastValue.y, 0.5F, 1e-5);
}

TEST_F(ScrollViewTest, AScrollbarShowsTheVisibleFractionAndScrollsTheView) {
    Image* track = Box("bar", canvas, {400, 0, 20, 1000});
    auto* bar = track->GetSceneObject().AddComponent<Scrollbar>();
    bar->SetDirection(Scrollbar::Direction::BottomToTop);
    // The handle starts with no size; its place comes from the scrollbar once it is set as the
    // handle rectangle.
    Image* handle = Box("handle", &track->GetSceneObject(), {0, 0, 0, 0});
    bar->SetHandleRect(&handle->RectTransform());
    scroll->SetVerticalScrollbar(bar);
    player.Step(kFrame);
    EXPECT_NEAR(bar->Size(), 1000.0F / 3000, 1e-5);
    EXPECT_FLOAT_EQ(bar->Value(), 1);
    // With a third of the content visible and the value at 1, the handle fills the top third of
    // the 1000-high track and starts at about 666.7.
    EXPECT_NEAR(handle->RectTransform().WorldRect().y, 1000 * (1 - 1.0F / 3), 1e-2);

    bar->SetValue(0);
    // No frame is run in between: setting the bar's value moves the content at once.
    EXPECT_NEAR(ContentY(), 2000, 1e-2);
}

}  // namespace
}  // namespace keel::engine

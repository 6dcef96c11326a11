/*
 * Drives press-and-hold buttons, click feedback and toggle listeners through simulated touches and
 * frames, then checks callbacks, scales, colours and active states. The button tests run two times
 * side by side: the settable Clock, which decides when a held press may fire again, and the frame
 * time given to player.Step, which moves the scale punch. The toggle tests need no clock; they
 * change a Toggle and look at what its listeners did.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Clock.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiFixture.h"
#include "shell/core/SceneHelpers.h"
#include "shell/ui/BtnClickEvent.h"
#include "shell/ui/BtnPress.h"
#include "shell/ui/ToggleChanges.h"

namespace keel {
namespace {

using namespace engine;
using std::chrono::milliseconds;

// A 200 x 100 button at (100, 100) on the screen; every frame moves the millisecond clock by
// frameMills and runs one frame.
class ButtonsTest : public UiFixture {
protected:
    ButtonsTest() {
        Input::Reset();
        // A fixed start makes the gaps depend only on what Frame adds. The setting is shared
        // beyond this fixture, so the destructor has to give the system clock back.
        Clock::Set(Clock::time_point{} + std::chrono::hours(24 * 365 * 50));
        buttonImage = Box("button", canvas, {100, 100, 200, 100});
        object = &buttonImage->GetSceneObject();
    }
    ~ButtonsTest() override {
        Clock::UseSystem();
        Input::Reset();
    }

    // The clock moves first, so the frame already sees the new time. The step stays kFrame long
    // whatever frameMills is, which keeps the two times independent.
    void Frame(int frameMills) {
        Clock::Advance(milliseconds(frameMills));
        player.Step(kFrame);
    }
    // Frames until `mills` have passed; returns how many firings came.
    int Hold(int mills, int frameMills, const int& fired) {
        // The parameter refers to the counter the callback raises, so the difference is what came
        // during these frames. The loop rounds up to whole frames: 360 ms at 40 ms makes 9.
        const int before = fired;
        for (int t = 0; t < mills; t += frameMills) Frame(frameMills);
        return fired - before;
    }

    static constexpr Vector2 kOnButton{200, 150};
    Image* buttonImage = nullptr;
    SceneObject* object = nullptr;
};

TEST_F(ButtonsTest, HoldingFiresAtOnceThenAfterEveryGap) {
    int fired = 0;
    std::vector<std::string> edges;
    BtnPress& press = UtilsExtend::OnPress(
        *object, [&fired] { ++fired; }, 100);
    press.OnPreeDown([&edges] { edges.emplace_back("down"); });
    press.OnPressCancel([&edges] { edges.emplace_back("up"); });
    // Both callbacks raise the same counter, so the single firing expected after the first frame
    // also shows that this call did not add a second callback.
    EXPECT_EQ(&UtilsExtend::OnPress(
                  *object, [&fired] { ++fired; }, 100),
              &press)
        << "found, not added again";

    Input::BeginTouch(0, kOnButton);
    Frame(40);
    EXPECT_EQ(fired, 1) << "at once";
    EXPECT_TRUE(press.onpree);
    // Firings at 0, 120, 240, 360 ms (the first frame more than 100 ms after the last).
    EXPECT_EQ(Hold(360, 40, fired), 3);
    Input::EndTouch(0);
    Frame(40);
    EXPECT_FALSE(press.onpree);
    EXPECT_EQ(Hold(400, 40, fired), 0);
    // Four firings came, but the edges are reported once per hold.
    EXPECT_EQ(edges, (std::vector<std::string>{"down", "up"}));
}

TEST_F(ButtonsTest, PressingAgainWithinTheGapWaitsForTheGap) {
    int fired = 0;
    UtilsExtend::OnPress(
        *object, [&fired] { ++fired; }, 100);
    // The first touch fires at 0 ms, is lifted at 10 and returns at 20. The new touch inherits the
    // running gap: frames at 30 to 100 ms stay silent and the one at 110 fires.
    Input::BeginTouch(0, kOnButton);
    Frame(10);
    Input::EndTouch(0);
    Frame(10);
    Input::BeginTouch(0, kOnButton);
    Frame(10);  // 20 ms after the firing
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Hold(80, 10, fired), 0) << "100 ms after the firing is not more than the gap";
    Frame(10);
    EXPECT_EQ(fired, 2);
}

TEST_F(ButtonsTest, GapZeroFiresInEveryFrameTheClockMoved) {
    int fired = 0;
    UtilsExtend::OnPress(
        *object, [&fired] { ++fired; }, 0);
    // Elapsed time must exceed the gap, so with 0 the frame that adds no time is the one that
    // stays silent: four frames, three firings.
    Input::BeginTouch(0, kOnButton);
    Frame(16);
    Frame(16);
    Frame(0);
    Frame(16);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(object->GetNode().LocalScale(), (Vector3{1, 1, 1}));
}

TEST_F(ButtonsTest, APunchRunsHalfTheGapAndRestoresTheScale) {
    object->GetNode().SetLocalScale({2, 2, 2});
    auto* press = object->AddComponent<BtnPress>();
    press->OnPressStart([] {}, 1000);
    Input::BeginTouch(0, kOnButton);
    Frame(10);
    Frame(10);
    EXPECT_NE(object->GetNode().LocalScale().x, 2);
    // The clock moves only 420 ms over all 42 frames, less than the 500 ms punch, while the frame
    // time adds up to 0.7 s: the punch follows frame time. A second firing would need more than
    // 1000 ms and cannot disturb the scale.
    for (int i = 0; i < 40; ++i) Frame(10);  // 0.5 s of frames at 60 a second
    EXPECT_EQ(object->GetNode().LocalScale(), (Vector3{2, 2, 2}));
}

TEST_F(ButtonsTest, ADropEndsTheHoldWithoutUp) {
    int ups = 0;
    auto* press = object->AddComponent<BtnPress>();
    press->OnPressStart([] {}, 100);
    press->OnPressCancel([&ups] { ++ups; });
    Input::BeginTouch(0, kOnButton);
    Frame(10);
    ASSERT_TRUE(press->onpree);
    // The drop goes straight to the trigger with the touch still down, so no up event can be what
    // ends the hold.
    PointerEventData drop;
    object->GetComponent<EventTrigger>()->OnDrop(drop);
    EXPECT_FALSE(press->onpree);
    EXPECT_EQ(ups, 0);
}

TEST_F(ButtonsTest, ResetEventReleasesAndDropsOtherEntries) {
    auto* press = object->AddComponent<BtnPress>();
    int clicks = 0;
    UtilsExtend::OnEvent(*object, EventTriggerType::PointerClick, [&clicks](BaseEventData&) { ++clicks; });
    Input::BeginTouch(0, kOnButton);
    Frame(10);
    // Resetting in mid-hold makes the release visible. The click entry added by OnEvent is lost,
    // while the three entries the press itself needs are there again in a fixed order.
    press->ResetEvent();
    EXPECT_FALSE(press->onpree);
    auto& entries = object->GetComponent<EventTrigger>()->Triggers();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].eventID, EventTriggerType::PointerDown);
    EXPECT_EQ(entries[1].eventID, EventTriggerType::PointerUp);
    EXPECT_EQ(entries[2].eventID, EventTriggerType::Drop);
    Input::EndTouch(0);
    Frame(10);
    EXPECT_EQ(clicks, 0);
}

// ---- click feedback ----

TEST_F(ButtonsTest, AClickPunchesIgnoresClicksMeanwhileThenShowsItsObjects) {
    SceneObject* panel = SceneObject::Create("panel", canvas);
    panel->SetActive(false);
    auto* feedback = object->AddComponent<BtnClickEvent>();
    feedback->Object.emplace_back(panel);
    int clicks = 0;
    feedback->GetButton()->OnClick().AddListener([&clicks] { ++clicks; });
    Tap(kOnButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(feedback->GetButton()->Enabled());
    // Steps of 0.01 s fit a whole second tap inside the punch. Five more bring the total to 0.07 s
    // after the first tap, by which time the punch has ended.
    Input::BeginTouch(0, kOnButton);
    player.Step(0.01F);
    Input::EndTouch(0);
    player.Step(0.01F);
    EXPECT_EQ(clicks, 1) << "disabled during the punch";
    EXPECT_FALSE(panel->ActiveSelf());
    for (int i = 0; i < 5; ++i) player.Step(0.01F);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_TRUE(feedback->GetButton()->Enabled());
    EXPECT_EQ(object->GetNode().LocalScale(), (Vector3{1, 1, 1}));
    Tap(kOnButton);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonsTest, ClickOpenFalseHidesItsObjectsAndAnEmptyListJustRestores) {
    SceneObject* panel = SceneObject::Create("panel", canvas);
    auto* feedback = object->AddComponent<BtnClickEvent>();
    feedback->ClickOpen = false;
    feedback->Object.emplace_back(panel);
    Tap(kOnButton);
    for (int i = 0; i < 5; ++i) player.Step(kFrame);
    EXPECT_FALSE(panel->ActiveSelf());

    // With no objects listed, the end of the punch still has to enable the button and restore the
    // scale.
    Image* other = Box("other", canvas, {500, 500, 100, 100});
    auto* plain = other->GetSceneObject().AddComponent<BtnClickEvent>();
    Tap({550, 550});
    for (int i = 0; i < 5; ++i) player.Step(kFrame);
    EXPECT_TRUE(plain->GetButton()->Enabled());
    EXPECT_EQ(other->GetNode().LocalScale(), (Vector3{1, 1, 1}));
}

// ---- toggles ----

class TogglesTest : public UiFixture {
protected:
    TogglesTest() {
        toggleObject = SceneObject::Create("toggle", canvas);
        toggleObject->AddComponent<UIRect>();
        toggle = toggleObject->AddComponent<Toggle>();
        // Off without a notification, so that the first SetIsOn(true) of a test counts as a
        // change.
        toggle->SetIsOnWithoutNotify(false);
        label = SceneObject::Create("label", canvas)->AddComponent<TextLabel>();
        label->SetColor({0.2F, 0.3F, 0.4F, 1});
        icon = SceneObject::Create("icon", canvas)->AddComponent<Image>();
        icon->SetColor({0.5F, 0.5F, 0.5F, 1});
    }
    SceneObject* toggleObject = nullptr;
    Toggle* toggle = nullptr;
    TextLabel* label = nullptr;
    Image* icon = nullptr;
};

TEST_F(TogglesTest, ListenersActOnChangesOnlyNotOnTheInitialValue) {
    SceneObject* bottom = SceneObject::Create("bottom", canvas);
    auto* show = toggleObject->AddComponent<ToggleChange_BottomUI>();
    show->Object = bottom;
    auto* colors = toggleObject->AddComponent<ToggleColorChange>();
    colors->on = {1, 0, 0, 1};
    colors->off = {0, 0, 1, 1};
    colors->gs.emplace_back(icon);
    colors->gs.emplace_back(label);
    player.Step(kFrame);
    EXPECT_TRUE(bottom->ActiveSelf()) << "the toggle starts off, but nothing is applied";
    EXPECT_EQ(icon->GetColor(), (Color{0.5F, 0.5F, 0.5F, 1}));

    // The object was active already, so only the later switch to off shows that the listener acts
    // on it.
    toggle->SetIsOn(true);
    EXPECT_TRUE(bottom->ActiveSelf());
    EXPECT_EQ(icon->GetColor(), (Color{1, 0, 0, 1}));
    EXPECT_EQ(label->GetColor(), (Color{1, 0, 0, 1}));
    toggle->SetIsOn(false);
    EXPECT_FALSE(bottom->ActiveSelf());
    EXPECT_EQ(icon->GetColor(), (Color{0, 0, 1, 1}));
    // Notify is called directly while the toggle is off: the colours follow its argument, not the
    // toggle's state.
    colors->Notify(true);
    EXPECT_EQ(icon->GetColor(), (Color{1, 0, 0, 1}));
}

TEST_F(TogglesTest, UnconfiguredColoursTintWhiteAndTextTransparentBlack) {
    auto* colors = toggleObject->AddComponent<ToggleColorChange>();
    colors->gs.emplace_back(icon);
    auto* text = toggleObject->AddComponent<ToggleTextChange>();
    text->text = label;
    // No frame has run since the listeners were added: with the Toggle already on the object they
    // hear it at once.
    toggle->SetIsOn(true);
    EXPECT_EQ(icon->GetColor(), Color::White());
    EXPECT_EQ(label->GetColor(), Color::Clear());
}

TEST_F(TogglesTest, AToggleAddedAfterTheListenerIsHeardFromTheFirstFrame) {
    SceneObject* late = SceneObject::Create("late", canvas);
    auto* text = late->AddComponent<ToggleTextChange>();
    text->on = {0, 1, 0, 1};
    text->text = label;
    auto* lateToggle = late->AddComponent<Toggle>();
    player.Step(kFrame);
    // The new toggle's starting state is not assumed. Starting on, it goes off and on; starting
    // off, it goes on and the second call changes nothing. Either way the listener hears one
    // change to on.
    lateToggle->SetIsOn(!lateToggle->IsOn());
    lateToggle->SetIsOn(true);
    EXPECT_EQ(label->GetColor(), (Color{0, 1, 0, 1}));
}

TEST_F(TogglesTest, TemplatesCarryTheButtonAndToggleComponentsWithTheirFields) {
    const auto stored = Template::FromJsonText("ui_p/buttons", R"({"name": "row", "components": [
        {"type": "UIRect"}, {"type": "Toggle"},
        {"type": "BtnPress", "fields": {"gapMills": 250}},
        {"type": "BtnClickEvent", "fields": {"ClickOpen": false}},
        {"type": "ToggleColorChange", "fields": {"on": [1, 0, 0, 1], "off": [0, 0, 1, 0.5]}},
        {"type": "ToggleTextChange", "fields": {"on": [0, 1, 0, 1]}},
        {"type": "ToggleChange_BottomUI"}]})");
    SceneObject* row = Instantiate(*stored, canvas);
    EXPECT_EQ(row->GetComponent<BtnPress>()->gapMills, 250);
    EXPECT_FALSE(row->GetComponent<BtnClickEvent>()->ClickOpen);
    EXPECT_EQ(row->GetComponent<ToggleColorChange>()->off, (Color{0, 0, 1, 0.5F}));
    EXPECT_EQ(row->GetComponent<ToggleTextChange>()->on, (Color{0, 1, 0, 1}));
    EXPECT_NE(row->GetComponent<ToggleChange_BottomUI>(), nullptr);
    SceneObject* copy = Instantiate(*row, canvas);
    EXPECT_EQ(copy->GetComponent<ToggleColorChange>()->on, (Color{1, 0, 0, 1}));
}

}  // namespace
}  // namespace keel

/*
 * Feeds touches, mouse moves and keys into the input state, steps the player, and checks which UI
 * objects receive which pointer events. The event system casts a ray at the pointer position,
 * takes the graphic in front, and passes the event to that object or to a parent that handles it.
 * Box places a graphic by position and size, while Tap and Drag play whole gestures. Recorder and
 * the trigger callbacks keep the order of events, which is what most of the tests compare.
 */
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Toggle.h"
#include "tests/engine/ui/UiFixture.h"

namespace keel::engine {
namespace {

// Writes down every pointer event that reaches its object.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IInitializePotentialDragHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler {
public:
    // One list for all handlers, so the order between different kinds of event is kept too.
    std::vector<std::string> seen;
    void OnPointerDown(PointerEventData&) override { seen.emplace_back("down"); }
    void OnPointerUp(PointerEventData&) override { seen.emplace_back("up"); }
    void OnPointerClick(PointerEventData&) override { seen.emplace_back("click"); }
    void OnInitializePotentialDrag(PointerEventData&) override { seen.emplace_back("potential"); }
    void OnBeginDrag(PointerEventData&) override { seen.emplace_back("begin"); }
    void OnDrag(PointerEventData&) override {
        // A run of drag events is written once, so the expected lists do not depend on how many
        // moves a gesture is split into.
        if (seen.empty() || seen.back() != "drag") seen.emplace_back("drag");
    }
    void OnEndDrag(PointerEventData&) override { seen.emplace_back("end"); }
    void OnDrop(PointerEventData&) override { seen.emplace_back("drop"); }
};

using EventSystemTest = UiFixture;

// Gives the name of the frontmost hit, or an empty string when the ray hits nothing.
std::string TopHit(Vector2 at) {
    const auto hits = EventSystem::Current()->RaycastAll(at);
    return hits.empty() ? "" : hits.front().gameObject->Name();
}

TEST_F(EventSystemTest, RayCastsHitWhatIsDrawnInFrontFirst) {
    // The boxes cover 100 to 400 and 200 to 500 on both axes. (250, 250) lies in both, where the
    // later sibling wins, and (150, 150) lies in the first alone.
    Box("back", canvas, {100, 100, 300, 300});
    Box("front", canvas, {200, 200, 300, 300});
    EXPECT_EQ(TopHit({250, 250}), "front");
    EXPECT_EQ(TopHit({150, 150}), "back");
    EXPECT_EQ(TopHit({50, 50}), "");
    ASSERT_EQ(events->RaycastAll({250, 250}).size(), 2U);

    // A nested canvas that sorts above its parent draws over later siblings.
    Image* popup = Box("popup", canvas, {150, 150, 100, 100});
    // As first sibling the popup is drawn behind the others, so front wins at (220, 220) until the
    // popup gets a canvas of its own with a higher sorting order.
    popup->GetSceneObject().GetNode().SetAsFirstSibling();
    EXPECT_EQ(TopHit({220, 220}), "front");
    auto* layer = popup->GetSceneObject().AddComponent<Canvas>();
    layer->SetOverrideSorting(true);
    layer->SetSortingOrder(5);
    EXPECT_EQ(TopHit({220, 220}), "popup");
}

TEST_F(EventSystemTest, GraphicsThatAreNotTargetsClippedOrBlockedAreNotHit) {
    Image* under = Box("under", canvas, {0, 0, 500, 500});
    Image* label = Box("label", canvas, {0, 0, 500, 500});
    // The label covers the same area and is drawn later, so it would take the hit if it were still
    // a target.
    label->SetRaycastTarget(false);
    EXPECT_EQ(TopHit({10, 10}), "under");

    auto* group = under->GetSceneObject().AddComponent<CanvasGroup>();
    // The ray now passes through the remaining candidate as well, and nothing is hit.
    group->SetBlocksRaycasts(false);
    EXPECT_EQ(TopHit({10, 10}), "");
    group->SetBlocksRaycasts(true);

    Image* viewport = Box("viewport", canvas, {600, 600, 200, 200});
    viewport->GetSceneObject().AddComponent<RectMask>();
    // The cell's position counts from its parent, so it spans 750 to 850 in y while the viewport
    // ends at 800. A ray at 780 hits it, and one at 820 falls in the part that the mask cuts off.
    Box("cell", &viewport->GetSceneObject(), {0, 150, 100, 100});  // half outside, above
    EXPECT_EQ(TopHit({650, 780}), "cell");
    EXPECT_EQ(TopHit({650, 820}), "");
}

TEST_F(EventSystemTest, ATapClicksTheButtonAndSelectsIt) {
    Image* image = Box("ok", canvas, {100, 100, 200, 100});
    auto* button = image->GetSceneObject().AddComponent<Button>();
    int clicks = 0;
    button->OnClick().AddListener([&] { ++clicks; });
    Tap({150, 150});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events->CurrentSelectedGameObject(), &image->GetSceneObject());
    EXPECT_TRUE(button->IsSelected());

    // The tap still reaches the graphic, but the button refuses the click and the count stays at
    // 1.
    button->SetInteractable(false);
    Tap({150, 150});
    EXPECT_EQ(clicks, 1);
    Tap({900, 900});  // pressing nothing clears the selection
    EXPECT_EQ(events->CurrentSelectedGameObject(), nullptr);
    EXPECT_FALSE(button->IsSelected());
}

TEST_F(EventSystemTest, AReleaseAwayFromThePressDoesNotClick) {
    auto* toggle = Box("sound", canvas, {100, 100, 100, 100})->GetSceneObject().AddComponent<Toggle>();
    Box("elsewhere", canvas, {400, 400, 100, 100});
    std::vector<bool> changes;
    toggle->OnValueChanged().AddListener([&](bool on) { changes.push_back(on); });
    Input::BeginTouch(0, {150, 150});
    player.Step(kFrame);
    Input::MoveTouch(0, {152, 151});  // under the drag threshold, but over something else:
    Input::MoveTouch(0, {450, 450});
    player.Step(kFrame);
    Input::EndTouch(0);
    player.Step(kFrame);
    EXPECT_TRUE(changes.empty());
    Tap({150, 150});
    // The toggle starts switched on, so its first accepted tap reports false. A single entry also
    // shows that the earlier release changed nothing.
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_FALSE(toggle->IsOn());
}

TEST_F(EventSystemTest, DragEventsGoToTheNearestParentThatHandlesThem) {
    Image* list = Box("list", canvas, {0, 0, 1080, 1000});
    auto* recorder = list->GetSceneObject().AddComponent<Recorder>();
    // The cell has no handlers of its own and lies over the top part of the list. Events that
    // start on it must climb to the recorder on its parent.
    Box("cell", &list->GetSceneObject(), {0, 0, 1080, 200});
    Drag({500, 100}, {500, 600}, 5);
    // The press became a drag: no click.
    const std::vector<std::string> expected{"down", "potential", "begin", "drag", "up", "drop", "end"};
    // The gesture ends at y 600, beyond the cell but still over the list, so the list receives the
    // drop as well as the end of its own drag. The drop comes before the end.
    EXPECT_EQ(recorder->seen, expected);

    recorder->seen.clear();
    // Five units of movement do not start a drag, so the release counts as a click and neither
    // begin nor end is sent.
    Drag({500, 100}, {505, 100}, 2);  // under the threshold: a press and a click
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"down", "potential", "up", "click"}));
}

TEST_F(EventSystemTest, TheMouseEntersAndLeavesObjectsAsItMoves) {
    Image* panel = Box("panel", canvas, {0, 0, 500, 500});
    Image* icon = Box("icon", &panel->GetSceneObject(), {100, 100, 50, 50});
    std::vector<std::string> seen;
    auto track = [&](Image* image, const char* name) {
        auto* trigger = image->GetSceneObject().AddComponent<EventTrigger>();
        trigger->Triggers().push_back({EventTriggerType::PointerEnter, {}});
        // The entry is stored first and its callback reached through back(), so the listener is
        // added to the stored entry and not to a temporary one. The name is captured by value
        // because it is a parameter that ends with this call.
        trigger->Triggers().back().callback.AddListener(
            [&seen, name](BaseEventData&) { seen.push_back(std::string("enter ") + name); });
        trigger->Triggers().push_back({EventTriggerType::PointerExit, {}});
        trigger->Triggers().back().callback.AddListener(
            [&seen, name](BaseEventData&) { seen.push_back(std::string("exit ") + name); });
    };
    track(panel, "panel");
    track(icon, "icon");
    // The icon is a child of the panel, so moving onto it does not leave the panel: there is no
    // exit for the panel at the second position and no new enter at the third. The last position
    // is outside both.
    for (Vector2 at : {Vector2{10, 10}, Vector2{120, 120}, Vector2{10, 10}, Vector2{900, 900}}) {
        Input::SetMousePosition(at);
        player.Step(kFrame);
    }
    const std::vector<std::string> expected{"enter panel", "enter icon", "exit icon", "exit panel"};
    EXPECT_EQ(seen, expected);
}

TEST_F(EventSystemTest, EventTriggerEntriesAreNumberedAndRunByKind) {
    // These numbers are used as plain ints below, so a reordering of the enum stops the build here
    // instead of running the wrong entries.
    static_assert(static_cast<int>(EventTriggerType::PointerClick) == 4);
    static_assert(static_cast<int>(EventTriggerType::UpdateSelected) == 8);
    static_assert(static_cast<int>(EventTriggerType::InitializePotentialDrag) == 12);
    static_assert(static_cast<int>(EventTriggerType::Cancel) == 16);
    Image* image = Box("target", canvas, {0, 0, 100, 100});
    // The button makes the object selectable by a tap, which the cancel key needs later in order
    // to find it.
    image->GetSceneObject().AddComponent<Button>();
    auto* trigger = image->GetSceneObject().AddComponent<EventTrigger>();
    std::vector<int> kinds;
    for (int kind : {2, 3, 4, 16}) {
        trigger->Triggers().push_back({static_cast<EventTriggerType>(kind), {}});
        trigger->Triggers().back().callback.AddListener([&kinds, kind](BaseEventData&) { kinds.push_back(kind); });
    }
    Tap({50, 50});
    // A tap runs press, release and click in that order. The entry for 16 stays silent until the
    // key is pressed.
    EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4}));
    Input::SetKey(KeyCode::Escape, true);  // cancel goes to the selected object
    player.Step(kFrame);
    EXPECT_EQ(kinds.back(), 16);
}

}  // namespace
}  // namespace keel::engine

// The UtilsExtend helpers that work with the UI event system, input and cameras, driven the way
// a player would: touches and mouse moves injected per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/UiFixture.h"
#include "shell/core/SceneHelpers.h"
#include "support/VectorNear.h"

namespace keel {
namespace {

using namespace engine;
using keel::test::ExpectNear;

class SceneHelpersUiTest : public UiFixture {
protected:
    SceneHelpersUiTest() { Input::Reset(); }
    ~SceneHelpersUiTest() override { Input::Reset(); }

    // A main camera at (0, 0, -10) looking along +z, orthographic with half height 5 on a
    // 1000 x 1000 screen: world (x, y) shows at screen (500 + 100x, 500 + 100y).
    Camera* MainCamera() {
        SceneObject* object = SceneObject::Create("Main Camera");
        object->SetTag("MainCamera");
        auto* camera = object->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(5);
        camera->SetScreenSize(1000, 1000);
        camera->GetNode().SetPosition({0, 0, -10});
        return camera;
    }
};

TEST_F(SceneHelpersUiTest, OnEventKeepsOneEntryPerKindAndTheLatestCallbackRuns) {
    SceneObject& button = Box("button", canvas, {100, 100, 200, 200})->GetSceneObject();
    std::vector<std::string> calls;
    UtilsExtend::OnEvent(button, EventTriggerType::PointerClick, [&](BaseEventData&) { calls.emplace_back("first"); });
    UtilsExtend::OnEvent(button.GetNode(), EventTriggerType::PointerDown,
                         [&](BaseEventData&) { calls.emplace_back("down"); });
    UtilsExtend::OnEvent(button, EventTriggerType::PointerClick, [&](BaseEventData&) { calls.emplace_back("second"); });
    auto& entries = button.GetComponent<EventTrigger>()->Triggers();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].eventID, EventTriggerType::PointerClick);  // replaced in place
    EXPECT_EQ(entries[0].callback.ListenerCount(), 1U);

    Tap({150, 150});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "second"}));

    EXPECT_EQ(&UtilsExtend::EventCancel(button.GetNode(), EventTriggerType::PointerClick), &button.GetNode());
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].eventID, EventTriggerType::PointerDown);
    calls.clear();
    Tap({150, 150});
    EXPECT_EQ(calls, std::vector<std::string>{"down"});

    UtilsExtend::EventCancel(button.GetNode(), false);
    EXPECT_TRUE(entries.empty());
    UtilsExtend::EventCancel(button.GetNode(), true);
    player.Step(kFrame);
    EXPECT_EQ(button.GetComponent<EventTrigger>(), nullptr);

    Node& plain = SceneObject::Create("plain")->GetNode();
    EXPECT_EQ(&UtilsExtend::EventCancel(plain, EventTriggerType::Drag), &plain);
    EXPECT_EQ(&UtilsExtend::EventCancel(plain, true), &plain);
    EXPECT_EQ(plain.GetSceneObject().GetComponent<EventTrigger>(), nullptr);
}

TEST_F(SceneHelpersUiTest, TheClickedObjectIsTheSelection) {
    SceneObject& item = Box("item", canvas, {0, 0, 100, 100})->GetSceneObject();
    EXPECT_EQ(UtilsExtend::GetClickObj(), nullptr);
    events->SetSelectedGameObject(&item);
    EXPECT_EQ(UtilsExtend::GetClickObj(), &item);
    events->SetEnabled(false);
    EXPECT_EQ(UtilsExtend::GetClickObj(), nullptr);
}

TEST_F(SceneHelpersUiTest, PointerOverUiFollowsTheRaycastTargets) {
    Box("panel", canvas, {100, 100, 300, 300});
    EXPECT_TRUE(UtilsExtend::IsPointOverUI(Vector2{150, 150}));
    EXPECT_TRUE(UtilsExtend::IsPointOverUI(Vector3{399, 399, 7}));
    EXPECT_FALSE(UtilsExtend::IsPointOverUI(Vector2{600, 600}));
    events->SetEnabled(false);
    EXPECT_FALSE(UtilsExtend::IsPointOverUI(Vector2{150, 150}));
}

TEST_F(SceneHelpersUiTest, TheClickPositionIsTouchZeroElseTheMouseInTheParentsSpace) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->GetNode().SetPosition({100, 50, 0});
    parent->GetNode().SetLocalScale({2, 2, 1});
    Input::SetMousePosition({300, 250});
    player.Step(kFrame);
    ExpectNear(UtilsExtend::CurClickPosition(parent->GetNode(), false), {100, 100});
    Input::BeginTouch(0, {500, 450});
    Input::BeginTouch(1, {900, 900});
    player.Step(kFrame);
    ExpectNear(UtilsExtend::CurClickPosition(parent->GetNode(), false), {200, 200});

    MainCamera();
    // Screen (500, 450) is world (0, -0.5) on the camera's plane.
    ExpectNear(UtilsExtend::CurClickPosition(parent->GetNode(), true), {-50, -25.25F});
}

TEST_F(SceneHelpersUiTest, InCameraMeansStrictlyInsideTheViewport) {
    EXPECT_THROW(UtilsExtend::CheckIsInCarmera(canvas->GetNode()), std::logic_error);  // no main camera
    MainCamera();
    Node& node = SceneObject::Create("target")->GetNode();
    struct Case {
        Vector3 position;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},         {{-5, 0, 0}, false}, {{5, 0, 0}, false},  {{0, -5, 0}, false}, {{0, 5, 0}, false},
        {{4.99F, 4.99F, 0}, true}, {{0, 6, 0}, false},  {{0, 0, -50}, true},  // behind the camera: depth is not tested
    };
    for (const Case& c : cases) {
        node.SetPosition(c.position);
        EXPECT_EQ(UtilsExtend::CheckIsInCarmera(node), c.inside) << c.position.x << "," << c.position.y;
    }
}

TEST_F(SceneHelpersUiTest, ObjectPositionsGoThroughTheScreen) {
    MainCamera();
    Node& obj = SceneObject::Create("hero")->GetNode();
    obj.SetPosition({1, 2, 3});
    Node& ui = SceneObject::Create("ui")->GetNode();
    ui.SetPosition({100, 100, 0});
    ExpectNear(UtilsExtend::ObjPositonToUILocalPosition(obj, ui), {500, 600, 13});  // screen (600, 700), depth 13
    ExpectNear(UtilsExtend::ObjPositonToUILocalPosition(obj), {1, 2, 3});
}

TEST_F(SceneHelpersUiTest, ACastRayPlacesTheObjectOnTheTaggedSurface) {
    Camera* camera = MainCamera();
    camera->SetOrthographic(false);
    camera->SetFieldOfView(120);
    camera->GetNode().SetPosition({0, 10, -10});
    camera->GetNode().SetLocalEulerAngles({45, 0, 0});
    SceneObject* ground = SceneObject::Create("ground");
    ground->SetTag("Ground");
    ground->GetNode().SetPosition({0, -0.5F, 0});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    Node& marker = SceneObject::Create("marker")->GetNode();
    marker.SetPosition({9, 9, 9});

    Input::SetMousePosition({500, 500});  // the screen's centre: the camera looks at the origin
    player.Step(kFrame);
    UtilsExtend::ObjCastRayPosition(marker, "Water");
    ExpectNear(marker.Position(), {9, 9, 9});  // hit, but not the tag asked for
    UtilsExtend::ObjCastRayPosition(marker, "Ground");
    ExpectNear(marker.Position(), {0, 0.1F, 0});

    Input::SetMousePosition({500, 1000});  // the top edge looks 15 degrees over the horizon
    player.Step(kFrame);
    marker.SetPosition({9, 9, 9});
    UtilsExtend::ObjCastRayPosition(marker, "Ground");
    ExpectNear(marker.Position(), {9, 9, 9});
}

TEST_F(SceneHelpersUiTest, InRangeComparesScreenDistanceWithTheHalfSizes) {
    Camera* camera = MainCamera();
    camera->SetScreenSize(1024, 1024);
    camera->SetOrthographicSize(8);  // 64 pixels a unit: the distances below are exact
    auto rect = [](const char* name, Vector3 position, Vector2 size) {
        SceneObject* object = SceneObject::Create(name);
        auto* r = object->AddComponent<UIRect>();
        r->SetSizeDelta(size);
        object->GetNode().SetPosition(position);
        return r;
    };
    UIRect* self = rect("self", {0, 0, 0}, {48, 64});
    UIRect* other = rect("other", {0, 0, 0}, {0, 0});
    EXPECT_TRUE(UtilsExtend::CheckInRange(*self, *other));  // the same point, whatever the sizes
    self->SetSizeDelta({0, 0});
    EXPECT_TRUE(UtilsExtend::CheckInRange(*self, *other));

    // Sizes (48, 64) and (0, 0) reach 40 pixels.
    self->SetSizeDelta({48, 64});
    struct Case {
        Vector3 position;
        bool inRange;
    };
    const Case cases[] = {{{0.375F, 0.5F, 0}, true},
                          {{0.625F, 0, 0}, true},
                          {{0.640625F, 0, 0}, false},
                          {{0, 0, 50}, false}};  // depth counts too
    for (const Case& c : cases) {
        other->GetNode().SetPosition(c.position);
        EXPECT_EQ(UtilsExtend::CheckInRange(*self, *other), c.inRange) << c.position.x << "," << c.position.z;
    }
}

}  // namespace
}  // namespace keel

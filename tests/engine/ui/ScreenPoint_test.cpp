/*
 * Checks how screen points map onto UI rectangles, first with no camera and then through a
 * camera's projection. The fixture supplies a 1080 x 1920 overlay canvas and an event system, and
 * the camera test builds its own canvas and camera on top of that. Containment, local coordinates
 * and the event system's ray cast are all tested against a box whose place in pixels is known, so
 * they have to agree with each other.
 */
#include "engine/ui/ScreenPoint.h"

#include <gtest/gtest.h>

#include "engine/scene/Camera.h"
#include "tests/engine/ui/UiFixture.h"

namespace keel::engine {
namespace {

class ScreenPointTest : public UiFixture {
protected:
    // The numbers match the fixture's screen: 540, 960 is its middle and the orthographic size 960
    // is half its height. The size is set in both modes.
    Camera* MakeCamera(bool orthographic) {
        SceneObject* object = SceneObject::Create("Main Camera");
        object->SetTag(std::string(Camera::kMainCameraTag));
        auto* camera = object->AddComponent<Camera>();
        camera->SetScreenSize(1080, 1920);
        camera->SetOrthographic(orthographic);
        camera->SetOrthographicSize(960);
        object->GetNode().SetPosition({540, 960, -10});
        return camera;
    }
};

TEST_F(ScreenPointTest, WithoutACameraScreenPointsAreOverlayPixels) {
    UIRect& rect = Box("box", canvas, {100, 200, 300, 100})->RectTransform();
    rect.SetPivot({0, 0});
    EXPECT_TRUE(ScreenPoint::RectangleContains(rect, {100, 200}, nullptr));
    // The far edges count as inside: 100 + 300 = 400 and 200 + 100 = 300. One pixel further right
    // is outside.
    EXPECT_TRUE(ScreenPoint::RectangleContains(rect, {400, 300}, nullptr));
    EXPECT_FALSE(ScreenPoint::RectangleContains(rect, {401, 250}, nullptr));
    // Local points are measured from the pivot, here the bottom-left corner: 150 - 100 = 50 and
    // 260 - 200 = 60.
    EXPECT_EQ(ScreenPoint::ToLocalPointInRectangle(rect, {150, 260}, nullptr), Vector2(50, 60));

    // Turned a quarter about z and doubled: the test follows the rectangle.
    rect.GetNode().SetLocalEulerAngles({0, 0, 90});
    rect.GetNode().SetLocalScale({2, 2, 1});
    // Worked backwards: local (50, 50) doubles to (100, 100), a quarter turn makes it (-100, 100),
    // and adding the pivot at (100, 200) gives (0, 300).
    const auto local = ScreenPoint::ToLocalPointInRectangle(rect, {0, 300}, nullptr);
    ASSERT_TRUE(local.has_value());
    EXPECT_NEAR(local->x, 50, 1e-3);
    EXPECT_NEAR(local->y, 50, 1e-3);
    EXPECT_TRUE(ScreenPoint::RectangleContains(rect, {0, 300}, nullptr));
    // This point was inside before the turn; now it maps to local (25, -25), below the bottom
    // edge.
    EXPECT_FALSE(ScreenPoint::RectangleContains(rect, {150, 250}, nullptr));
}

TEST_F(ScreenPointTest, ACameraCanvasIsHitThroughItsCameraInBothProjections) {
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Camera* camera = MakeCamera(orthographic);
        SceneObject* root = SceneObject::Create("CameraCanvas");
        auto* c = root->AddComponent<Canvas>();
        c->SetRenderMode(RenderMode::ScreenSpaceCamera);
        c->SetWorldCamera(camera);
        c->SetPlaneDistance(100);
        root->AddComponent<GraphicRaycaster>();
        Image* box = Box("box", root, {100, 200, 300, 100});
        UIRect& rect = box->RectTransform();

        // The canvas plane lies 100 in front of the camera at z = -10, hence 90.
        EXPECT_NEAR(root->GetNode().Position().z, 90, 1e-3);
        // A screen point and the world point it names agree through the camera.
        const Vector3 corner = rect.GetWorldCorners()[0];
        const Vector3 onScreen = camera->WorldToScreenPoint(corner);
        EXPECT_NEAR(onScreen.x, 100, 1e-2);
        EXPECT_NEAR(onScreen.y, 200, 1e-2);
        EXPECT_TRUE(ScreenPoint::RectangleContains(rect, {250, 250}, camera));
        EXPECT_FALSE(ScreenPoint::RectangleContains(rect, {250, 350}, camera));
        const auto inRect = ScreenPoint::ToLocalPointInRectangle(rect, {250, 250}, camera);
        ASSERT_TRUE(inRect.has_value());
        EXPECT_NEAR(inRect->x, 150, 0.2);  // from the pivot, the bottom-left corner
        EXPECT_NEAR(inRect->y, 50, 0.2);

        // The fixture's own canvas holds no image in this test, so the box is the one possible
        // hit.
        const auto hits = EventSystem::Current()->RaycastAll({250, 250});
        ASSERT_EQ(hits.size(), 1U);
        EXPECT_EQ(hits.front().gameObject.Get(), &box->GetSceneObject());
        EXPECT_TRUE(EventSystem::Current()->RaycastAll({50, 50}).empty());
        // Canvas and camera are removed and a frame is run before the next projection; a box left
        // over at the same place could add a second hit.
        Destroy(root);
        Destroy(&camera->GetSceneObject());
        player.Step(kFrame);
    }
}

}  // namespace
}  // namespace keel::engine

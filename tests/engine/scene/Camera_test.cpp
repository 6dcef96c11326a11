/*
 * Checks how the main camera is chosen and how world, viewport and screen points are converted.
 * Viewport coordinates run from 0 to 1 and screen coordinates over the pixel size, both from the
 * bottom left, and z carries the depth in front of the camera. Expected values are worked out by
 * hand for simple placements; for turned cameras the tests convert there and back instead.
 * Visibility of boxes and loading from a template are covered last.
 */
#include "engine/scene/Camera.h"

#include <gtest/gtest.h>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "support/VectorNear.h"

namespace keel::engine {
namespace {

using keel::test::ExpectNear;

class CameraTest : public ::testing::Test {
protected:
    Player player;
    Camera* MakeCamera(const char* tag = "MainCamera") {
        SceneObject* object = SceneObject::Create("Main Camera");
        object->SetTag(tag);
        auto* camera = object->AddComponent<Camera>();
        // Fixes the size for this camera, so the expected numbers do not depend on the current
        // Screen resolution.
        camera->SetScreenSize(1920, 1080);
        return camera;
    }
};

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneTaggedMain) {
    EXPECT_EQ(Camera::Main(), nullptr);
    // Enabled and listed among the cameras, but its tag keeps it from ever being the main one.
    Camera* other = MakeCamera("Untagged");
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera* first = MakeCamera();
    Camera* second = MakeCamera();
    EXPECT_EQ(Camera::Main(), first);
    EXPECT_EQ(Camera::AllCameras().size(), 3U);

    first->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    // An inactive object takes its camera out of the choice just as disabling the component does.
    second->GetSceneObject().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    // Enabling it again is enough to make it the main camera, as second is still inactive.
    first->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), first);

    Destroy(&first->GetSceneObject());
    // The result of Destroy is looked at after a step. By then first is gone and second inactive,
    // which leaves other as the one camera listed.
    player.Step(0.016F);
    EXPECT_EQ(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::AllCameras().size(), 1U);
    EXPECT_EQ(Camera::AllCameras().front(), other);
}

TEST_F(CameraTest, AspectFollowsTheScreenUnlessSet) {
    Camera* camera = MakeCamera();
    EXPECT_FLOAT_EQ(camera->Aspect(), 16.0F / 9.0F);
    // Without a size of its own the camera follows Screen, as the next lines show with 800 x 400.
    camera->ResetScreenSize();
    Screen::SetResolution(800, 400);
    EXPECT_EQ(camera->PixelWidth(), 800);
    EXPECT_FLOAT_EQ(camera->Aspect(), 2);
    // Screen is shared between tests, so its default is restored once the camera has been read.
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
    camera->SetScreenSize(1920, 1080);
    camera->SetScreenSize(1080, 1920);
    EXPECT_FLOAT_EQ(camera->Aspect(), 9.0F / 16.0F);
    // An aspect set by hand wins over the one from the screen size until ResetAspect.
    camera->SetAspect(2);
    EXPECT_FLOAT_EQ(camera->Aspect(), 2);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->Aspect(), 9.0F / 16.0F);
}

TEST_F(CameraTest, AnOrthographicCameraMapsItsViewOntoTheScreen) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->GetNode().SetPosition({0, 0, -10});
    // The size 5 is half the view's height; times the aspect it gives half the width, about 8.89.
    const float halfWidth = 5 * 16.0F / 9.0F;

    struct Case {
        Vector3 world, screen;
    };
    // For y = 2.5 the point is halfway from the middle to the top: 540 + 0.5 * 540 = 810. Depth is
    // measured from the camera at z = -10, so world z = 5 gives 15.
    const Case cases[] = {
        {{0, 0, 0}, {960, 540, 10}},
        {{-halfWidth, -5, 0}, {0, 0, 10}},
        {{halfWidth, 5, 5}, {1920, 1080, 15}},
        {{0, 2.5F, -20}, {960, 810, -10}},  // behind the camera: depth is negative
    };
    for (const Case& c : cases) {
        ExpectNear(camera->WorldToScreenPoint(c.world), c.screen);
        ExpectNear(camera->ScreenToWorldPoint(c.screen), c.world);
    }
    // Half of the half width lies a quarter of the view right of the middle: 0.5 + 0.25 = 0.75.
    ExpectNear(camera->WorldToViewportPoint({halfWidth / 2, 0, 0}), {0.75F, 0.5F, 10});
}

TEST_F(CameraTest, APerspectiveCameraShrinksTheViewWithDistance) {
    Camera* camera = MakeCamera();
    camera->SetFieldOfView(90);  // half height = depth
    camera->SetAspect(1);
    ExpectNear(camera->WorldToViewportPoint({0, 1, 1}), {0.5F, 1, 1});
    // At depth 2 the half height is 2, so y = 1 is half of it: 0.5 + 0.25 = 0.75. At depth 1 the
    // same y reached the top edge.
    ExpectNear(camera->WorldToViewportPoint({0, 1, 2}), {0.5F, 0.75F, 2});
    ExpectNear(camera->WorldToViewportPoint({-4, -4, 4}), {0, 0, 4});
    ExpectNear(camera->ViewportToWorldPoint({1, 0.5F, 3}), {3, 0, 3});
}

TEST_F(CameraTest, ConversionsRoundTripForAPlacedAndTurnedCamera) {
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Camera* camera = MakeCamera();
        camera->SetOrthographic(orthographic);
        camera->GetNode().SetPosition({3, -2, -7});
        camera->GetNode().SetRotation(Quaternion::Euler(20, -35, 10));
        const Vector3 points[] = {{0, 0, 0}, {1.5F, 4, 2}, {-6, 1, 9}, {2, -3, 30}};
        for (const Vector3& world : points) {
            const Vector3 screen = camera->WorldToScreenPoint(world);
            ExpectNear(camera->ScreenToWorldPoint(screen), world);
            const Vector3 viewport = camera->WorldToViewportPoint(world);
            ExpectNear(camera->ScreenToViewportPoint(screen), viewport);
            ExpectNear(camera->ViewportToScreenPoint(viewport), screen);
        }
        // Removes this round's camera before the next projection is tried.
        Destroy(&camera->GetSceneObject());
    }
}

TEST_F(CameraTest, AScreenPointRayPassesThroughThePointsShownThere) {
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Camera* camera = MakeCamera();
        camera->SetOrthographic(orthographic);
        camera->GetNode().SetPosition({1, 2, -10});
        camera->GetNode().SetRotation(Quaternion::Euler(0, 15, 0));
        const Vector3 target{2, 3, 4};
        const Vector3 screen = camera->WorldToScreenPoint(target);
        // The depth is passed as 0; the ray depends on where the point is on the screen, and
        // target has to be found along it.
        const Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
        EXPECT_NEAR(ray.direction.Magnitude(), 1, 1e-5F);
        EXPECT_NEAR(camera->WorldToScreenPoint(ray.origin).z, camera->NearClipPlane(), 1e-4F);
        // The direction has length 1, so the dot product is the distance along the ray to the
        // point nearest the target. That point equals the target just when the ray passes through
        // it.
        const float along = Vector3::Dot(target - ray.origin, ray.direction);
        ExpectNear(ray.GetPoint(along), target);
        // Parallel projection: the ray runs along the camera's forward axis wherever the screen
        // point is. In perspective it fans out, so this is not checked there.
        if (orthographic) ExpectNear(ray.direction, camera->GetNode().Rotation() * Vector3{0, 0, 1});
        Destroy(&camera->GetSceneObject());
    }
}

TEST_F(CameraTest, BoxesOutsideTheViewVolumeAreNotSeen) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(true);
    camera->SetAspect(1);
    camera->SetFarClipPlane(100);
    camera->GetNode().SetPosition({0, 0, -10});
    struct Case {
        Vector3 center;
        bool seen;
    };
    // Each box reaches 0.5 from its centre and the view 5 from its axis: 5.4 - 0.5 = 4.9 is still
    // in, 5.6 - 0.5 = 5.1 is out. The far plane is at -10 + 100 = 90, so a box at 90.5 just
    // touches it and counts as seen.
    const Case cases[] = {
        {{0, 0, 0}, true},     {{5.4F, 0, 0}, true},                             // overlaps the right edge
        {{5.6F, 0, 0}, false}, {{0, -5.6F, 0}, false}, {{0, 0, -10.6F}, false},  // behind the near plane
        {{0, 0, 90.5F}, true}, {{0, 0, 90.6F}, false},                           // beyond the far plane
    };
    for (const Case& c : cases) EXPECT_EQ(camera->CanSee({c.center, {0.5F, 0.5F, 0.5F}}), c.seen) << c.center.x;
}

TEST_F(CameraTest, ATurnedCameraSeesAlongItsOwnForwardAxis) {
    Camera* camera = MakeCamera();
    camera->SetFieldOfView(90);
    camera->SetAspect(1);
    camera->GetNode().SetLocalEulerAngles({0, 90, 0});  // looking along +x
    const Vector3 half{0.5F, 0.5F, 0.5F};
    EXPECT_TRUE(camera->CanSee({{10, 0, 0}, half}));
    // The nearest side is at z = 9.9 while the box reaches x = 10.5, so a corner is inside the
    // edge where z equals x. At 11.2 the side is at 10.7, beyond 10.5.
    EXPECT_TRUE(camera->CanSee({{10, 0, 10.4F}, half}));  // the 45-degree edge of the view
    EXPECT_FALSE(camera->CanSee({{10, 0, 11.2F}, half}));
    EXPECT_FALSE(camera->CanSee({{-10, 0, 0}, half}));
    EXPECT_FALSE(camera->CanSee({{0, 0, 10}, half}));
}

TEST_F(CameraTest, ATemplateCarriesTheCameraSettings) {
    const auto stored = Template::FromJsonText("prefab_p/camera", R"({
      "name": "Main Camera", "tag": "MainCamera",
      "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 3.5,
                                                    "nearClipPlane": 0.1, "farClipPlane": 50, "aspect": 0.5}}]})");
    SceneObject* object = Instantiate(*stored);
    auto* camera = object->GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    // The tag has to come through from the template as well, or this camera would not be found.
    EXPECT_EQ(Camera::Main(), camera);
    EXPECT_TRUE(camera->Orthographic());
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 3.5F);
    EXPECT_FLOAT_EQ(camera->NearClipPlane(), 0.1F);
    EXPECT_FLOAT_EQ(camera->FarClipPlane(), 50);
    EXPECT_FLOAT_EQ(camera->Aspect(), 0.5F);

    // Copies the live object this time, not the template, so the settings must survive that path
    // too.
    auto* copy = Instantiate(*object)->GetComponent<Camera>();
    EXPECT_TRUE(copy->Orthographic());
    EXPECT_FLOAT_EQ(copy->Aspect(), 0.5F);
}

}  // namespace
}  // namespace keel::engine

/*
 * Casts rays at box and sphere colliders and checks what they hit, where and at what distance. The
 * Box and Sphere helpers place tagged colliders in the scene, the static Physics queries find them
 * without being handed a list, and the tag of the hit object tells which one was struck. Expected
 * points are worked out from position, size and node scale. The later tests change the scene
 * between queries, by scaling, disabling or destroying, so the order of their statements matters.
 */
#include "engine/scene/Physics.h"

#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SphereCollider.h"
#include "support/VectorNear.h"

namespace keel::engine {
namespace {

using keel::test::ExpectNear;

class PhysicsTest : public ::testing::Test {
protected:
    Player player;
    // The tag doubles as the object's name. Size gives full edge lengths around the node's
    // position, so the default box reaches half a unit to each side.
    BoxCollider* Box(const char* tag, Vector3 position, Vector3 size = {1, 1, 1}) {
        SceneObject* object = SceneObject::Create(tag);
        object->SetTag(tag);
        object->GetNode().SetPosition(position);
        auto* box = object->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
    SphereCollider* Sphere(const char* tag, Vector3 position, float radius) {
        SceneObject* object = SceneObject::Create(tag);
        object->SetTag(tag);
        object->GetNode().SetPosition(position);
        auto* sphere = object->AddComponent<SphereCollider>();
        sphere->SetRadius(radius);
        return sphere;
    }
};

// The sphere's top is at y = 3 + 1 = 4, which is 6 below the ray's origin at 10. The ground box is
// 1 high around y = -1, so its top is at -0.5. RaycastAll is expected to list the nearer hit
// first.
TEST_F(PhysicsTest, TheNearestColliderIsHitWithItsPointNormalAndTag) {
    Box("Ground", {0, -1, 0}, {10, 1, 10});
    Sphere("Enemy", {0, 3, 0}, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 10, 0}, {0, -1, 0}), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Tag(), "Enemy");
    ExpectNear(hit.point, {0, 4, 0});
    ExpectNear(hit.normal, {0, 1, 0});
    EXPECT_NEAR(hit.distance, 6, 1e-4F);

    const auto all = Physics::RaycastAll(Ray({0, 10, 0}, {0, -1, 0}));
    ASSERT_EQ(all.size(), 2U);
    EXPECT_TRUE(all[1].collider->GetSceneObject().CompareTag("Ground"));
    ExpectNear(all[1].point, {0, -0.5F, 0});

    // Past the sphere the ray meets the ground only.
    ASSERT_TRUE(Physics::Raycast(Ray({2, 10, 0}, {0, -1, 0}), hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Tag(), "Ground");
}

TEST_F(PhysicsTest, MissesDistanceLimitsAndRaysFromInside) {
    Box("Wall", {0, 0, 5});
    Sphere("Ball", {0, 0, -5}, 1);
    struct Case {
        Ray ray;
        float maxDistance;
        const char* hitTag;  // nullptr: no hit
    };
    // The wall's near face is at z = 5 - 0.5 = 4.5 and the ball's nearest point at z = -4. A
    // collider that contains the ray's origin is not reported, so the ray from the ball's centre
    // passes out of it and goes on to the wall.
    const Case cases[] = {
        {Ray({0, 0, 0}, {0, 0, 1}), Physics::kInfinity, "Wall"},
        {Ray({0, 0, 0}, {0, 0, 1}), 4.4F, nullptr},  // the face is 4.5 away
        {Ray({0, 0, 0}, {0, 0, -1}), Physics::kInfinity, "Ball"},
        {Ray({0, 0, 0}, {0, 1, 0}), Physics::kInfinity, nullptr},
        {Ray({0, 0.6F, 0}, {0, 0, 1}), Physics::kInfinity, nullptr},  // passes above the wall
        {Ray({0, 0, 5}, {0, 0, 1}), Physics::kInfinity, nullptr},     // starts inside the wall
        {Ray({0, 0, -5}, {0, 0, 1}), Physics::kInfinity, "Wall"},     // from inside the ball onwards
        {Ray({0, 0, 0}, {0, 0, 0}), Physics::kInfinity, nullptr},     // no direction
    };
    for (const Case& c : cases) {
        const auto hit = Physics::Raycast(c.ray, c.maxDistance);
        if (c.hitTag == nullptr) {
            // The origin, direction and limit are printed because the loop would otherwise not
            // show which row failed.
            EXPECT_FALSE(hit.has_value()) << c.ray.origin.z << " " << c.ray.direction.z << " " << c.maxDistance;
        } else {
            ASSERT_TRUE(hit.has_value());
            EXPECT_EQ(hit->collider->GetSceneObject().Tag(), c.hitTag);
        }
    }
}

TEST_F(PhysicsTest, ShapesFollowTheirNodeAndOnlyEnabledOnesCount) {
    BoxCollider* box = Box("Crate", {0, 0, 0}, {1, 1, 1});
    // Scaling comes before turning: the box becomes 4 long on x, then stands along y with a half
    // length of 2. The centre offset of 0.25 scales to 1 and turns upwards with it, which puts the
    // top at 1 + 2 = 3.
    box->GetNode().SetLocalScale({4, 1, 1});
    box->GetNode().SetLocalEulerAngles({0, 0, 90});  // the long side now stands along y
    box->SetCenter({0.25F, 0, 0});                   // one unit up once scaled and turned
    auto hit = Physics::Raycast(Ray({0, 10, 0}, {0, -1, 0}));
    ASSERT_TRUE(hit.has_value());
    ExpectNear(hit->point, {0, 3, 0});
    ExpectNear(hit->normal, {0, 1, 0});
    // The turned box is half a unit wide to each side, so x = 1 misses. Unturned it would have
    // covered x from -1 to 3 and been hit.
    EXPECT_FALSE(Physics::Raycast(Ray({1, 10, 0}, {0, -1, 0})).has_value());

    SphereCollider* ball = Sphere("Ball", {0, 0, 0}, 0.5F);
    // The radius becomes 0.5 * 6 = 3, so the ray along x meets the ball at -3, ahead of the box
    // face at -0.5.
    ball->GetNode().SetLocalScale({1, 6, 2});  // the largest factor scales the radius
    hit = Physics::Raycast(Ray({-10, 0, 0}, {1, 0, 0}));
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.x, -3, 1e-4F);

    // The two ways of switching a collider off are tested together: one on the component, one on
    // its object. This ray would meet both shapes if they still counted.
    ball->SetEnabled(false);
    box->GetSceneObject().SetActive(false);
    EXPECT_FALSE(Physics::Raycast(Ray({-10, 0, 0}, {1, 0, 0})).has_value());
    // Active again before it is destroyed, so that the final miss comes from Destroy() and not
    // from the inactive object. The ball is still disabled and cannot be hit instead.
    box->GetSceneObject().SetActive(true);
    Destroy(&box->GetSceneObject());
    // The result is checked after a full frame, which leaves room for destruction to be carried
    // out during the step.
    player.Step(0.016F);
    EXPECT_FALSE(Physics::Raycast(Ray({0, 10, 0}, {0, -1, 0})).has_value());
}

// The pixel (400, 300) is the middle of the 800 by 600 screen, so its ray runs along the camera's
// view direction whatever the field of view. Tilted 45 degrees down from (0, 10, -10), it drops 10
// while moving 10 forward and meets the ground's top face, at y = -0.5 + 0.5 = 0, in the origin.
TEST_F(PhysicsTest, AScreenPointRayFromTheCameraFindsTheTaggedSurface) {
    SceneObject* object = SceneObject::Create("Main Camera");
    object->SetTag("MainCamera");
    auto* camera = object->AddComponent<Camera>();
    camera->SetScreenSize(800, 600);
    camera->GetNode().SetPosition({0, 10, -10});
    camera->GetNode().SetLocalEulerAngles({45, 0, 0});  // looking down at the ground
    Box("Ground", {0, -0.5F, 0}, {100, 1, 100});
    const Ray ray = Camera::Main()->ScreenPointToRay({400, 300, 0});
    const auto hit = Physics::Raycast(ray);
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->collider->GetSceneObject().CompareTag("Ground"));
    ExpectNear(hit->point, {0, 0, 0});
}

}  // namespace
}  // namespace keel::engine

/*
 * Checks a sprite renderer's world bounds and its visibility to the camera. The fixture provides
 * the main camera, and each test adds an object with a renderer and moves, disables or resizes
 * things. Visibility is worked out during a frame step, so tests step the player after a change
 * before expecting the renderer to appear. VisibilityLog sits on the same object as the renderer
 * and collects its notifications, which lets the tests check that changes are reported once and in
 * order.
 */
#include "engine/scene/SpriteRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"
#include "engine/scene/VisibilityHandler.h"
#include "support/VectorNear.h"

namespace keel::engine {
namespace {

using keel::test::ExpectNear;

// Records the notifications its object's renderer sends.
class VisibilityLog final : public Component, public VisibilityHandler {
public:
    // Kept in order of arrival, so a repeated or missing notification shows up when the list is
    // compared.
    std::vector<std::string> events;
    void OnBecameVisible() override { events.emplace_back("visible"); }
    void OnBecameInvisible() override { events.emplace_back("invisible"); }
};

// Width and height are pixels and ppu is pixels per world unit: 200 by 100 at the default 100
// gives a sprite of 2 by 1 units. The pivot is a fraction of the size and marks the point that
// sits on the node.
std::shared_ptr<Sprite> MakeSprite(float width, float height, Vector2 pivot = {0.5F, 0.5F}, float ppu = 100) {
    return std::make_shared<Sprite>("hero", nullptr, Rect(0, 0, width, height), pivot, ppu);
}

class SpriteRendererTest : public ::testing::Test {
protected:
    Player player;
    Camera* camera = nullptr;
    // An orthographic size of 5 is half the view's height, and an aspect of 1 makes the width
    // equal, so the camera sees x and y from -5 to 5 until a test moves it. It stands at z = -10
    // to have objects at z = 0 in front of it.
    void SetUp() override {
        SceneObject* object = SceneObject::Create("Main Camera");
        object->SetTag("MainCamera");
        camera = object->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(5);
        camera->SetAspect(1);
        camera->GetNode().SetPosition({0, 0, -10});
    }
};

TEST_F(SpriteRendererTest, BoundsFollowTheSpritePivotScaleAndDrawMode) {
    SceneObject* object = SceneObject::Create("hero");
    object->GetNode().SetPosition({1, 2, 0});
    object->GetNode().SetLocalScale({2, 3, 1});
    auto* renderer = object->AddComponent<SpriteRenderer>();
    // With the pivot in the lower left corner, the bounds start at the node's position and grow
    // right and up. Scaled by (2, 3), the 2 by 1 sprite ends at (1 + 4, 2 + 3) = (5, 5).
    renderer->SetSprite(MakeSprite(200, 100, {0, 0}));
    // Size is in local units and leaves the node's scale out.
    EXPECT_EQ(renderer->Size(), Vector2(2, 1));
    Bounds bounds = renderer->WorldBounds();
    ExpectNear(bounds.Min(), {1, 2, 0});
    ExpectNear(bounds.Max(), {5, 5, 0});

    renderer->SetDrawMode(SpriteDrawMode::Tiled);
    // In tiled mode the size replaces the sprite's own: 0.5 * 2 = 1 wide, so the right edge moves
    // to x = 2.
    renderer->SetSize({0.5F, 1});
    ExpectNear(renderer->WorldBounds().Max(), {2, 5, 0});
    renderer->SetDrawMode(SpriteDrawMode::Simple);
    ExpectNear(renderer->WorldBounds().Max(), {5, 5, 0});  // simple mode ignores the size
}

TEST_F(SpriteRendererTest, VisibilityChangesAreNotifiedOnceEach) {
    SceneObject* object = SceneObject::Create("hero");
    auto* log = object->AddComponent<VisibilityLog>();
    auto* renderer = object->AddComponent<SpriteRenderer>();
    player.Step(0.016F);
    EXPECT_FALSE(renderer->IsVisible());  // no sprite, nothing drawn
    EXPECT_TRUE(log->events.empty());

    renderer->SetSprite(MakeSprite(100, 100));
    player.Step(0.016F);
    // A second step with nothing changed must not add another "visible".
    player.Step(0.016F);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_EQ(log->events, std::vector<std::string>{"visible"});

    // The sprite's left edge is at 5.4 - 0.5 = 4.9, inside the view's edge at 5. At 5.6 it is at
    // 5.1 and the sprite is out.
    object->GetNode().SetPosition({5.4F, 0, 0});  // half a unit wide: still overlaps the edge
    player.Step(0.016F);
    EXPECT_EQ(log->events.size(), 1U);
    object->GetNode().SetPosition({5.6F, 0, 0});
    player.Step(0.016F);
    EXPECT_EQ(log->events, (std::vector<std::string>{"visible", "invisible"}));

    // Moving the camera instead of the object also counts: the view now covers x from 0 to 10.
    camera->GetNode().SetPosition({5, 0, -10});  // the camera follows
    player.Step(0.016F);
    EXPECT_EQ(log->events.back(), "visible");
    EXPECT_EQ(log->events.size(), 3U);
}

TEST_F(SpriteRendererTest, NoCameraOrAHiddenRendererMeansInvisible) {
    SceneObject* object = SceneObject::Create("hero");
    auto* log = object->AddComponent<VisibilityLog>();
    auto* renderer = object->AddComponent<SpriteRenderer>();
    renderer->SetSprite(MakeSprite(100, 100));
    player.Step(0.016F);
    ASSERT_TRUE(renderer->IsVisible());

    renderer->SetEnabled(false);
    // Disabling takes effect at once, without a step; a switched-off camera below is checked after
    // the next one.
    EXPECT_FALSE(renderer->IsVisible());
    renderer->SetEnabled(true);
    player.Step(0.016F);
    EXPECT_TRUE(renderer->IsVisible());

    camera->SetEnabled(false);
    player.Step(0.016F);
    EXPECT_FALSE(renderer->IsVisible());
    // Four entries show that the disabled renderer and the missing camera each sent their own
    // "invisible".
    EXPECT_EQ(log->events, (std::vector<std::string>{"visible", "invisible", "visible", "invisible"}));
}

TEST_F(SpriteRendererTest, APerspectiveCameraSeesWhatIsInFrontOfIt) {
    camera->SetOrthographic(false);
    camera->SetFieldOfView(90);
    SceneObject* object = SceneObject::Create("hero");
    auto* renderer = object->AddComponent<SpriteRenderer>();
    renderer->SetSprite(MakeSprite(100, 100));
    struct Case {
        Vector3 position;
        bool visible;
    };
    // At 90 degrees and an aspect of 1, half the view's width equals the distance from the camera.
    // At z = 0 that is 10, so the sprite's near edge is inside at 10.4 - 0.5 = 9.9 and outside at
    // 10.1. At z = 20 the distance is 30 and x = 20 is well inside, while z = -20 lies behind the
    // camera.
    const Case cases[] = {
        {{0, 0, 0}, true}, {{10.4F, 0, 0}, true}, {{10.6F, 0, 0}, false}, {{0, 0, -20}, false}, {{20, 0, 20}, true}};
    for (const Case& c : cases) {
        object->GetNode().SetPosition(c.position);
        player.Step(0.016F);
        EXPECT_EQ(renderer->IsVisible(), c.visible) << c.position.x << "," << c.position.z;
    }
}

}  // namespace
}  // namespace keel::engine

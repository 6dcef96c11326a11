/*
 * Exercises a set of small components and one device rating helper, each in a scene of its own.
 * Most tests build an object, set the component's fields, step the Player by fixed amounts and
 * compare the transform, colour or recorded callbacks with values worked out by hand. The device
 * rating instead runs over a table of made-up hardware, written into DeviceInfo and cleared after
 * each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceInfo.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/tweening/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"
#include "shell/ui/AlwaySamePosition.h"
#include "shell/ui/DevicePerformanceUtil.h"
#include "shell/ui/Floating.h"
#include "shell/ui/ListenVisable.h"
#include "shell/ui/LookAt.h"
#include "shell/ui/PunchScale.h"
#include "shell/ui/Rolling.h"
#include "shell/ui/RootMark.h"
#include "shell/ui/Shrink.h"
#include "shell/ui/StageletActiveListener.h"
#include "support/LogCapture.h"
#include "support/VectorNear.h"

namespace keel {
namespace {

using namespace engine;
using keel::test::ExpectNear;

class SmallBehavioursTest : public ::testing::Test {
protected:
    // Steps of a fixed 0.1 s make speeds easy to check: five frames are half a second.
    void Frames(int n, float dt = 0.1F) {
        for (int i = 0; i < n; ++i) player.Step(dt);
    }
    Player player;
};

// ---- DevicePerformanceUtil ----

struct DeviceCase {
    const char* name;
    int vendor;
    int cores;
    int graphics;
    int system;
    DevicePerformanceLevel expected;
    // The log lines expected in order; a rating decided early leaves the later readings out.
    std::vector<std::string> lines;
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class DevicePerformanceTest : public ::testing::TestWithParam<DeviceCase> {
protected:
    // The DeviceInfo values are static and would otherwise leak into whichever test runs next.
    ~DevicePerformanceTest() override {
        DeviceInfo::SetProcessorCount(std::nullopt);
        DeviceInfo::SetSystemMemorySize(std::nullopt);
        DeviceInfo::SetGraphicsMemorySize(0);
        DeviceInfo::SetGraphicsDeviceVendorID(0);
    }
};

TEST_P(DevicePerformanceTest, RatesTheDeviceAndLogsWhatItRead) {
    const DeviceCase& c = GetParam();
    DeviceInfo::SetGraphicsDeviceVendorID(c.vendor);
    DeviceInfo::SetProcessorCount(c.cores);
    DeviceInfo::SetGraphicsMemorySize(c.graphics);
    DeviceInfo::SetSystemMemorySize(c.system);
    // Capturing starts after the values are set, so the list compared holds what the rating itself
    // logs.
    test::LogCapture log;
    EXPECT_EQ(DevicePerformanceUtil::GetDevicePerformanceLevel(), c.expected);
    EXPECT_EQ(log->Lines(), c.lines);
}

using L = DevicePerformanceLevel;
// Vendor 0x8086 is rated Low before anything is logged, four cores after the first line, and the
// rest after all three. With 6000 of graphics memory, 4000 of system memory still gives Mid while
// 3999 gives Low; 5999 holds a device at Mid even with 8000 of system memory.
INSTANTIATE_TEST_SUITE_P(
    Devices, DevicePerformanceTest,
    ::testing::Values(
        DeviceCase{"HighEnd", 0x10DE, 8, 8000, 8000, L::High, {"CPU核心数:8", "显存:8000", "内存:8000"}},
        DeviceCase{"BigGraphicsMidMemory", 0x10DE, 8, 6000, 4000, L::Mid, {"CPU核心数:8", "显存:6000", "内存:4000"}},
        DeviceCase{"BigGraphicsLittleMemory", 0x10DE, 8, 6000, 3999, L::Low, {"CPU核心数:8", "显存:6000", "内存:3999"}},
        DeviceCase{"JustBelowBigGraphics", 0x10DE, 8, 5999, 8000, L::Mid, {"CPU核心数:8", "显存:5999", "内存:8000"}},
        DeviceCase{"MidGraphicsLittleMemory", 0x10DE, 8, 3000, 3000, L::Low, {"CPU核心数:8", "显存:3000", "内存:3000"}},
        DeviceCase{"LittleGraphics", 0x10DE, 8, 1999, 8000, L::Low, {"CPU核心数:8", "显存:1999", "内存:8000"}},
        DeviceCase{"FourCores", 0x10DE, 4, 8000, 16000, L::Low, {"CPU核心数:4"}},
        DeviceCase{"IntegratedGraphicsVendor", 0x8086, 16, 8000, 16000, L::Low, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- motion ----

TEST_F(SmallBehavioursTest, FloatingBobsEnabledAxesAndPausesWithItsObject) {
    SceneObject* still = SceneObject::Create("still");
    auto* none = still->AddComponent<Floating>();
    SceneObject* bob = SceneObject::Create("bob");
    auto* floating = bob->AddComponent<Floating>();
    floating->y = true;
    floating->gap = 10;
    // The axis switches are set after AddComponent, and the tweens are looked at only once a frame
    // has run.
    Frames(1);
    EXPECT_FALSE(none->ax || none->ay || none->az);
    ASSERT_TRUE(floating->ay);
    EXPECT_FALSE(floating->ax);
    Frames(5);
    const float moved = bob->GetNode().LocalPosition().y;
    EXPECT_GT(moved, 0);
    // The bound is twice the gap of 10.
    EXPECT_LE(moved, 20);
    bob->SetActive(false);
    // Holds at once, with no frame between, so the pause comes from the deactivation itself.
    EXPECT_FALSE(floating->ay->IsPlaying());
    Frames(5);
    EXPECT_EQ(bob->GetNode().LocalPosition().y, moved);
    // Kept to show that waking again resumes this same tween; a second one would start from the
    // shifted position and let the object drift.
    const auto tween = floating->ay;
    bob->SetActive(true);
    EXPECT_EQ(floating->ay, tween);
    EXPECT_TRUE(tween->IsPlaying());
}

TEST_F(SmallBehavioursTest, PunchScaleBeatsForeverAndComesBackToItsScale) {
    SceneObject* heart = SceneObject::Create("heart");
    auto* punch = heart->AddComponent<PunchScale>();
    // The tween exists as soon as the component is added, before any frame.
    ASSERT_TRUE(punch->Punch());
    Frames(3);
    EXPECT_NE(heart->GetNode().LocalScale().x, 1);
    Frames(50);
    // After 5.3 s it still plays and has finished at least four loops, so it does not stop after
    // one beat.
    EXPECT_TRUE(punch->Punch()->IsPlaying());
    EXPECT_GE(punch->Punch()->CompletedLoops(), 4);
}

TEST_F(SmallBehavioursTest, RollingTurnsPerAngleTimesAHundredDegreesASecond) {
    SceneObject* wheel = SceneObject::Create("wheel");
    auto* rolling = wheel->AddComponent<Rolling>();
    rolling->perAngle = 0.5F;
    rolling->z = true;
    Frames(5);  // 0.5 s at 50 degrees a second
    // 25 degrees needs all five steps to turn the wheel, the first included; x was not enabled and
    // stays at 0.
    EXPECT_NEAR(wheel->GetNode().LocalEulerAngles().z, 25, 1e-3);
    EXPECT_NEAR(wheel->GetNode().LocalEulerAngles().x, 0, 1e-3);
}

TEST_F(SmallBehavioursTest, ShrinkTurnsAtAlphaOneAndAtAlphaZero) {
    SceneObject* glow = SceneObject::Create("glow");
    glow->AddComponent<UIRect>();
    auto* image = glow->AddComponent<Image>();
    auto* shrink = glow->AddComponent<Shrink>();
    image->SetColor({1, 0.5F, 0.25F, 1});
    Frames(1);  // 0.5 alpha a second for 0.1 s
    // True while the alpha falls. At 1 the direction turns first and the step is applied in the
    // same frame, so 1 becomes 0.95.
    EXPECT_TRUE(shrink->revert);
    EXPECT_NEAR(image->GetColor().a, 0.95F, 1e-5);
    EXPECT_FLOAT_EQ(image->GetColor().g, 0.5F);
    // Sets the alpha to the lower end directly rather than waiting the 19 frames it would take
    // from 0.95.
    image->SetColor({1, 0.5F, 0.25F, 0});
    Frames(1);
    EXPECT_FALSE(shrink->revert);
    EXPECT_NEAR(image->GetColor().a, 0.05F, 1e-5);
    Frames(1);
    EXPECT_NEAR(image->GetColor().a, 0.1F, 1e-5);
}

TEST_F(SmallBehavioursTest, AlwaySamePositionFollowsTheMainCameraWhenToldTo) {
    SceneObject* cameraObject = SceneObject::Create("camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<Camera>();
    cameraObject->GetNode().SetPosition({3, 4, -10});
    SceneObject* holder = SceneObject::Create("holder");
    // Asleep while the flag is set, so that the component wakes with it already true.
    holder->SetActive(false);
    auto* same = holder->AddComponent<AlwaySamePosition>();
    same->NoTargetWithCamera = true;
    holder->SetActive(true);
    Frames(1);
    ExpectNear(holder->GetNode().Position(), Vector3{3, 4, -10});
    auto* idle = SceneObject::Create("idle")->AddComponent<AlwaySamePosition>();
    Frames(1);
    // A main camera exists here too, but without the flag it is not taken as the target.
    EXPECT_FALSE(idle->target);
}

// ---- layout ----

TEST_F(SmallBehavioursTest, LookAtFollowsBelowItsTargetInsideTheViewBounds) {
    SceneObject* cameraObject = SceneObject::Create("camera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->SetAspect(2);
    auto* look = cameraObject->AddComponent<LookAt>();
    cameraObject->GetNode().SetPosition({7, 7, 7});
    Frames(1);
    ExpectNear(cameraObject->GetNode().Position(), Vector3{7, 7, 7});  // no target: nothing

    LookAt::Flash();
    // Half the view: size 5 is the half height, and aspect 2 makes the half width 10.
    ExpectNear(LookAt::cameraSize, Vector3{10, 5, 0});
    LookAt::minSize({-20, -20, 0});
    LookAt::maxSize({20, 20, 0});
    // The limits read back are those of the camera's centre, drawn in by half the view: -20 + 10 =
    // -10 and -20 + 5 = -15. Flash comes first because it supplies that half view.
    ExpectNear(LookAt::minSize(), Vector3{-10, -15, 0});
    ExpectNear(LookAt::maxSize(), Vector3{10, 15, 0});
    SceneObject* hero = SceneObject::Create("hero");
    look->target(hero);
    hero->GetNode().SetPosition({4, 3, 0});
    Frames(1);
    // The camera stands 1 below the target and at z -1, whatever its own z was.
    ExpectNear(cameraObject->GetNode().Position(), Vector3{4, 2, -1});
    hero->GetNode().SetPosition({30, -30, 0});
    Frames(1);
    // One below the hero would be (30, -31); both axes are held at their limits.
    ExpectNear(cameraObject->GetNode().Position(), Vector3{10, -15, -1});
    LookAt::minSize({40, 0, 0});  // a minimum beyond the maximum: the maximum wins
    // The minimum reads (50, 5) and the maximum (10, 15). On x the two cross and 10 is taken; on y
    // 0 is raised to 5; z passes through.
    ExpectNear(LookAt::CameraPositionFix({0, 0, 3}), Vector3{10, 5, 3});
}

TEST_F(SmallBehavioursTest, RootMarkStretchesBetweenItsPointsAndKeepsItsChildUpright) {
    SceneObject* bar = SceneObject::Create("bar");
    bar->AddComponent<UIRect>()->SetSizeDelta({10, 6});
    SceneObject* label = SceneObject::Create("label", bar);
    auto* mark = bar->AddComponent<RootMark>();
    mark->SetStartPoint({1, 1});
    mark->SetEndPoint({1, 3});
    mark->FlashPosition();
    const Vector2 size = mark->rect->SizeDelta();
    // The points are 2 apart and the width is a hundred times that, while the height of 6 is kept.
    EXPECT_FLOAT_EQ(size.x, 200);
    EXPECT_FLOAT_EQ(size.y, 6);
    ExpectNear(bar->GetNode().LocalPosition(), Vector3{1, 2, 0});
    EXPECT_NEAR(bar->GetNode().LocalEulerAngles().z, 90, 1e-3);
    // The bar is turned by 90 and the child by -90 against it, which reads as 270, so the label
    // stays level in the world.
    EXPECT_NEAR(label->GetNode().LocalEulerAngles().z, 270, 1e-3);

    mark->SetEndPoint({1, 1});
    // Two equal points have no direction; the angle must come out as 0 and the length as 0.
    mark->FlashPosition();
    EXPECT_FLOAT_EQ(mark->rect->SizeDelta().x, 0);
    ExpectNear(bar->GetNode().LocalPosition(), Vector3{1, 1, 0});
    EXPECT_NEAR(bar->GetNode().LocalEulerAngles().z, 0, 1e-3);
}

TEST_F(SmallBehavioursTest, ListenActiveEventReportsActivationWithTheLatestCallback) {
    SceneObject* stage = SceneObject::Create("stage");
    std::vector<std::string> seen;
    auto& listener = _StageletActiveListener::ListenActiveEvent(
        stage->GetNode(), [&](bool on) { seen.push_back(std::string("old ") + (on ? "on" : "off")); });
    auto& again =
        _StageletActiveListener::ListenActiveEvent(*stage, [&](bool on) { seen.push_back(on ? "on" : "off"); });
    // One listener per object: the second call finds the first component and replaces its
    // callback, so no "old" entry is ever recorded.
    EXPECT_EQ(&listener, &again);
    stage->SetActive(false);
    stage->SetActive(true);
    again.SetEnabled(false);
    // Deactivating, activating and disabling the component each report once; registering on an
    // object already active reports nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"off", "on", "off"}));
    // The conforming name is the same function.
    seen.clear();
    auto& third = StageletActiveListenerExtensions::ListenActiveEvent(
        *stage, [&](bool on) { seen.push_back(on ? "3 on" : "3 off"); });
    EXPECT_EQ(&third, &listener);
    again.SetEnabled(true);
    // The callback writes to the local seen, which is gone by the time the fixture's player is
    // destroyed.
    again.SetEnabled(false);  // disabled, so the teardown calls nothing
    EXPECT_EQ(seen, (std::vector<std::string>{"3 on", "3 off"}));
}

TEST_F(SmallBehavioursTest, ListenVisableTellsWhenTheRendererEntersAndLeavesTheView) {
    SceneObject* cameraObject = SceneObject::Create("camera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5);
    camera->SetAspect(1);
    cameraObject->GetNode().SetPosition({0, 0, -10});
    SceneObject* coin = SceneObject::Create("coin");
    auto* listen = coin->AddComponent<ListenVisable>();
    std::vector<std::string> seen;
    listen->onVisable = [&seen] { seen.emplace_back("visible"); };
    listen->onInvisable = [&seen] { seen.emplace_back("invisible"); };
    coin->AddComponent<SpriteRenderer>()->SetSprite(
        std::make_shared<Sprite>("coin", nullptr, Rect(0, 0, 100, 100), Vector2{0.5F, 0.5F}));
    Frames(2);
    // The view reaches 5 units to each side of the origin, so 50 is well outside it.
    coin->GetNode().SetPosition({50, 0, 0});
    Frames(2);
    // Two frames in each place give one report each: the callbacks mark the change, not every
    // frame.
    EXPECT_EQ(seen, (std::vector<std::string>{"visible", "invisible"}));
}

TEST_F(SmallBehavioursTest, TemplatesCarryTheBehavioursWithTheirFields) {
    for (const char* name : {"AlwaySamePosition", "Floating", "PunchScale", "Rolling", "Shrink", "ListenVisable",
                             "LookAt", "RootMark", "StageletActiveListener"})
        EXPECT_NE(ComponentRegistry::Global().Find(name), nullptr) << name;
    const auto stored = Template::FromJsonText("ui_p/float", R"({"name": "float", "components": [
        {"type": "Floating", "fields": {"y": true, "gap": 3, "time": 0.5}},
        {"type": "Rolling", "fields": {"perAngle": 2, "z": true}}]})");
    SceneObject* made = Instantiate(*stored);
    const auto* floating = made->GetComponent<Floating>();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->y);
    EXPECT_EQ(floating->gap, 3);
    EXPECT_FLOAT_EQ(floating->time, 0.5F);
    EXPECT_FLOAT_EQ(made->GetComponent<Rolling>()->perAngle, 2);
    // Copying a live object must carry the loaded field values over as well, not the defaults.
    EXPECT_EQ(Instantiate(*made)->GetComponent<Floating>()->gap, 3);
}

}  // namespace
}  // namespace keel

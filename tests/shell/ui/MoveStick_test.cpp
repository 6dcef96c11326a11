#include "shell/ui/MoveStick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/scene/Camera.h"
#include "engine/ui/UiFixture.h"
#include "shell/ui/MoveStickExtend_.h"
#include "support/LogCapture.h"
#include "support/VectorNear.h"

namespace keel {
namespace {

using namespace engine;
using keel::test::ExpectNear;

// The touch area is the lower-left quarter of a 1080 x 1920 screen, [0, 540] x [0, 960], with
// its pivot in the middle; the base (200 wide: radius 100) starts in its middle at (270, 480)
// and carries a 60-pixel knob. Everything the joystick reports is recorded as text.
class MoveStickTest : public UiFixture {
protected:
    MoveStickTest() {
        Input::Reset();
        SceneObject* areaObject = SceneObject::Create("area", canvas);
        area = areaObject->AddComponent<UIRect>();
        area->SetAnchorMin({0, 0});
        area->SetAnchorMax({0, 0});
        area->SetSizeDelta({540, 960});
        area->SetAnchoredPosition({270, 480});
        SceneObject* baseObject = SceneObject::Create("base", areaObject);
        base = baseObject->AddComponent<UIRect>();
        base->SetSizeDelta({200, 200});
        baseImage = baseObject->AddComponent<Image>();
        SceneObject* knobObject = SceneObject::Create("knob", baseObject);
        knob = knobObject->AddComponent<UIRect>();
        knob->SetSizeDelta({60, 60});
        knobImage = knobObject->AddComponent<Image>();
        stick = baseObject->AddComponent<MoveStick>();
        stick->onBeginDrag = [this] { log.emplace_back("begin"); };
        stick->onEndDrag = [this] { log.emplace_back("end"); };
        stick->dragDirection = [this](Vector2 d) { directions.push_back(d); };
        stick->onDraging = [this](float angle) { angles.push_back(angle); };
    }
    ~MoveStickTest() override { Input::Reset(); }

    void Frame() { player.Step(kFrame); }
    // Puts touch 0 at a point for one frame (beginning it when it is not down).
    void TouchAt(Vector2 at) {
        if (Input::TouchCount() == 0)
            Input::BeginTouch(0, at);
        else
            Input::MoveTouch(0, at);
        Frame();
    }
    void Lift(int fingerId = 0) {
        Input::EndTouch(fingerId);
        Frame();
    }
    Vector2 BaseOnScreen() const { return Vector2(base->GetNode().Position()); }

    UIRect* area = nullptr;
    UIRect* base = nullptr;
    UIRect* knob = nullptr;
    Image* baseImage = nullptr;
    Image* knobImage = nullptr;
    MoveStick* stick = nullptr;
    std::vector<std::string> log;
    std::vector<Vector2> directions;
    std::vector<float> angles;
};

TEST_F(MoveStickTest, StartTakesTheRectanglesImagesAndRadius) {
    Frame();
    EXPECT_EQ(stick->parentRect.Get(), area);
    EXPECT_EQ(stick->selfRect.Get(), base);
    EXPECT_EQ(stick->center.Get(), knob);
    EXPECT_EQ(stick->selfImg.Get(), baseImage);
    EXPECT_EQ(stick->centerImg.Get(), knobImage);
    EXPECT_FLOAT_EQ(stick->GetRadius(), 100);
    EXPECT_FALSE(stick->worldCamera);
    EXPECT_TRUE(static_cast<bool>(stick->dragEvent));
}

TEST_F(MoveStickTest, ADragReportsDirectionAndAngleEveryFrameUntilTheFingerLifts) {
    Frame();
    TouchAt({100, 100});  // followed from here
    TouchAt({100.2F, 100});
    EXPECT_TRUE(stick->lastTouch);
    EXPECT_FALSE(stick->drag);  // moved less than deltaMin
    EXPECT_TRUE(log.empty());

    TouchAt({150, 100});  // the drag begins: the base jumps to the finger, the knob waits
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    ExpectNear(BaseOnScreen(), {150, 100});
    ExpectNear(knob->GetNode().LocalPosition(), {0, 0, 0});
    EXPECT_TRUE(angles.empty());

    TouchAt({180, 140});   // inside the circle: the knob follows the finger
    TouchAt({-150, 100});  // beyond the rim: the knob stops there, in the finger's direction
    TouchAt({150, 50});    // straight below
    ExpectNear(knob->GetNode().LocalPosition(), {0, -50, 0});
    ASSERT_EQ(angles.size(), 3U);
    EXPECT_NEAR(angles[0], 53.1301F, 1e-3F);
    EXPECT_NEAR(angles[1], 180, 1e-3F);
    EXPECT_NEAR(angles[2], 270, 1e-3F);
    ASSERT_EQ(directions.size(), 3U);
    ExpectNear(directions[0], {0.6F, 0.8F});
    ExpectNear(directions[1], {-1, 0});
    ExpectNear(directions[2], {0, -1});

    Lift();  // the ended touch is still on the screen for this frame
    EXPECT_EQ(angles.size(), 4U);
    EXPECT_EQ(log.size(), 1U);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    ExpectNear(knob->GetNode().LocalPosition(), {0, 0, 0});
    EXPECT_FALSE(stick->lastTouch);
    EXPECT_FALSE(stick->drag);
    EXPECT_FALSE(baseImage->Enabled());
    EXPECT_FALSE(knobImage->Enabled());

    TouchAt({300, 300});  // the next drag shows the images again
    TouchAt({310, 300});
    EXPECT_TRUE(baseImage->Enabled());
    EXPECT_TRUE(knobImage->Enabled());
    EXPECT_EQ(log.back(), "begin");
}

TEST_F(MoveStickTest, ATouchOutsideTheAreaIsFollowedFromTheFirstFrameItIsInside) {
    Frame();
    TouchAt({800, 1500});
    TouchAt({900, 1500});
    EXPECT_FALSE(stick->lastTouch);
    TouchAt({100, 200});  // now inside: this is where it started
    ExpectNear(stick->lastClickPosition, {100, 200, 0});
    TouchAt({100, 200.4F});
    EXPECT_TRUE(log.empty());
    TouchAt({100, 200.5F});  // exactly deltaMin
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    Lift();
    Frame();

    // A touch that begins, stays put and lifts is dropped without a word.
    TouchAt({100, 100});
    Lift();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(MoveStickTest, ADragBegunOutsideTheAreaLeavesTheBaseWhereItIs) {
    Frame();
    TouchAt({530, 500});
    TouchAt({600, 500});  // the finger has left the area by the time the drag begins
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    ExpectNear(BaseOnScreen(), {270, 480});
    TouchAt({300, 480});
    ExpectNear(knob->GetNode().LocalPosition(), {30, 0, 0});
}

// A touch area whose pivot is not its middle (here its bottom edge, as a bar along the foot of
// a panel): the base still lands under the finger, the knob's direction is the finger's, and at
// the end of the drag the base goes back to where it stood.
TEST_F(MoveStickTest, TheBaseFollowsTheFingerWhereverTheAreasPivotIsAndReturnsToRest) {
    area->SetPivot({0.5F, 0});
    area->SetAnchoredPosition({270, 0});  // still [0, 540] x [0, 960] on the screen
    Frame();
    ExpectNear(BaseOnScreen(), {270, 480});
    struct Case {
        Vector2 towards;
        Vector2 direction;
    };
    const float d = 0.70710678F;
    for (const Case& c :
         {Case{{1, 0}, {1, 0}}, Case{{1, 1}, {d, d}}, Case{{0, 1}, {0, 1}}, Case{{-1, 1}, {-d, d}},
          Case{{-1, 0}, {-1, 0}}, Case{{-1, -1}, {-d, -d}}, Case{{0, -1}, {0, -1}}, Case{{1, -1}, {d, -d}}}) {
        SCOPED_TRACE(testing::Message() << "towards " << c.towards.x << ", " << c.towards.y);
        TouchAt({200, 150});
        TouchAt({210, 150});  // the drag begins: the base jumps under the finger
        ExpectNear(BaseOnScreen(), {210, 150});
        TouchAt({210 + 40 * c.towards.x, 150 + 40 * c.towards.y});
        ExpectNear(directions.back(), c.direction);
        Lift();
        Frame();
        ExpectNear(BaseOnScreen(), {270, 480});
        ExpectNear(knob->GetNode().LocalPosition(), {0, 0, 0});
    }
}

TEST_F(MoveStickTest, OnlyTouchZeroCountsAndTheDragLastsWhileAnyFingerStays) {
    Frame();
    TouchAt({100, 100});
    TouchAt({120, 100});
    ASSERT_TRUE(stick->drag);
    Input::BeginTouch(1, {120, 1500});
    TouchAt({160, 100});
    ExpectNear(knob->GetNode().LocalPosition(), {40, 0, 0});

    Lift(0);
    Frame();  // finger 1 is touch 0 now: the knob goes where it is, and the drag goes on
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    EXPECT_NEAR(angles.back(), 90, 1e-3F);
    Lift(1);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(MoveStickTest, AClosedStickFreezesUntilOpenedAgain) {
    Frame();
    TouchAt({100, 100});
    TouchAt({120, 100});
    stick->SetOpen(false);
    TouchAt({150, 100});
    Lift();
    Frame();
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    EXPECT_TRUE(stick->lastTouch);
    EXPECT_TRUE(stick->drag);
    EXPECT_TRUE(angles.empty());
    stick->SetOpen(true);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(MoveStickTest, TheKnobAtTheCentreHasNoDirectionAndAngleZero) {
    Frame();
    TouchAt({100, 100});
    TouchAt({110, 100});  // the base jumps under the finger
    TouchAt({110, 100});
    ASSERT_EQ(angles.size(), 1U);
    EXPECT_EQ(angles[0], 0);
    ExpectNear(directions[0], {0, 0});
    EXPECT_EQ(stick->direction, Vector3());
}

TEST_F(MoveStickTest, OnCircleKeepsTheKnobOnTheRim) {
    stick->onCircle = true;
    Frame();
    TouchAt({100, 100});
    TouchAt({110, 100});
    TouchAt({110, 90});  // ten below the centre: pushed out to the rim
    ExpectNear(knob->GetNode().LocalPosition(), {0, -100, 0});
    EXPECT_NEAR(angles.back(), 270, 1e-3F);
}

TEST_F(MoveStickTest, WithoutEndFadeTheImagesStayAsTheyAre) {
    stick->endFade = false;
    baseImage->SetEnabled(false);
    Frame();
    TouchAt({100, 100});
    TouchAt({110, 100});
    Lift();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(baseImage->Enabled());
    EXPECT_TRUE(knobImage->Enabled());
    stick->SetAlpha(true);
    EXPECT_FALSE(baseImage->Enabled());
}

TEST_F(MoveStickTest, ACameraCanvasMeasuresTouchesThroughTheMainCamera) {
    SceneObject* cameraObject = SceneObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    auto* rootCanvas = canvas->GetComponent<Canvas>();
    rootCanvas->SetRenderMode(RenderMode::ScreenSpaceCamera);
    rootCanvas->SetWorldCamera(camera);
    Frame();
    ASSERT_TRUE(stick->worldCamera);

    TouchAt({100, 100});
    TouchAt({150, 100});
    ExpectNear(Vector2(camera->WorldToScreenPoint(base->GetNode().Position())), {150, 100}, 0.05F);
    TouchAt({180, 140});
    ASSERT_EQ(angles.size(), 1U);
    EXPECT_NEAR(angles[0], 53.1301F, 0.01F);
    ExpectNear(knob->GetNode().LocalPosition(), {30, 40, 0}, 0.05F);
}

TEST_F(MoveStickTest, ABaseWithoutAKnobFailsItsFramesWithAnErrorAndNothingElse) {
    keel::test::LogCapture capture;
    Destroy(&knob->GetSceneObject());
    Frame();
    TouchAt({100, 100});
    TouchAt({120, 100});
    TouchAt({140, 100});
    EXPECT_EQ(log, std::vector<std::string>{"begin"});
    const auto errors = capture->Lines(LogLevel::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("MoveStick: no knob"), std::string::npos) << errors.back();
}

TEST_F(MoveStickTest, ATemplateCarriesTheSwitches) {
    const auto stored = Template::FromJsonText("ui_p/stick", R"({"name": "stick", "components": [
        {"type": "UIRect"}, {"type": "MoveStick", "fields": {"endFade": false, "onCircle": true, "open": false}}]})");
    SceneObject* object = Instantiate(*stored, canvas);
    auto* loaded = object->GetComponent<MoveStick>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->endFade);
    EXPECT_TRUE(loaded->onCircle);
    EXPECT_FALSE(loaded->open);
    EXPECT_TRUE(Instantiate(*object)->GetComponent<MoveStick>()->onCircle);
}

TEST_F(MoveStickTest, AJoystickBuiltFromATemplateDragsLikeOneBuiltInCode) {
    Destroy(&area->GetSceneObject());
    const auto stored = Template::FromJsonText("ui_p/joystick", R"({
      "name": "area", "components": [{"type": "UIRect", "fields": {
          "anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [540, 960], "anchoredPosition": [270, 480]}}],
      "children": [{"name": "base", "components": [
          {"type": "UIRect", "fields": {"sizeDelta": [200, 200]}}, {"type": "Image"},
          {"type": "MoveStick", "fields": {"onCircle": true}}],
        "children": [{"name": "knob", "components": [
          {"type": "UIRect", "fields": {"sizeDelta": [60, 60]}}, {"type": "Image"}]}]}]})");
    SceneObject* built = Instantiate(*stored, canvas);
    auto* loaded = built->GetNode().Find("base")->GetSceneObject().GetComponent<MoveStick>();
    ASSERT_NE(loaded, nullptr);
    std::vector<float> seen;
    loaded->onDraging = [&](float angle) { seen.push_back(angle); };
    Frame();
    EXPECT_FLOAT_EQ(loaded->GetRadius(), 100);

    TouchAt({100, 100});
    TouchAt({150, 100});
    TouchAt({180, 140});
    ExpectNear(Vector2(loaded->selfRect->GetNode().Position()), {150, 100});
    ExpectNear(loaded->center->GetNode().LocalPosition(), {60, 80, 0});  // on the rim
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_NEAR(seen[0], 53.1301F, 1e-3F);
}

TEST(MoveStickExtend, AnglesSplitIntoEightSectorsHoldingTheirUpperBorder) {
    struct Case {
        float angle;
        Vector2Int direction;
    };
    const Case cases[] = {
        {0, {1, 0}},         {22.5F, {1, 0}},    {22.51F, {1, 1}},   {67.5F, {1, 1}},    {67.51F, {0, 1}},
        {112.5F, {0, 1}},    {112.51F, {-1, 1}}, {157.5F, {-1, 1}},  {157.51F, {-1, 0}}, {202.5F, {-1, 0}},
        {202.51F, {-1, -1}}, {247.5F, {-1, -1}}, {247.51F, {0, -1}}, {292.5F, {0, -1}},  {292.51F, {1, -1}},
        {337.5F, {1, -1}},   {337.51F, {1, 0}},  {360, {1, 0}},      {720, {1, 0}},      {-10, {1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveStickExtend_::AngleSpliter(c.angle), c.direction) << c.angle;
    EXPECT_EQ(MoveStickExtend_::rightUp, Vector2Int(1, 1));
    EXPECT_EQ(MoveStickExtend_::leftUp, Vector2Int(-1, 1));
    EXPECT_EQ(MoveStickExtend_::leftDown, Vector2Int(-1, -1));
    EXPECT_EQ(MoveStickExtend_::rightDown, Vector2Int(1, -1));
}

}  // namespace
}  // namespace keel

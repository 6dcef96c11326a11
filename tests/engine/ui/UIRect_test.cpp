/*
 * Checks how anchors, pivot, size delta and anchored position combine into a rectangle, and how
 * that rectangle follows its parent. Most tests hang a child in a 400 x 300 panel centred on the
 * origin, set its layout values and compare world rectangles worked out by hand. Others take the
 * way back from a node's local position, resize the panel or the screen, and build one layout from
 * a template, in code and by copying. World rectangles are read straight after the setters, with
 * no frame run in between.
 */
#include "engine/ui/UIRect.h"

#include <gtest/gtest.h>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"

namespace keel::engine {
namespace {

// Compares field by field with a small tolerance, since the values come from float arithmetic. The
// checks do not stop the test, so all four differences are reported.
void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

// A 400 x 300 panel centred on the origin.
UIRect* Panel(const char* name = "panel", SceneObject* parent = nullptr) {
    // Its edges lie at x = -200 and 200 and at y = -150 and 150; the expected numbers in the tests
    // below are counted from these.
    auto* rect = SceneObject::Create(name, parent)->AddComponent<UIRect>();
    rect->SetSizeDelta({400, 300});
    return rect;
}

// The vectors from anchorMin to sizeDelta are inputs. localPosition and world are the expected
// results, with localPosition giving the child's pivot relative to the parent's.
struct GeometryCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
    Vector2 localPosition;
    Rect world;
};

TEST(UIRectGeometry, AnchorsPivotAndSizeDeltaGiveTheRectangleInsideTheParent) {
    // Size is the anchor span plus sizeDelta, and the pivot sits at the anchor point plus the
    // anchored position. In "hanging from the top" the width is 400 + 0 and the height 0 + 80; the
    // pivot is at y = 150 - 30 = 120, and as it is the top edge, the bottom is at 40.
    const GeometryCase cases[] = {
        {"centred", {0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {10, 20}, {100, 50}, {10, 20}, {-40, -5, 100, 50}},
        {"stretched both ways", {0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}, {-20, -10}, {0, 0}, {-190, -145, 380, 290}},
        {"hanging from the top", {0, 1}, {1, 1}, {0.5F, 1}, {0, -30}, {0, 80}, {0, 120}, {-200, 40, 400, 80}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {50, 60}, {-195, -145}, {-195, -145, 50, 60}},
        {"left edge, stretched up", {0, 0}, {0, 1}, {0, 0.5F}, {10, 0}, {30, -100}, {-190, 0}, {-190, -100, 30, 200}},
        {"right edge", {1, 0.5F}, {1, 0.5F}, {1, 0.5F}, {-10, 0}, {40, 40}, {190, 0}, {150, -20, 40, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Player player;
        UIRect* parent = Panel();
        auto* child = SceneObject::Create("child", &parent->GetSceneObject())->AddComponent<UIRect>();
        child->SetAnchorMin(c.anchorMin);
        child->SetAnchorMax(c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetSizeDelta(c.sizeDelta);
        child->SetAnchoredPosition(c.anchored);
        ExpectRect(child->WorldRect(), c.world);
        EXPECT_EQ(Vector2(child->GetNode().LocalPosition()), c.localPosition);
        // Reading back guards against the setters changing the anchored position while they update
        // the node.
        EXPECT_EQ(child->AnchoredPosition(), c.anchored);
    }
}

TEST(UIRectGeometry, OffsetsAreTheCornersDistancesFromTheirAnchors) {
    Player player;
    UIRect* parent = Panel();
    auto* label = SceneObject::Create("TopLabel", &parent->GetSceneObject())->AddComponent<UIRect>();
    label->SetPivot({0.5F, 1});
    label->SetAnchorMin({0, 1});
    label->SetAnchorMax({1, 1});
    // Each offset is measured from its own anchor. The lower corner is 60 below the panel's top at
    // 150, so y = 90, and the upper corner is on the anchor itself. The size delta is the
    // difference of the two offsets, (0, 60).
    label->SetOffsetMin({0, -60});
    label->SetOffsetMax({0, 0});
    ExpectRect(label->WorldRect(), {-200, 90, 400, 60});
    EXPECT_EQ(label->SizeDelta(), Vector2(0, 60));
    EXPECT_EQ(label->OffsetMin(), Vector2(0, -60));
    EXPECT_EQ(label->OffsetMax(), Vector2(0, 0));

    label->SetSizeDelta({0, 80});  // grows down from its top pivot
    EXPECT_EQ(label->OffsetMin(), Vector2(0, -80));
    EXPECT_EQ(label->OffsetMax(), Vector2(0, 0));
}

TEST(UIRectGeometry, AParentThatChangesSizeCarriesItsAnchoredChildren) {
    Player player;
    UIRect* parent = Panel();
    auto* top = SceneObject::Create("top", &parent->GetSceneObject())->AddComponent<UIRect>();
    top->SetAnchorMin({0, 1});
    top->SetAnchorMax({1, 1});
    top->SetPivot({0.5F, 1});
    top->SetSizeDelta({0, 50});
    top->SetAnchoredPosition({0, 0});
    // The pivot is left at its default, the centre, which the expected rectangle below depends on.
    auto* grandchild = SceneObject::Create("icon", &top->GetSceneObject())->AddComponent<UIRect>();
    grandchild->SetAnchorMin({1, 0});
    grandchild->SetAnchorMax({1, 0});
    grandchild->SetSizeDelta({10, 10});
    grandchild->SetAnchoredPosition({-5, 5});

    // The panel now reaches from -300 to 300 and from -250 to 250. The strip keeps its height of
    // 50 below 250, so it starts at 200 and is 600 wide. The icon's anchor moves to (300, 200),
    // its centre to (295, 205) and its lower corner to (290, 200).
    parent->SetSizeDelta({600, 500});
    ExpectRect(top->WorldRect(), {-300, 200, 600, 50});
    ExpectRect(grandchild->WorldRect(), {290, 200, 10, 10});
    // The anchored position is what stays fixed on a resize; the node's local position is worked
    // out again from it.
    EXPECT_EQ(top->AnchoredPosition(), Vector2(0, 0));
}

TEST(UIRectGeometry, ALocalPositionSetOnTheNodeBecomesTheAnchoredPosition) {
    Player player;
    UIRect* parent = Panel();
    auto* child = SceneObject::Create("child", &parent->GetSceneObject())->AddComponent<UIRect>();
    child->SetAnchorMin({0, 1});
    child->SetAnchorMax({0, 1});
    // The anchor point is the panel's top-left corner at (-200, 150), so (-150, 100) becomes (50,
    // -50). The z value has no anchor and passes through unchanged.
    child->GetNode().SetLocalPosition({-150, 100, 3});
    EXPECT_EQ(child->AnchoredPosition(), Vector2(50, -50));
    EXPECT_EQ(child->AnchoredPosition3D(), Vector3(50, -50, 3));
    // The same relation in the other direction: a zero offset puts the node on the anchor point.
    child->SetAnchoredPosition3D({0, 0, 7});
    EXPECT_EQ(child->GetNode().LocalPosition(), Vector3(-200, 150, 7));
}

TEST(UIRectGeometry, AScreenCanvasSpansTheScreenInPixels) {
    Player player;
    Screen::SetResolution(1080, 1920);
    auto* canvasObject = SceneObject::Create("Canvas");
    UIRect* canvasRect = &canvasObject->AddComponent<Canvas>()->RectTransform();
    ExpectRect(canvasRect->WorldRect(), {0, 0, 1080, 1920});
    auto* full = SceneObject::Create("full", canvasObject)->AddComponent<UIRect>();
    full->SetAnchorMin({0, 0});
    full->SetAnchorMax({1, 1});
    full->SetSizeDelta({0, 0});
    full->SetAnchoredPosition({0, 0});
    ExpectRect(full->WorldRect(), {0, 0, 1080, 1920});

    // Both the canvas and its stretched child follow the new resolution without a player step.
    Screen::SetResolution(720, 1280);
    ExpectRect(full->WorldRect(), {0, 0, 720, 1280});
    // The resolution is static and outlives the player, so it is put back for the tests that run
    // later in the same process.
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

// The layout values are repeated as setter calls in the next test; change both together.
constexpr const char* kPanelTemplate = R"({
  "name": "Canvas",
  "components": [{"type": "Canvas"}],
  "children": [{"name": "list",
    "components": [{"type": "UIRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                  "sizeDelta": [-40, -100], "anchoredPosition": [0, -20]}}],
    "children": [{"name": "row",
      "components": [{"type": "UIRect", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                    "sizeDelta": [0, 120], "anchoredPosition": [0, -240]}}]}]}]
})";

TEST(UIRectGeometry, ATemplateGivesTheSameGeometryAsBuildingInCode) {
    Player player;
    const auto stored = Template::FromJsonText("prefab_p/panel", kPanelTemplate);
    SceneObject* fromTemplate = Instantiate(*stored);

    auto* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto* list = SceneObject::Create("list", canvas)->AddComponent<UIRect>();
    list->SetAnchorMin({0, 0});
    list->SetAnchorMax({1, 1});
    list->SetPivot({0.5F, 1});
    list->SetSizeDelta({-40, -100});
    list->SetAnchoredPosition({0, -20});
    auto* row = SceneObject::Create("row", &list->GetSceneObject())->AddComponent<UIRect>();
    row->SetAnchorMin({0, 1});
    row->SetAnchorMax({1, 1});
    row->SetPivot({0.5F, 1});
    row->SetSizeDelta({0, 120});
    row->SetAnchoredPosition({0, -240});

    for (const char* path : {"list", "list/row"}) {
        SCOPED_TRACE(path);
        const UIRect* built = UIRect::Of(fromTemplate->GetNode().Find(path)->GetSceneObject());
        const UIRect* coded = UIRect::Of(canvas->GetNode().Find(path)->GetSceneObject());
        ASSERT_NE(built, nullptr);
        ExpectRect(built->WorldRect(), coded->WorldRect());
    }
    // Comparing the two builds would not show an error they share, so the result is also checked
    // by hand. The list's top is at 1920 - 20 = 1900 and the row's at 1900 - 240 = 1660, so the
    // row starts at 1660 - 120 = 1540. Its width is 1080 - 40 = 1040. The numbers hold only for a
    // 1080 x 1920 screen, which this test does not set itself.
    ExpectRect(row->WorldRect(), {20, 1540, 1040, 120});

    // Copying the live hierarchy is a third way to the same geometry, including the nested row.
    SceneObject* copy = Instantiate(*fromTemplate);
    ExpectRect(UIRect::Of(copy->GetNode().Find("list/row")->GetSceneObject())->WorldRect(), row->WorldRect());
}

}  // namespace
}  // namespace keel::engine

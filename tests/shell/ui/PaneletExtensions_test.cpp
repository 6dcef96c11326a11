/*
 * Checks the rectangle helpers by their effect on the world rectangle rather than on the fields
 * they write. One test puts each corner on the same point under several pivots; the other resizes
 * a stretched bar and then resets its pivot, anchors and scale.
 */
#include "shell/ui/PaneletExtensions.h"

#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace keel {
namespace {

using engine::Vector2;
using engine::Vector3;

TEST(PaneletExtensions, CornersArePlacedAtThePointWhateverThePivot) {
    engine::Player player;
    auto* parent = engine::SceneObject::Create("panel")->AddComponent<engine::UIRect>();
    auto* rect = engine::SceneObject::Create("box", &parent->GetSceneObject())->AddComponent<engine::UIRect>();
    rect->SetSizeDelta({40, 20});
    rect->GetNode().SetLocalPosition({0, 0, 5});
    for (const Vector2 pivot : {Vector2{0.5F, 0.5F}, Vector2{0, 1}, Vector2{1, 0}}) {
        // Gives each pivot its own number in a failure message: 5.5, 1 and 10.
        SCOPED_TRACE(pivot.x * 10 + pivot.y);
        rect->SetPivot(pivot);
        // Reads the rectangle afresh at each call. Its position is the lower left corner, so for a
        // 40 x 20 box with its right top at (100, 100) it is (60, 80).
        const auto corner = [&] { return rect->WorldRect(); };
        PaneletExtensions::SetLeftBottomPosition(*rect, {100, 100});
        EXPECT_EQ(corner().position(), Vector2(100, 100));
        PaneletExtensions::SetLeftTopPosition(*rect, {100, 100});
        EXPECT_EQ(corner().position(), Vector2(100, 80));
        PaneletExtensions::SetRightBottomPosition(*rect, {100, 100});
        EXPECT_EQ(corner().position(), Vector2(60, 100));
        PaneletExtensions::SetRightTopPosition(*rect, {100, 100});
        EXPECT_EQ(corner().position(), Vector2(60, 80));
        EXPECT_EQ(rect->GetNode().LocalPosition().z, 5);
    }
}

TEST(PaneletExtensions, ResizingGrowsAroundThePivot) {
    engine::Player player;
    auto* parent = engine::SceneObject::Create("panel")->AddComponent<engine::UIRect>();
    parent->SetSizeDelta({400, 300});
    auto* rect = engine::SceneObject::Create("bar", &parent->GetSceneObject())->AddComponent<engine::UIRect>();
    rect->SetAnchorMin({0, 1});
    rect->SetAnchorMax({1, 1});
    rect->SetPivot({0.5F, 1});
    // Width 0 here means as wide as the parent, 400, because the anchors span it; GetSize reports
    // that real width.
    rect->SetSizeDelta({0, 50});
    rect->SetAnchoredPosition({0, 0});
    PaneletExtensions::SetHeight(*rect, 80);
    EXPECT_EQ(PaneletExtensions::GetSize(*rect), Vector2(400, 80));
    // The parent is 300 high around its middle, so its top edge is at 150.
    EXPECT_EQ(rect->WorldRect().yMax(), 150);  // the top stays
    PaneletExtensions::SetWidth(*rect, 300);
    // The pivot is in the middle across, so 300 wide leaves 150 on each side.
    EXPECT_EQ(rect->WorldRect().xMin(), -150);
    EXPECT_EQ(PaneletExtensions::GetWidth(*rect), 300);

    PaneletExtensions::SetPivotAndAnchors(*rect, {0, 0});
    EXPECT_EQ(rect->AnchorMin(), Vector2(0, 0));
    EXPECT_EQ(rect->AnchorMax(), Vector2(0, 0));
    EXPECT_EQ(rect->Pivot(), Vector2(0, 0));
    rect->GetNode().SetLocalScale({2, 2, 2});
    PaneletExtensions::SetDefaultScale(*rect);
    EXPECT_EQ(rect->GetNode().LocalScale(), Vector3(1, 1, 1));
}

}  // namespace
}  // namespace keel

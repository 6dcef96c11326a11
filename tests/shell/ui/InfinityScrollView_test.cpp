/*
 * Drives a virtual scroll list through a real ScrollView and checks which items its pooled objects
 * show and where they stand. A list is built asleep, configured, then woken; Setup gives it a
 * length, and scrolling plus a Player step makes it bind further items. Each bind is recorded
 * through OnFill, so a test clears the record before the action it measures, then compares the
 * exact run of indexes and the object positions.
 */
#include "shell/ui/InfinityScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "support/LogCapture.h"
#include "tests/shell/ui/ListFixture.h"

namespace keel {
namespace {

using engine::SceneObject;
using engine::UIRect;
using engine::Vector2;
using engine::Vector3;
using Infinity = InfinityScrollView;

class InfinityScrollViewTest : public ListFixture {
protected:
    // Items 90 high with a gap of 10: a stride of 100.
    template <class Configure>
    Infinity* Make(float viewHeight, Configure configure) {
        UIRect::Of(*prefab)->SetSizeDelta({600, 90});
        // MakeList returns the object inactive, so prefab, gap and callback are all in place
        // before SetActive wakes the view at the end.
        SceneObject* object = MakeList({600, viewHeight}, true);
        auto* view = object->AddComponent<Infinity>();
        view->prefab = prefab;
        view->itemGap = 10;
        view->OnFill = [this](SceneObject*, int32_t index) { fills.push_back(index); };
        configure(*view);
        object->SetActive(true);
        return view;
    }
    Infinity* Make(float viewHeight = 1000) {
        return Make(viewHeight, [](Infinity&) {});
    }

    // Every entry of the window holds the object named after its index, at that slot.
    void ExpectWindow(const Infinity& view) {
        int bound = 0;
        for (size_t i = 0; i < view.arrayCurrent.size(); ++i) {
            const SceneObject* obj = view.arrayCurrent[i].Get();
            // An empty entry is an item outside the window, not an error; the count below catches
            // a window that is too small.
            if (obj == nullptr) continue;
            ++bound;
            EXPECT_EQ(obj->Name(), "item_" + std::to_string(i));
            // Slot 0 stands 3 below the content's top and each slot 100 further, so slot 2 is at
            // -203.
            const auto slot = static_cast<float>(view.GetLocaltionWithSkip(static_cast<int32_t>(i)));
            EXPECT_FLOAT_EQ(obj->GetNode().LocalPosition().y, -100 * slot - 3);
        }
        // With 5 items and a pool of 12, five entries are bound and the seven spare objects must
        // not appear here.
        EXPECT_EQ(bound, std::min(view.itemGenerate, view.totalNumberItem));
    }

    std::vector<int32_t> fills;
};

std::vector<int32_t> Range(int32_t from, int32_t count) {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < count; ++i) r.push_back(from + i);
    return r;
}

TEST_F(InfinityScrollViewTest, ThePoolCoversTheViewportPlusTwo) {
    // 1000 holds 10 strides of 100, plus 2 makes 12; at 1001 the eleventh stride is only begun but
    // counts whole, giving 13.
    for (const auto& [height, pool] : {std::pair{1000.0F, 12}, std::pair{1001.0F, 13}}) {
        SCOPED_TRACE(height);
        Infinity* view = Make(height);
        EXPECT_EQ(view->itemGenerate, pool);
        EXPECT_FLOAT_EQ(view->itemSize(), 100);
        EXPECT_FALSE(prefab->ActiveSelf());
        engine::Destroy(list);
        player.Step(kFrame);
    }
}

TEST_F(InfinityScrollViewTest, SetupBindsTheFirstItemsDownFromTheOffset) {
    Infinity* view = Make(1000, [](Infinity& v) { v.extraContentLength = 50; });
    fills.clear();
    view->Setup(30);
    EXPECT_EQ(fills, Range(0, 12));
    // 50 of extra length, 30 strides of 100 and the leading 3 make 3053.
    EXPECT_FLOAT_EQ(content->GetRect().height, 50 + 3000 + 3);
    ExpectWindow(*view);
    EXPECT_EQ(view->GetCurrentIndex(), 0);

    fills.clear();
    view->Setup(5);  // the same pool, laid out again from item 0
    EXPECT_EQ(fills, Range(0, 5));
    EXPECT_EQ(view->listItem.size(), 12U);
    EXPECT_FALSE(view->listItem[5]->ActiveSelf());
}

TEST_F(InfinityScrollViewTest, ScrollingSlowlyMovesOneObjectPerItem) {
    Infinity* view = Make();
    view->Setup(30);
    fills.clear();
    Drag({300, 100}, {300, 420}, 32);  // 10 units a frame after the drag threshold
    EXPECT_EQ(view->GetCurrentIndex(), 3);
    // Three items passed at the top free three objects, which come back at the bottom as 12, 13
    // and 14; items 3 to 11 stay bound and are not filled again.
    EXPECT_EQ(fills, Range(12, 3));
    ExpectWindow(*view);
    EXPECT_EQ(view->arrayCurrent[0].Get(), nullptr);
}

TEST_F(InfinityScrollViewTest, AJumpRebuildsTheWindowAndNearTheEndItEndsOnTheLastItem) {
    Infinity* view = Make();
    view->Setup(30);
    fills.clear();
    // The content is 3003 high in a viewport of 1000, so it can travel 2003, half of which is
    // 1001.5. No item of the old window survives whole in place: all twelve entries are filled
    // anew.
    scroll->SetVerticalNormalizedPosition(0.5F);  // 1001.5 down: item 10
    player.Step(kFrame);
    EXPECT_EQ(fills, Range(10, 12));
    ExpectWindow(*view);

    fills.clear();
    // Starting at 20 would need items up to 31, but the list ends at 29, so the window is held
    // back to start at 30 - 12 = 18.
    scroll->SetVerticalNormalizedPosition(0);  // item 20: the window is the last 12
    player.Step(kFrame);
    EXPECT_EQ(fills, Range(18, 12));
    ExpectWindow(*view);

    fills.clear();
    content->SetAnchoredPosition({0, content->AnchoredPosition().y + 20});  // same index: nothing
    // Leftover velocity could carry the content on to another index during the step.
    scroll->SetVelocity({});
    player.Step(kFrame);
    EXPECT_TRUE(fills.empty());
}

TEST_F(InfinityScrollViewTest, SkipObjectsTakeSlotsAndPushTheFollowingItems) {
    SceneObject* header = SceneObject::Create("header", canvas);
    header->AddComponent<UIRect>()->SetSizeDelta({600, 90});
    SceneObject* banner = SceneObject::Create("banner", canvas);
    banner->AddComponent<UIRect>()->SetSizeDelta({600, 90});
    banner->SetActive(false);  // an inactive one is replaced by an active copy
    SceneObject* footer = SceneObject::Create("footer", canvas);
    footer->AddComponent<UIRect>();
    Infinity* view = Make(1000, [&](Infinity& v) {
        // The two lists pair up by position: header at 2, banner at 5, footer at 40, past the last
        // of the 30 items.
        v.list_skip_Index = {2, 5, 40};
        v.list_skip_Object = {header, banner, footer};
    });
    struct Case {
        int32_t index, slot, data;
    };
    // Skip indexes not above the given index are added for the slot and subtracted for the data.
    // Index 5 has two of them, 2 and 5, hence slot 7 and data 3; index 4 has one, hence slot 5 and
    // data 3.
    for (const Case c : {Case{0, 0, 0}, Case{2, 3, 1}, Case{4, 5, 3}, Case{5, 7, 3}, Case{6, 8, 4}}) {
        EXPECT_EQ(view->GetLocaltionWithSkip(c.index), c.slot) << c.index;
        EXPECT_EQ(view->GetIndexRejectSkip(c.index), c.data) << c.index;
    }
    view->Setup(30);
    EXPECT_EQ(header->GetNode().Parent(), &content->GetNode());
    EXPECT_FLOAT_EQ(header->GetNode().LocalPosition().y, -203);
    SceneObject* bannerCopy = view->list_skip_Object[1].Get();
    ASSERT_NE(bannerCopy, banner);
    EXPECT_TRUE(bannerCopy->ActiveInHierarchy());
    EXPECT_FLOAT_EQ(bannerCopy->GetNode().LocalPosition().y, -603);   // index 5 after one skip: slot 6
    EXPECT_FLOAT_EQ(footer->GetNode().LocalPosition().y, -3200 - 3);  // beyond the list: 30 + 2
    // The 30 items and all three skip objects take a stride each, the footer included.
    EXPECT_FLOAT_EQ(content->GetRect().height, 3300 + 3);
    ExpectWindow(*view);
}

TEST_F(InfinityScrollViewTest, SlotPositionsFollowTheGrowthDirection) {
    Infinity* view = Make();
    struct Case {
        Infinity::InfinityType type;
        Infinity::VerticalType vertical;
        Infinity::HorizontalType horizontal;
        Vector3 slot0, slot2;
    };
    using T = Infinity::InfinityType;
    using V = Infinity::VerticalType;
    using H = Infinity::HorizontalType;
    // Only the stride changes sign with the direction; the offset of 3 does not, so BottomToTop
    // reaches -3 + 200 = 197 and RigthToLeft 3 - 200 = -197. The stride stays 100 in the
    // horizontal cases, as type is changed after the view woke.
    for (const Case c : {Case{T::Vertical, V::TopToBottom, H::LeftToRight, {7, -3, 0}, {7, -203, 0}},
                         Case{T::Vertical, V::BottomToTop, H::LeftToRight, {7, -3, 0}, {7, 197, 0}},
                         Case{T::Horizontal, V::TopToBottom, H::LeftToRight, {3, 8, 0}, {203, 8, 0}},
                         Case{T::Horizontal, V::TopToBottom, H::RigthToLeft, {3, 8, 0}, {-197, 8, 0}}}) {
        view->type = c.type;
        view->verticalType = c.vertical;
        view->horizontalType = c.horizontal;
        EXPECT_EQ(view->GetLocationAppear({7, 8}, 0), c.slot0);
        EXPECT_EQ(view->GetLocationAppear({7, 8}, 2), c.slot2);
    }
}

TEST_F(InfinityScrollViewTest, WithoutATemplateSetupWarnsAndDoesNothing) {
    // The capture has to exist before the list wakes, because waking already logs the first of the
    // two warnings.
    const test::LogCapture log;
    SceneObject* object = MakeList({600, 1000}, true);
    auto* view = object->AddComponent<Infinity>();
    object->SetActive(true);
    view->Setup(10);
    EXPECT_EQ(log->Count("No prefab/Stagelet Item linking"), 2U);  // at set-up and now
    EXPECT_TRUE(view->listItem.empty());
}

TEST_F(InfinityScrollViewTest, ARebuildOfAListShorterThanThePoolBindsEveryItemFromTheStart) {
    Infinity* view = Make();
    view->Setup(5);
    EXPECT_FALSE(view->FixFastReload(0));  // intact after set-up
    // A bound object whose name no longer fits its index makes the window count as damaged, so the
    // next call rebuilds and returns true.
    view->listItem[3]->SetName("stale");
    fills.clear();
    EXPECT_TRUE(view->FixFastReload(2));
    // Item 2 is asked for, but five items fit the pool of 12 entirely, so the window starts at 0.
    EXPECT_EQ(fills, Range(0, 5));
    EXPECT_FALSE(view->listItem[7]->ActiveSelf());
    ExpectWindow(*view);
}

TEST_F(InfinityScrollViewTest, AnEmptyListHasCurrentIndexMinusOneAndIgnoresScrolling) {
    Infinity* view = Make();
    EXPECT_EQ(view->GetCurrentIndex(), -1);
    // In a filled list 300 units would be three items down; with no items nothing may be bound.
    content->SetAnchoredPosition({0, 300});
    player.Step(kFrame);
    EXPECT_TRUE(fills.empty());
}

TEST_F(InfinityScrollViewTest, ATemplateListWithItsItemInsideSetsItselfUp) {
    // The item template lives under the list; the list finds it by path when it wakes.
    const auto stored = engine::Template::FromJsonText("prefab_p/ranking", R"({
      "name": "Ranking",
      "components": [{"type": "UIRect", "fields": {"sizeDelta": [600, 1000]}},
                     {"type": "ScrollView", "fields": {"horizontal": false, "content": "Viewport/Content",
                                                        "viewport": "Viewport"}},
                     {"type": "InfinityScrollView", "fields": {"itemGap": 10, "totalNumberItem": 20,
                                                                "prefab": "Row"}}],
      "children": [
        {"name": "Viewport", "components": [{"type": "UIRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                          "sizeDelta": [0, 0]}}],
         "children": [{"name": "Content", "components": [{"type": "UIRect", "fields": {
             "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0]}}]}]},
        {"name": "Row", "components": [{"type": "UIRect", "fields": {"sizeDelta": [600, 90]}}]}]
    })");
    // The template is active, so the stored totalNumberItem of 20 is laid out during Instantiate:
    // no Setup call and no Player step come before the checks.
    SceneObject* ranking = engine::Instantiate(*stored, canvas);
    auto* view = ranking->GetComponent<Infinity>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->itemGenerate, 12);
    EXPECT_EQ(view->listItem.size(), 12U);
    EXPECT_FALSE(ranking->GetNode().Find("Row")->GetSceneObject().ActiveSelf());
    ExpectWindow(*view);
}

}  // namespace
}  // namespace keel

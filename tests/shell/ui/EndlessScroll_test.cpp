/*
 * Tests a scrolling list that shows many items with a small pool of cells, re-binding them as the
 * content moves. A test builds a list through Make, which hooks the size, fill and pull callbacks
 * to the fixture, then calls InitData, and then drags, jumps or changes the data while frames run.
 * The rule behind the cell checks is that item i sits in slot i modulo the pool length. Vertical
 * item positions go down as negative y while the content offset grows; horizontal ones are
 * positive x while the content goes negative.
 */
#include "shell/ui/EndlessScroll.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Clock.h"
#include "shell/ui/FloatToInt.h"
#include "support/LogCapture.h"
#include "tests/shell/ui/ListFixture.h"

namespace keel {
namespace {

using engine::SceneObject;
using engine::UIRect;
using engine::Vector2;
using Direction = EndlessScroll::Direction;

// The recorders are shared by every list a test makes and are not emptied between steps, so a test
// clears fills and fillsByFrame right before the action it measures.
class EndlessScrollTest : public ListFixture {
protected:
    // A list of the given size with its component configured by configure before it wakes.
    template <class Configure>
    EndlessScroll* Make(Vector2 size, bool vertical, Configure configure) {
        SceneObject* object = MakeList(size, vertical);
        auto* endless = object->AddComponent<EndlessScroll>();
        endless->Type = vertical ? EndlessScroll::ScrollType::Vertical : EndlessScroll::ScrollType::Horizontal;
        endless->Prefab = prefab;
        endless->OnHeight = [this](int32_t i) { return Height(i); };
        // Both axes draw on the same heights list, so a horizontal test gets its widths from there
        // too.
        endless->OnWidth = [this](int32_t i) { return Height(i); };
        endless->OnFill = [this](int32_t i, SceneObject* cell) {
            fills.push_back(i);
            ++fillsByFrame[engine::Time::FrameCount()];
            cell->GetComponent<engine::TextLabel>()->SetText("item " + std::to_string(i));
        };
        endless->OnPull = [this](Direction d) { pulls.push_back(d); };
        // Runs after the defaults, so a test can override any of them, such as clearing Prefab,
        // and before SetActive, so the component wakes with its final fields.
        configure(*endless);
        object->SetActive(true);
        return endless;
    }
    EndlessScroll* Make(Vector2 size, bool vertical = true) {
        return Make(size, vertical, [](EndlessScroll&) {});
    }

    // The list repeats: with heights 100, 140, 80, item 4 takes entry 1 and is 140. An empty list
    // makes every item 100.
    int32_t Height(int32_t i) const { return heights.empty() ? 100 : heights[static_cast<size_t>(i) % heights.size()]; }

    // Every active cell shows the item in its name, at that item's place, with its label.
    void ExpectCellsConsistent(const EndlessScroll& endless, bool vertical = true) {
        for (int32_t slot = 0; slot < endless.PoolLength(); ++slot) {
            SceneObject* cell = endless.Cell(slot);
            // Hidden cells are skipped because nothing here requires their name, text or place to
            // be current.
            if (!cell->ActiveSelf()) continue;
            const int item = std::stoi(cell->Name());
            SCOPED_TRACE("slot " + std::to_string(slot) + " item " + cell->Name());
            // With a pool of 14, item 17 belongs in slot 3.
            EXPECT_EQ(item % endless.PoolLength(), slot);
            EXPECT_EQ(cell->GetComponent<engine::TextLabel>()->Text(), "item " + cell->Name());
            const Vector2 at = UIRect::Of(*cell)->AnchoredPosition();
            EXPECT_FLOAT_EQ(vertical ? at.y : at.x, endless.ItemPosition(item));
        }
    }

    // The items whose rectangles meet the viewport, by content coordinate.
    std::vector<int> VisibleItems(const EndlessScroll& endless, float viewLength) const {
        // Works for vertical lists only. An item that merely touches an edge is left out: at
        // offset 1000, an item from 900 to 1000 has its bottom exactly at the offset and does not
        // count.
        std::vector<int> items;
        const float offset = content->AnchoredPosition().y;
        for (int i = 0; i < endless.Count(); ++i) {
            const float top = -endless.ItemPosition(i);
            const float bottom = top + static_cast<float>(Height(i));
            if (bottom > offset && top < offset + viewLength) items.push_back(i);
        }
        return items;
    }

    std::vector<int32_t> heights;
    std::vector<int32_t> fills;
    std::map<int64_t, int> fillsByFrame;
    std::vector<Direction> pulls;
};

TEST(EndlessScrollConversions, FloatsTruncateTowardZeroWithTheEdgeValues) {
    EXPECT_EQ(TruncToInt32(2.9), 2);
    EXPECT_EQ(TruncToInt32(-2.9), -2);
    EXPECT_EQ(TruncToInt32(std::numeric_limits<double>::infinity()), -2147483648);
    EXPECT_EQ(TruncToInt32(-std::numeric_limits<double>::infinity()), -2147483648);
    EXPECT_EQ(TruncToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(EndlessScrollTest, ThePoolIsTheVisibleExtentOverTheAverageSizeRoundedHalfToEvenPlusFour) {
    struct Case {
        float extent;
        bool vertical;
        int pool;
    };
    // Items are 100 each, so the quotients are 10, 2.5 and 3.5. Halves go to the even neighbour, 2
    // and 4, and the extra four cells give 14, 6 and 8.
    for (const Case c : {Case{1000, true, 14}, Case{250, true, 6}, Case{350, true, 8}, Case{1000, false, 14},
                         Case{250, false, 6}, Case{350, false, 8}}) {
        SCOPED_TRACE(std::to_string(c.extent) + (c.vertical ? " vertical" : " horizontal"));
        EndlessScroll* endless = Make(c.vertical ? Vector2{600, c.extent} : Vector2{c.extent, 600}, c.vertical);
        endless->InitData(50);
        EXPECT_EQ(endless->PoolLength(), c.pool);
        engine::Destroy(list);
        player.Step(kFrame);
    }
}

TEST_F(EndlessScrollTest, InitialisationBindsTheFirstCellsFromTheTop) {
    heights = {100, 140, 80};
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) {
        e.TopPadding = 10;
        e.BottomPadding = 20;
        e.ItemSpacing = 5;
    });
    endless->InitData(30);
    ASSERT_EQ(endless->PoolLength(), 13);  // 1000 / 106 (the average, in whole units) = 9.4: 9 + 4
    std::vector<int32_t> first(13);
    for (int i = 0; i < 13; ++i) first[static_cast<size_t>(i)] = i;
    EXPECT_EQ(fills, first);
    EXPECT_FLOAT_EQ(endless->ItemPosition(0), -10);
    // Each position is the negated sum of the heights before it, the top padding and one gap per
    // earlier item; for item 3 that is 320 + 10 + 15 = 345.
    EXPECT_FLOAT_EQ(endless->ItemPosition(1), -(100 + 10 + 5));
    EXPECT_FLOAT_EQ(endless->ItemPosition(3), -(320 + 10 + 15));
    // Content: all heights, the paddings and 29 gaps.
    EXPECT_FLOAT_EQ(content->SizeDelta().y, 10 * 320 + 10 + 20 + 29 * 5);
    EXPECT_EQ(content->AnchoredPosition().y, 0);
    ExpectCellsConsistent(*endless);
    EXPECT_FLOAT_EQ(UIRect::Of(*endless->Cell(1))->SizeDelta().y, 140);
}

TEST_F(EndlessScrollTest, AListShorterThanThePoolHidesTheRestAndAZeroListMakesNoPool) {
    EndlessScroll* endless = Make({600, 1000});
    // A pool is made by the first initialisation that has items; the two frames show that the step
    // copes with having none.
    endless->InitData(0);
    EXPECT_FALSE(endless->PoolExists());
    Frames(2);
    endless->InitData(5);
    // The pool length follows the view and the average size, not the count: five items still make
    // 14 cells.
    ASSERT_EQ(endless->PoolLength(), 14);
    for (int slot = 0; slot < 14; ++slot) EXPECT_EQ(endless->Cell(slot)->ActiveSelf(), slot < 5);
    endless->InitData(0);  // the pool stays, every cell hidden
    EXPECT_EQ(endless->PoolLength(), 14);
    for (int slot = 0; slot < 14; ++slot) EXPECT_FALSE(endless->Cell(slot)->ActiveSelf());
}

TEST_F(EndlessScrollTest, DraggingTheListRebindsAtMostOneCellPerFrameAndKeepsTheViewCovered) {
    heights = {100, 120, 90, 130};
    EndlessScroll* endless = Make({600, 1000});
    endless->InitData(200);
    // InitData fills the whole pool in one frame, which would break the limit of one fill per
    // frame checked below.
    fills.clear();
    fillsByFrame.clear();
    for (int swipe = 0; swipe < 4; ++swipe) {
        Drag({300, 100}, {300, 700}, 12);
        Frames(90);
    }
    EXPECT_GT(content->AnchoredPosition().y, 2000);
    EXPECT_FALSE(fills.empty());
    for (const auto& [frame, count] : fillsByFrame) EXPECT_LE(count, 1) << "frame " << frame;
    ExpectCellsConsistent(*endless);
    std::vector<int> shown;
    for (int slot = 0; slot < endless->PoolLength(); ++slot)
        if (endless->Cell(slot)->ActiveSelf()) shown.push_back(std::stoi(endless->Cell(slot)->Name()));
    for (int item : VisibleItems(*endless, 1000))
        EXPECT_NE(std::find(shown.begin(), shown.end(), item), shown.end()) << "item " << item << " not shown";

    // And back to the top.
    for (int swipe = 0; swipe < 6; ++swipe) {
        Drag({300, 800}, {300, 200}, 12);
        Frames(90);
    }
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-2);
    ExpectCellsConsistent(*endless);
    // Back at the top, the visible items are below the pool length, so item and slot numbers are
    // equal and the cell can be looked up directly.
    for (int item : VisibleItems(*endless, 1000)) EXPECT_EQ(endless->Cell(item)->Name(), std::to_string(item));
}

TEST_F(EndlessScrollTest, PullingPastTheTopShowsTheLabelsAndReleasingReportsTheTop) {
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) {
        // The release threshold is LabelOffset times PullValue, 60 * 1.5 = 90: past 60 the label
        // shows, past 90 its text changes and letting go reports a pull.
        e.IsPullTop = true;
        e.LabelOffset = 60;
        e.PullValue = 1.5F;
        e.TopPullLabel = "下拉刷新";
        e.TopReleaseLabel = "释放刷新";
    });
    endless->InitData(50);
    Frames(2);
    engine::TextLabel* label = endless->TopLabel.Get();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->GetSceneObject().ActiveSelf());

    // A short pull: past the label offset, short of the release threshold.
    Drag({300, 500}, {300, 350}, 10, false);
    // Pulled past the top, the content offset is negative. The touch is still down here, since the
    // last argument of Drag is false, so the label can be checked before the release.
    EXPECT_LT(content->AnchoredPosition().y, -60);
    EXPECT_GT(content->AnchoredPosition().y, -90);
    EXPECT_TRUE(label->GetSceneObject().ActiveSelf());
    EXPECT_EQ(label->Text(), "下拉刷新");
    engine::Input::EndTouch(0);
    player.Step(kFrame);
    EXPECT_TRUE(pulls.empty());
    Frames(60);
    EXPECT_FALSE(label->GetSceneObject().ActiveSelf());

    // A long one arms the release.
    Drag({300, 800}, {300, 200}, 12, false);
    EXPECT_EQ(label->Text(), "释放刷新");
    engine::Input::EndTouch(0);
    player.Step(kFrame);
    EXPECT_EQ(pulls, std::vector<Direction>{Direction::Top});
    Frames(60);
    EXPECT_FALSE(label->GetSceneObject().ActiveSelf());
    EXPECT_EQ(pulls.size(), 1U);
}

TEST_F(EndlessScrollTest, AtTheBottomTheFarEndDistanceIsTheWholeOffsetAndAPullReportsTheBottom) {
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) {
        e.IsPullBottom = true;
        e.LabelOffset = 60;
        e.PullValue = 1.5F;
        e.BottomPullLabel = "上拉加载";
        e.BottomReleaseLabel = "释放加载";
    });
    endless->InitData(20);  // 2000 high: 1000 hidden
    // Normalised position 0 is the bottom: content of 2000 less the view of 1000 puts the offset
    // at 1000, far above the 90 at which the release text shows.
    scroll->SetVerticalNormalizedPosition(0);
    Frames(2);
    EXPECT_EQ(content->AnchoredPosition().y, 1000);
    // Resting exactly at the bottom, the distance is the content offset itself.
    ASSERT_TRUE(endless->BottomLabel->GetSceneObject().ActiveSelf());
    EXPECT_EQ(endless->BottomLabel->Text(), "释放加载");
    Drag({300, 200}, {300, 230}, 3);
    EXPECT_EQ(pulls, std::vector<Direction>{Direction::Bottom});
}

TEST_F(EndlessScrollTest, EndJumpsAreAcceptedOncePer500Milliseconds) {
    EndlessScroll* endless = Make({600, 1000});
    endless->InitData(100);
    const auto start = engine::Clock::Now();
    engine::Clock::Set(start);
    struct Step {
        int afterMs;
        bool accepted;
    };
    int elapsed = 0;
    // Accepted at 0, 500 and 1000 ms, refused at 499 and 750. Exactly 500 ms is enough, and a
    // refused call does not restart the wait: the one at 499 would otherwise block the one at 500.
    for (const Step s : {Step{0, true}, Step{499, false}, Step{1, true}, Step{250, false}, Step{250, true}}) {
        engine::Clock::Advance(std::chrono::milliseconds(s.afterMs));
        elapsed += s.afterMs;
        SCOPED_TRACE(elapsed);
        // A jump shows as velocity, so it is zeroed first; otherwise the last accepted jump would
        // pass for a new one.
        scroll->SetVelocity({0, 0});
        endless->MoveToSide(Direction::Bottom);
        EXPECT_EQ(scroll->Velocity().y != 0, s.accepted);
    }
    engine::Clock::UseSystem();
}

TEST_F(EndlessScrollTest, AJumpToTheBottomEndsThere) {
    EndlessScroll* endless = Make({600, 1000});
    endless->InitData(30);
    // The clock stands still for all 120 frames, so the jump gets there by frames alone.
    engine::Clock::Set(engine::Clock::Now());
    endless->MoveToSide(Direction::Bottom);
    Frames(120);
    engine::Clock::UseSystem();
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-3);
    ExpectCellsConsistent(*endless);
}

TEST_F(EndlessScrollTest, RecyclingAnItemRebindsFromItsSlot) {
    EndlessScroll* endless = Make({600, 1000});
    endless->InitData(5);
    fills.clear();
    // Item 2 goes and the rest move up by one: items 2 and 3 are filled anew in their slots, slots
    // 0 and 1 are left alone, and slot 4 is hidden.
    endless->Recycle(2);
    EXPECT_EQ(endless->Count(), 4);
    EXPECT_EQ(fills, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(endless->Cell(2)->Name(), "2");
    EXPECT_TRUE(endless->Cell(3)->ActiveSelf());
    EXPECT_FALSE(endless->Cell(4)->ActiveSelf());
    fills.clear();
    endless->Recycle(42);  // no cell shows it: the count still drops
    EXPECT_EQ(endless->Count(), 3);
    EXPECT_TRUE(fills.empty());

    fills.clear();
    endless->UpdateVisible();
    EXPECT_EQ(fills, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(EndlessScrollTest, NewItemsAtTheTopKeepTheViewOnTheOldOnes) {
    EndlessScroll* endless = Make({600, 1000});
    endless->InitData(30);
    fills.clear();
    // 40 is the new total and 10 the number of added items. Old item 0 is now item 10, so the
    // offset becomes 10 * 100 = 1000 and the view stays on it.
    endless->ApplyDataTo(40, 10, Direction::Top);
    EXPECT_EQ(endless->FirstIndex(), 10);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().y, 1000);  // ten items of 100 above
    // The offset (1000) is not past the first shown item's far edge (1100): binding starts one
    // item before it.
    EXPECT_EQ(fills.front(), 9);
    EXPECT_EQ(fills.size(), 14U);
    ExpectCellsConsistent(*endless);

    fills.clear();
    endless->ApplyDataTo(8, 8, Direction::Bottom);  // fits the pool: a plain initialisation
    EXPECT_EQ(fills, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(content->AnchoredPosition().y, 0);
}

TEST_F(EndlessScrollTest, TheHorizontalListScrollsLeftAndRebindsTheSameWay) {
    EndlessScroll* endless = Make({1000, 600}, false, [](EndlessScroll& e) { e.LeftPadding = 10; });
    endless->InitData(100);
    EXPECT_FLOAT_EQ(endless->ItemPosition(1), 110);
    fills.clear();
    fillsByFrame.clear();
    for (int swipe = 0; swipe < 3; ++swipe) {
        Drag({900, 300}, {300, 300}, 12);
        Frames(90);
    }
    EXPECT_LT(content->AnchoredPosition().x, -1500);
    EXPECT_FALSE(fills.empty());
    for (const auto& [frame, count] : fillsByFrame) EXPECT_LE(count, 1);
    ExpectCellsConsistent(*endless, false);
}

TEST_F(EndlessScrollTest, HorizontalNewItemsAtTheLeftKeepTheViewAndADriftedFirstCellReinitialises) {
    EndlessScroll* endless = Make({1000, 600}, false);
    endless->InitData(30);
    fills.clear();
    // The mirror of the vertical case: ten items of 100 on the left move the content to x = -1000.
    endless->ApplyDataTo(40, 10, Direction::Left);
    EXPECT_EQ(endless->FirstIndex(), 10);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().x, -1000);
    // Measured like the per-frame update: offset 1000, not past item 10's far edge (1100).
    EXPECT_EQ(fills.front(), 9);
    ExpectCellsConsistent(*endless, false);

    endless->InitData(40);
    Frames(2);
    fills.clear();
    UIRect* first = UIRect::Of(*endless->Cell(0));
    // Moves cell 0 away from its item's place by hand. The next frame notices and binds the whole
    // pool again from item 0, which puts the cell back at 0.
    first->SetAnchoredPosition({first->AnchoredPosition().x + 50, 0});
    player.Step(kFrame);
    EXPECT_EQ(fills.size(), 14U);
    EXPECT_EQ(fills.front(), 0);
    EXPECT_FLOAT_EQ(first->AnchoredPosition().x, 0);
}

TEST_F(EndlessScrollTest, PullingPastTheLeftEndReportsTheLeft) {
    EndlessScroll* endless = Make({1000, 600}, false, [](EndlessScroll& e) {
        e.IsPullLeft = true;
        e.LabelOffset = 40;
        e.PullValue = 1.5F;
        e.LeftPullLabel = "pull";
        e.LeftReleaseLabel = "release";
    });
    endless->InitData(50);
    Frames(2);
    ASSERT_NE(endless->LeftLabel.Get(), nullptr);
    EXPECT_EQ(endless->TopLabel.Get(), nullptr);  // only the labels of the axis
    Drag({200, 300}, {800, 300}, 12, false);
    // The threshold is 40 * 1.5 = 60, and past the left end the content offset is positive.
    EXPECT_GT(content->AnchoredPosition().x, 60);
    EXPECT_TRUE(endless->LeftLabel->GetSceneObject().ActiveSelf());
    EXPECT_EQ(endless->LeftLabel->Text(), "release");
    engine::Input::EndTouch(0);
    player.Step(kFrame);
    EXPECT_EQ(pulls, std::vector<Direction>{Direction::Left});
}

TEST_F(EndlessScrollTest, AStepDivisorOfZeroKeepsTheGateShutWhileTheOffsetIsPositive) {
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) { e.TopPadding = 100; });
    endless->InitData(100);  // first item 100 high at -100: D = 0
    fills.clear();
    Drag({300, 100}, {300, 700}, 12);
    Frames(60);
    // The content has moved more than six items, yet at most one fill is allowed: with D at 0 the
    // cells do not follow the offset.
    EXPECT_GT(content->AnchoredPosition().y, 600);
    EXPECT_LE(fills.size(), 1U);
}

// The operations the caller runs need every part they touch; one that is gone is an error that
// names it, never a null dereference.
TEST_F(EndlessScrollTest, AnOperationWhosePartIsGoneThrowsNamingIt) {
    struct Case {
        const char* name;
        std::function<void(EndlessScroll&)> breakIt;  // after InitData(30)
        std::function<void(EndlessScroll&)> operation;
        const char* message;
    };
    // These lambdas are built before this test makes a list, so content and scroll are read
    // through this when a case runs, after Make has set them. In the recycling case item 5 belongs
    // in slot 5, yet the error names slot 1: a gone cell is reported even when it is not the one
    // asked for.
    const Case cases[] = {
        {"a destroyed cell", [](EndlessScroll& e) { engine::Destroy(e.Cell(3)); },
         [](EndlessScroll& e) { e.UpdateVisible(); }, "the cell of slot 3 is gone"},
        {"a destroyed cell, re-initialised", [](EndlessScroll& e) { engine::Destroy(e.Cell(0)); },
         [](EndlessScroll& e) { e.InitData(10); }, "the cell of slot 0 is gone"},
        {"a destroyed cell, recycled", [](EndlessScroll& e) { engine::Destroy(e.Cell(1)); },
         [](EndlessScroll& e) { e.Recycle(5); }, "the cell of slot 1 is gone"},
        {"the destroyed content", [this](EndlessScroll&) { engine::Destroy(&content->GetSceneObject()); },
         [](EndlessScroll& e) { e.InitData(10); }, "its content is gone"},
        {"the destroyed scroll view", [this](EndlessScroll&) { engine::Destroy(scroll); },
         [](EndlessScroll& e) { e.MoveToSide(Direction::Bottom); }, "its scroll view is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessScroll* endless = Make({600, 1000});
        endless->InitData(30);
        c.breakIt(*endless);
        // Lets the destruction take effect before the operation looks for the part.
        player.Step(kFrame);
        // Caught by hand instead of with EXPECT_THROW so that the whole message, list name
        // included, can be compared. Another exception type would escape and fail the test.
        try {
            c.operation(*endless);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("EndlessScroll \"List\": ") + c.message);
        }
        // Hiding and clearing pass over what is gone.
        endless->RecycleAll();
        endless->Clear();
        EXPECT_FALSE(endless->PoolExists());
        engine::Destroy(list);
        player.Step(kFrame);
    }
}

TEST_F(EndlessScrollTest, WithoutAPrefabTheFirstInitialisationThrowsAndMakesNoPool) {
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) { e.Prefab = nullptr; });
    try {
        endless->InitData(10);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "EndlessScroll \"List\": its Prefab is unset or gone");
    }
    // The failure leaves no half-made pool, so a second try starts fresh: 1000 / 100 + 4 = 14
    // cells.
    EXPECT_FALSE(endless->PoolExists());
    endless->Prefab = prefab;  // a later initialisation makes it
    endless->InitData(10);
    EXPECT_EQ(endless->PoolLength(), 14);
}

// Where no caller could take an error (the per-frame step, the scroll view's value changes, a
// running end jump), a list whose scroll parts are gone stands still; a destroyed cell the step
// would re-bind is logged with the list's name.
TEST_F(EndlessScrollTest, WithItsScrollPartsGoneTheListStandsStillAndAGoneCellIsLogged) {
    const test::LogCapture log;
    EndlessScroll* endless = Make({600, 1000}, true, [](EndlessScroll& e) { e.IsPullTop = true; });
    endless->InitData(200);
    // The jump must still be running when the content goes, so only three frames pass.
    endless->MoveToSide(Direction::Bottom);
    Frames(3);
    engine::Destroy(&content->GetSceneObject());  // the cells with it
    Frames(1);
    Frames(60);  // the jump runs on without its content, the step does nothing
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty()) << log->Lines().front();

    engine::Destroy(list);
    player.Step(kFrame);
    endless = Make({600, 1000});
    endless->InitData(200);
    endless->MoveToSide(Direction::Bottom);
    Frames(3);
    // Only the scroll view component goes here; the list object, the content and the cells stay.
    engine::Destroy(scroll);
    Frames(60);  // the jump ends, the step does nothing
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty()) << log->Lines().front();

    engine::Destroy(list);
    player.Step(kFrame);
    endless = Make({600, 1000});
    endless->InitData(200);
    // Here the scroll view and the content stay and each cell goes, so the drag leads the step to
    // a re-bind it cannot do.
    for (int slot = 0; slot < endless->PoolLength(); ++slot) engine::Destroy(endless->Cell(slot));
    Drag({300, 100}, {300, 700}, 12);
    bool named = false;
    for (const std::string& line : log->Lines(engine::LogLevel::Error))
        named = named || line.find("EndlessScroll \"List\": the ") != std::string::npos;
    EXPECT_TRUE(named) << "the step's error names the list";
}

TEST_F(EndlessScrollTest, AListFromATemplateFindsItsCellTemplateByPath) {
    // Prefab, content and viewport are given as paths from the object that holds the component.
    // Row is inactive, so it is not itself shown as a row; InitData makes the cells from it.
    const auto stored = engine::Template::FromJsonText("prefab_p/mail", R"({
      "name": "Mail",
      "components": [{"type": "UIRect", "fields": {"sizeDelta": [600, 1000]}},
                     {"type": "ScrollView", "fields": {"horizontal": false, "content": "Viewport/Content",
                                                        "viewport": "Viewport"}},
                     {"type": "EndlessScroll", "fields": {"TopPadding": 8, "ItemSpacing": 4, "Prefab": "Row",
                                                           "IsPullBottom": true, "LabelOffset": 50}}],
      "children": [
        {"name": "Viewport", "components": [{"type": "UIRect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                          "sizeDelta": [0, 0]}}],
         "children": [{"name": "Content", "components": [{"type": "UIRect", "fields": {
             "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0]}}]}]},
        {"name": "Row", "active": false, "components": [{"type": "UIRect"}, {"type": "TextLabel"}]}]
    })");
    SceneObject* mail = engine::Instantiate(*stored, canvas);
    auto* endless = mail->GetComponent<EndlessScroll>();
    ASSERT_NE(endless, nullptr);
    EXPECT_EQ(endless->ItemSpacing, 4);
    EXPECT_TRUE(endless->IsPullBottom);
    ASSERT_NE(endless->BottomLabel.Get(), nullptr);
    EXPECT_FLOAT_EQ(UIRect::Of(endless->BottomLabel->GetSceneObject())->SizeDelta().y, 50);
    // Callbacks are not among the stored fields and must be set before InitData. No OnFill is
    // given, and the list still initialises.
    endless->OnHeight = [](int32_t) { return 100; };
    endless->InitData(40);
    EXPECT_EQ(endless->PoolLength(), 14);
    EXPECT_EQ(endless->Cell(0)->GetNode().Parent()->GetSceneObject().Name(), "Content");
    // 8 of padding, 100 of item and 4 of spacing make 112.
    EXPECT_FLOAT_EQ(endless->ItemPosition(1), -112);
}

}  // namespace
}  // namespace keel

#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include "engine/core/Player.h"

namespace keel::engine {
namespace {

TEST(Input, ATouchBeginsMovesRestsAndEndsFrameByFrame) {
    Player player;
    Input::BeginTouch(3, {10, 10});
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    player.Step(0.016F);

    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::MoveTouch(3, {15, 30});
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 20));
    player.Step(0.016F);

    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));
    Input::EndTouch(3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    player.Step(0.016F);
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST(Input, ButtonsAndKeysAreDownAndUpForOneFrame) {
    Player player;
    Input::SetMouseButton(0, true);
    Input::SetKey(KeyCode::Escape, true);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    player.Step(0.016F);
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Input::SetMouseButton(0, false);
    Input::SetKey(KeyCode::Escape, false);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    player.Step(0.016F);
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetMouseButton(7));
}

TEST(Input, ANewPlayerStartsWithoutTheOldInput) {
    {
        Player player;
        Input::BeginTouch(0, {1, 1});
        Input::SetKey(KeyCode::Space, true);
    }
    Player next;
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
}

}  // namespace
}  // namespace keel::engine

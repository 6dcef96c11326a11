// The frame's share of loading work, on a clock the test moves by hand: each piece of work costs
// what the test says, so the time a frame spends is exact and no test sleeps.
#include "shell/startup/FrameBudget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace keel {
namespace {

using namespace std::chrono_literals;
using Clock = FrameBudget::Clock;

class FrameBudgetTest : public ::testing::Test {
protected:
    // Steps frames until the routine ends (at most limit frames).
    void StepUntilDone(engine::RoutineId id, int limit = 100) {
        for (int i = 0; i < limit && engine::Routines::IsRunning(id); ++i) player.Step(0.02F);
        EXPECT_FALSE(engine::Routines::IsRunning(id));
        engine::Routines::Stop(id);
    }
    // A piece of work of the given cost in this frame.
    void Work(Clock::duration cost) {
        now += cost;
        spent[engine::Time::FrameCount()] += cost;
    }
    // Pieces of work of these costs, each once the budget has room.
    engine::Routine Pieces(FrameBudget& pieces, std::vector<Clock::duration> costs) {
        for (const auto cost : costs) {
            co_await pieces.Room();
            Work(cost);
        }
    }
    Clock::duration Longest() const {
        Clock::duration longest{0};
        for (const auto& [frame, time] : spent) longest = std::max(longest, time);
        return longest;
    }

    engine::Player player;
    Clock::time_point now{};
    FrameBudget budget{8ms, [this] { return now; }};
    std::map<int64_t, Clock::duration> spent;
};

struct Expected {
    const char* name;
    std::vector<Clock::duration> costs;
    size_t frames;
    Clock::duration longest;
};

// Each piece starts only when what the frame has spent leaves room for a piece as long as the
// longest so far; a piece longer than the whole share goes alone, one a frame.
TEST_F(FrameBudgetTest, RoomKeepsEveryFrameWithinTheShareForThePieceThatFollows) {
    const Expected cases[] = {
        {"3 ms pieces: two a frame", std::vector<Clock::duration>(6, 3ms), 3, 6ms},
        {"1 ms pieces: eight a frame", std::vector<Clock::duration>(16, 1ms), 2, 8ms},
        {"a long one first keeps room for it", {5ms, 1ms, 1ms, 1ms}, 2, 5ms},
        {"longer than the share: one a frame", {12ms, 12ms, 1ms}, 3, 12ms},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        spent.clear();
        FrameBudget fresh(8ms, [this] { return now; });
        player.Step(0.02F);
        StepUntilDone(engine::Routines::Start(Pieces(fresh, c.costs)));
        EXPECT_EQ(spent.size(), c.frames);
        EXPECT_EQ(Longest(), c.longest);
    }
}

// A wait for work elsewhere takes what the share leaves after room for the work that follows it;
// when that work lands after its frame's wait, it goes in the first frame with room, not at once.
TEST_F(FrameBudgetTest, AwaitWaitsWithinTheShareAndTheWorkAfterAWaitStaysWithinIt) {
    std::vector<Clock::duration> waits;
    int pollsUntilReady = 0;
    auto job = [&]() -> engine::Routine {
        for (int i = 0; i < 6; ++i) {
            pollsUntilReady = i == 3 ? 2 : 0;  // the fourth lands two polls late
            co_await budget.Await([&](Clock::duration wait) {
                waits.push_back(wait);
                now += wait / 2;  // waited half of it
                spent[engine::Time::FrameCount()] += wait / 2;
                return pollsUntilReady-- <= 0;
            });
            Work(3ms);
        }
    };
    player.Step(0.02F);
    StepUntilDone(engine::Routines::Start(job()));
    // The first wait has nothing learned and takes the whole share (less what a wait may wake
    // late); after a 3 ms piece each frame waits 5 ms at most (the late one three frames in a
    // row) and does one piece.
    const auto late = FrameBudget::kWakeLate;
    const auto later = 5ms - late;
    const std::vector<Clock::duration> expected = {8ms - late, later, later, later, later, later, later, later};
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(spent.size(), expected.size());
    EXPECT_EQ(Longest(), (8ms - late) / 2 + 3ms) << "half of the first wait and one piece";
}

// Fits asks without waiting: a loop of small pieces stops once the share is spent, and the next
// frame's first piece always fits.
TEST_F(FrameBudgetTest, FitsStopsALoopOnceTheShareIsSpent) {
    player.Step(0.02F);
    int done = 0;
    while (budget.Fits()) {
        now += 1500us;
        ++done;
    }
    EXPECT_EQ(done, 6) << "9 ms past the frame's first use: the sixth piece started at 7.5 ms";
    EXPECT_FALSE(budget.Fits());
    player.Step(0.02F);
    now += 20ms;  // another frame, however long ago
    EXPECT_TRUE(budget.Fits());
}

}  // namespace
}  // namespace keel

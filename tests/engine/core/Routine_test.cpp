/*
 * Exercises coroutine routines: when they start, what each kind of wait resumes on, how they nest,
 * and what ends them. Starting a routine runs its body at once up to the first wait, and
 * Player::Step then resumes it as waits are met. Bodies append strings to the fixture's events, so
 * the tests judge timing and order by comparing that list after a known number of steps.
 */
#include "engine/core/Routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

using Events = std::vector<std::string>;

struct Host : Component {};

class RoutineTest : public ::testing::Test {
protected:
    Events events;  // declared first: the player's teardown still records into it
    Player player;
    // Members are initialized in declaration order, so the player already exists when this object
    // is created.
    Host* host = SceneObject::Create("host")->AddComponent<Host>();

    // Steps frames of dt until the events hold `count` entries; returns the frames it took.
    int StepUntil(size_t count, float dt, int limit = 100) {
        // At least one frame is stepped, even if the events already hold enough entries.
        for (int i = 1; i <= limit; ++i) {
            player.Step(dt);
            if (events.size() >= count) return i;
        }
        // No step count can equal -1, so a wait that never ends fails the caller's comparison
        // instead of looping forever.
        return -1;
    }
};

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWait) {
    // The lambda captures nothing and takes events as a parameter. The closure is a temporary that
    // dies with this statement, so captures would dangle after the first wait, whereas parameters
    // are kept in the coroutine frame.
    host->StartRoutine([](Events& e) -> Routine {
        e.push_back("begin");
        co_await NextFrame{};
        e.push_back("after one frame");
    }(events));
    EXPECT_EQ(events, (Events{"begin"}));
    player.Step(0.1F);
    EXPECT_EQ(events, (Events{"begin", "after one frame"}));
}

TEST_F(RoutineTest, ARoutineThatNeverWaitsEndsAtOnce) {
    const RoutineId id = Routines::Start([](Events& e) -> Routine {
        e.push_back("ran");
        co_return;
    }(events));
    // The body finished inside Start, so there is nothing left to name and the id is 0, which
    // never counts as running.
    EXPECT_EQ(id, 0U);
    EXPECT_FALSE(Routines::IsRunning(id));
    EXPECT_EQ(events, (Events{"ran"}));
}

TEST_F(RoutineTest, EachWaitResumesWhenItsConditionHolds) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Routine (*make)(Events&, bool&);
        float timeScale;
        int frames;  // frames of 0.25 s until the routine ends
    };
    static bool flag = false;
    const Case cases[] = {
        {"NextFrame",
         [](Events& e, bool&) -> Routine {
             co_await NextFrame{};
             e.push_back("done");
         },
         1.0F, 1},
        {"WaitForSeconds",
         [](Events& e, bool&) -> Routine {
             co_await WaitForSeconds{1.0F};
             e.push_back("done");
         },
         1.0F, 4},
        {"WaitForSeconds at half speed",
         [](Events& e, bool&) -> Routine {
             // Each 0.25 s frame adds only 0.125 s of scaled time, so one second takes 8 frames.
             co_await WaitForSeconds{1.0F};
             e.push_back("done");
         },
         0.5F, 8},
        {"WaitForSecondsRealtime with time stopped",
         [](Events& e, bool&) -> Routine {
             // Real time ignores the scale of 0, so four frames of 0.25 s still complete the
             // second.
             co_await WaitForSecondsRealtime{1.0F};
             e.push_back("done");
         },
         0.0F, 4},
        {"WaitUntil",
         [](Events& e, bool& f) -> Routine {
             co_await WaitUntil{[&f] { return f; }};
             e.push_back("done");
         },
         1.0F, 3},
    };
    for (const auto& c : cases) {
        // The loop below runs while events is empty, so the previous case's entry has to go first.
        events.clear();
        flag = false;
        Time::SetTimeScale(c.timeScale);
        host->StartRoutine(c.make(events, flag));
        int frames = 0;
        // The cap of 50 frames turns a wait that never resumes into a failed comparison rather
        // than a hang.
        while (events.empty() && frames < 50) {
            if (frames == 2) flag = true;  // WaitUntil sees it in the third frame
            player.Step(0.25F);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

TEST_F(RoutineTest, WaitForSecondsNeverResumesWhileTimeIsStopped) {
    Time::SetTimeScale(0);
    host->StartRoutine([](Events& e) -> Routine {
        co_await WaitForSeconds{0.5F};
        e.push_back("scaled");
    }(events));
    for (int i = 0; i < 20; ++i) player.Step(0.1F);
    EXPECT_TRUE(events.empty());
    // Twenty steps of 0.1 s add up to 2 s of real time while scaled time stays at zero.
    EXPECT_FLOAT_EQ(Time::RealtimeSinceStartup(), 2.0F);
    EXPECT_FLOAT_EQ(Time::ElapsedTime(), 0.0F);
    Time::SetTimeScale(1);
    // None of the stopped frames counted towards the wait, so the full 0.5 s still takes five
    // steps.
    EXPECT_EQ(StepUntil(1, 0.1F), 5);
}

Routine Child(Events& e, bool wait) {
    e.push_back("child begins");
    if (wait) co_await NextFrame{};
    e.push_back("child ends");
}

Routine Parent(Events& e, bool wait) {
    e.push_back("parent begins");
    // Awaiting a Routine runs the child straight away and holds the parent until the child's body
    // ends.
    co_await Child(e, wait);
    e.push_back("parent resumes");
    co_await NextFrame{};
    e.push_back("parent ends");
}

TEST_F(RoutineTest, NestedRoutineResumesItsCallerInTheSameFrameWhenItDoesNotWait) {
    host->StartRoutine(Parent(events, false));
    // All four entries appear before any Step, because a child that never suspends hands control
    // straight back to its caller.
    EXPECT_EQ(events, (Events{"parent begins", "child begins", "child ends", "parent resumes"}));
    player.Step(0.1F);
    EXPECT_EQ(events.back(), "parent ends");
}

TEST_F(RoutineTest, NestedRoutineThatWaitsResumesItsCallerWhenItEnds) {
    host->StartRoutine(Parent(events, true));
    EXPECT_EQ(events, (Events{"parent begins", "child begins"}));
    player.Step(0.1F);
    // One step both ends the child's wait and resumes the parent, which then stops at its own
    // NextFrame until the following step.
    EXPECT_EQ(events, (Events{"parent begins", "child begins", "child ends", "parent resumes"}));
    player.Step(0.1F);
    EXPECT_EQ(events.back(), "parent ends");
}

TEST_F(RoutineTest, StopsWithItsComponent) {
    // Its destructor records when the coroutine frame is destroyed, which shows that locals of a
    // stopped routine are cleaned up even though its loop never exits.
    struct Guard {
        Events& e;
        ~Guard() { e.push_back("frame destroyed"); }
    };
    host->StartRoutine([](Events& e) -> Routine {
        Guard g{e};
        for (;;) {
            co_await NextFrame{};
            e.push_back("tick");
        }
    }(events));
    player.Step(0.1F);
    Destroy(host);
    player.Step(0.1F);
    player.Step(0.1F);
    // Destroy does not stop the routine at once: it still ticks in the second step, and the third
    // step adds no tick.
    EXPECT_EQ(events, (Events{"tick", "tick", "frame destroyed"}));
    EXPECT_EQ(player.GetWorld().Routines().Count(), 0U);
}

TEST_F(RoutineTest, StopByIdAndFromInsideItself) {
    RoutineId id = host->StartRoutine([](Events& e) -> Routine {
        for (;;) {
            co_await NextFrame{};
            e.push_back("a");
        }
    }(events));
    // Static, so the captureless lambda can name it. The body reads it only after its first wait,
    // by which time Start has returned and the id is assigned.
    static RoutineId self = 0;
    self = Routines::Start([](Events& e) -> Routine {
        co_await NextFrame{};
        e.push_back("b");
        // Stopping itself does not cut the body short here; it runs on to the next co_await and is
        // never resumed from there.
        Routines::Stop(self);
        co_await NextFrame{};
        e.push_back("never");
    }(events));
    EXPECT_TRUE(Routines::IsRunning(id));
    player.Step(0.1F);
    host->StopRoutine(id);
    player.Step(0.1F);
    // The first step runs both routines in the order they were started; the second adds nothing,
    // since one was stopped by id and the other by itself.
    EXPECT_EQ(events, (Events{"a", "b"}));
    EXPECT_FALSE(Routines::IsRunning(self));
}

TEST_F(RoutineTest, AnExceptionEndsOnlyItsRoutine) {
    test::LogCapture log;
    host->StartRoutine([](Events& e) -> Routine {
        co_await NextFrame{};
        e.push_back("failing");
        throw std::runtime_error("broken");
    }(events));
    host->StartRoutine([](Events& e) -> Routine {
        for (int i = 0; i < 3; ++i) {
            co_await NextFrame{};
            e.push_back("healthy");
        }
    }(events));
    for (int i = 0; i < 4; ++i) player.Step(0.1F);
    // Both routines resume in the first step, and the throw in the earlier one does not keep the
    // later one from running then or in the next two frames.
    EXPECT_EQ(events, (Events{"failing", "healthy", "healthy", "healthy"}));
    EXPECT_EQ(log->Lines(LogLevel::Error), (std::vector<std::string>{"Routine ended by an exception: broken"}));
}

TEST_F(RoutineTest, AwaitsAPollableObject) {
    struct Request {
        bool done = false;
        bool IsDone() const { return done; }
    } request;
    host->StartRoutine([](Events& e, Request& r) -> Routine {
        // An object with an IsDone method can be awaited directly. It is passed by reference, so
        // the routine sees the change made below and the object must outlive the wait.
        co_await r;
        e.push_back("request done");
    }(events, request));
    player.Step(0.1F);
    EXPECT_TRUE(events.empty());
    request.done = true;
    player.Step(0.1F);
    EXPECT_EQ(events, (Events{"request done"}));
}

}  // namespace
}  // namespace keel::engine

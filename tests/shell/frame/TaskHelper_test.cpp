/*
 * Checks a static task list that is walked once per frame: NewTask schedules a callback that runs
 * once, NewRoundTask one that repeats, and the returned TaskRef can cancel it. The fixture resets
 * the shared state around each test, steps a scene holding one TaskHelper and notes in runs which
 * callback ran in which frame. The later tests cover what else the helper does: the Escape action,
 * drag reports to subscribers, and audio sources that are handed out again.
 */
#include "shell/frame/TaskHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/scene/AudioSource.h"

namespace keel {
namespace {

using namespace engine;
using Cell = TaskHelper::GameTaskCell;

// A scene with one TaskHelper, stepped in frames of 250 ms; `runs` records "<frame>:<name>".
class TaskHelperTest : public ::testing::Test {
public:
    TaskHelperTest() {
        TaskHelper::Reset();
        Input::Reset();
        helper = SceneObject::Create("TaskHelper")->AddComponent<TaskHelper>();
    }
    // Runs before the members are destroyed, so callbacks from Record, which hold this, are
    // dropped while runs and frame still exist.
    ~TaskHelperTest() override {
        TaskHelper::Reset();
        Input::Reset();
    }

    // The number goes up before the step, so the first step records frame 1; a callback run
    // without Frames records 0. Steps of 0.25 s add up exactly in binary, so a delay such as 750
    // ms is met in frame 3 without rounding.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            ++frame;
            player.Step(0.25F);
        }
    }
    std::function<void()> Record(std::string name) {
        // The name is copied now, but the frame is read when the callback runs.
        return [this, name] { runs.push_back(std::to_string(frame) + ":" + name); };
    }

    Player player;
    TaskHelper* helper = nullptr;
    int frame = 0;
    std::vector<std::string> runs;
};

// Calls the helper's mouse step in every frame, as a game that wants mouse drags does.
class MouseDragCaller : public Component {
public:
    // Has to sit on the same scene object as the TaskHelper, since it looks the helper up there.
    void Update() override { GetSceneObject().GetComponent<TaskHelper>()->OnMouseMove(); }
};

// The schedule function takes the fixture as an argument because the cases are built before a
// fixture exists.
struct ScheduleCase {
    const char* name;
    std::function<void(TaskHelperTest&)> schedule;
    int frames;
    std::vector<std::string> expected;
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }

class TaskHelperScheduleTest : public TaskHelperTest, public ::testing::WithParamInterface<ScheduleCase> {};

// Scheduling happens at time 0, before the first frame. A repeat counts from the step that ran:
// with a gap of 625 the first run is in frame 3 at 750 ms, the next is due at 1375 and so runs in
// frame 6 at 1500, not in frame 5 at 1250.
TEST_P(TaskHelperScheduleTest, RunsTasksAtTheStepsTheyAreDue) {
    GetParam().schedule(*this);
    Frames(GetParam().frames);
    EXPECT_EQ(runs, GetParam().expected);
}

// Time after frame k is k * 250 ms; a task scheduled before frame 1 at delay d is due in the first
// frame whose time is at least d.
INSTANTIATE_TEST_SUITE_P(
    Edges, TaskHelperScheduleTest,
    ::testing::Values(
        ScheduleCase{"DelayZeroRunsOnTheNextStepOnce",
                     [](TaskHelperTest& fx) { TaskHelper::NewTask(fx.Record("a")); },
                     3,
                     {"1:a"}},
        ScheduleCase{
            "DelayIsInMilliseconds", [](TaskHelperTest& fx) { TaskHelper::NewTask(750, fx.Record("a")); }, 5, {"3:a"}},
        ScheduleCase{"GapZeroRunsOncePerFrame",
                     [](TaskHelperTest& fx) { TaskHelper::NewRoundTask(0, [&fx](Cell&) { fx.Record("r")(); }); },
                     3,
                     {"1:r", "2:r", "3:r"}},
        ScheduleCase{"RepeatIntervalCountsFromTheStepThatRan",
                     [](TaskHelperTest& fx) { TaskHelper::NewRoundTask(625, [&fx](Cell&) { fx.Record("r")(); }); },
                     9,
                     {"3:r", "6:r", "9:r"}},
        ScheduleCase{"TasksDueInOneStepRunInSchedulingOrder",
                     [](TaskHelperTest& fx) {
                         // b is due at 250 ms and runs in frame 1; a and c are both due at 500 and
                         // run in frame 2 in the order they were added, although b was added
                         // between them.
                         TaskHelper::NewTask(500, fx.Record("a"));
                         TaskHelper::NewTask(250, fx.Record("b"));
                         TaskHelper::NewTask(500, fx.Record("c"));
                     },
                     2,
                     {"1:b", "2:a", "2:c"}},
        ScheduleCase{"ATaskScheduledInsideACallbackWaitsForTheNextStep",
                     [](TaskHelperTest& fx) {
                         // The inner task has no delay and is due at once, but the walk in
                         // progress does not reach tasks added during it.
                         TaskHelper::NewTask([&fx] {
                             fx.Record("outer")();
                             TaskHelper::NewTask(fx.Record("inner"));
                         });
                     },
                     3,
                     {"1:outer", "2:inner"}},
        ScheduleCase{"ARepeatingTaskThatCancelsItselfNeverRunsAgain",
                     [](TaskHelperTest& fx) {
                         TaskHelper::NewRoundTask(0, [&fx](Cell& self) {
                             fx.Record("r")();
                             self.Cancel();
                         });
                     },
                     3,
                     {"1:r"}},
        ScheduleCase{"ATaskCancelledBeforeItIsDueNeverRuns",
                     [](TaskHelperTest& fx) {
                         // Due in frame 5 and cancelled in frame 1; the six frames go past the
                         // point where it would have run.
                         TaskHelper::TaskRef late = TaskHelper::NewTask(1250, fx.Record("late"));
                         TaskHelper::NewTask(250, [&fx, late] {
                             fx.Record("canceller")();
                             late.Cancel();
                         });
                     },
                     6,
                     {"1:canceller"}}));

TEST_F(TaskHelperTest, ASelfCancelledTaskLeavesTheListOnTheNextStep) {
    TaskHelper::NewRoundTask(0, [](Cell& self) { self.Cancel(); });
    Frames(1);
    // Cancel only marks the cell. It still counts until the walk of the next step takes it out.
    EXPECT_EQ(TaskHelper::TaskCount(), 1);
    Frames(1);
    EXPECT_EQ(TaskHelper::TaskCount(), 0);
}

TEST_F(TaskHelperTest, ManyEndingCellsInOneStepKeepTheOthersInOrder) {
    std::vector<TaskHelper::TaskRef> refs;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "t" + std::to_string(i);
        if (i % 3 == 0)
            refs.push_back(TaskHelper::NewTask(Record(name)));  // due in frame 1
        else
            refs.push_back(TaskHelper::NewTask(500, Record(name)));  // due in frame 2
    }
    // t4 is due in frame 2 with t1, t2, t5, t7 and t8. Frame 1 takes out the cancelled or finished
    // cells from between them, and the rest must keep their order.
    refs[4].Cancel();
    Frames(2);
    EXPECT_EQ(runs, (std::vector<std::string>{"1:t0", "1:t3", "1:t6", "1:t9", "2:t1", "2:t2", "2:t5", "2:t7", "2:t8"}));
    EXPECT_EQ(TaskHelper::TaskCount(), 0);
}

// Callbacks that schedule thousands of tasks grow the slot table (new chunks) and the list's
// buffer while the walk runs: the cells after them are still walked, in order, and the new tasks
// wait for the next step.
TEST_F(TaskHelperTest, CallbacksThatGrowTheTableMidWalkLeaveTheRestOfTheWalkIntact) {
    int added = 0;
    const auto addMany = [&added] {
        for (int i = 0; i < 1500; ++i) TaskHelper::NewTask([&added] { ++added; });
    };
    TaskHelper::NewTask(addMany);
    TaskHelper::NewTask(Record("a"));
    TaskHelper::NewRoundTask(0, [addMany](Cell& self) {
        addMany();
        self.Cancel();
    });
    TaskHelper::NewTask(Record("b"));
    Frames(1);
    EXPECT_EQ(runs, (std::vector<std::string>{"1:a", "1:b"}));
    // None of the tasks added during the walk has run in that walk, although they have no delay.
    EXPECT_EQ(added, 0);
    EXPECT_EQ(TaskHelper::TaskCount(), 3001) << "the new tasks and the cancelled repeating one";
    Frames(1);
    EXPECT_EQ(added, 3000);
    EXPECT_EQ(TaskHelper::TaskCount(), 0);
}

TEST_F(TaskHelperTest, AThrowingCallbackLeavesTheRestOfTheWalkForTheNextStep) {
    TaskHelper::NewRoundTask(0, [this](Cell&) { Record("repeat")(); });
    TaskHelper::NewTask([] { throw std::runtime_error("task failed"); });
    TaskHelper::NewTask(Record("after"));
    // The list is walked directly, not through a frame, so that the exception arrives here.
    EXPECT_THROW(TaskHelper::RunTasks(1.0), std::runtime_error);
    EXPECT_EQ(TaskHelper::TaskCount(), 2) << "the one-shot that threw is gone, the others stay";
    // The time is the same as before: the repeating task has a gap of 0 and is due again, and
    // "after" is still waiting from the walk that was broken off.
    TaskHelper::RunTasks(1.0);
    EXPECT_EQ(runs, (std::vector<std::string>{"0:repeat", "0:repeat", "0:after"}));
}

// What a callback holds (here a shared_ptr) is let go when its task ends: a one-shot's right
// after its run, a cancelled task's at the step that removes it, the rest's at Reset.
TEST_F(TaskHelperTest, ACallbackLetsGoOfWhatItHoldsWhenItsTaskEnds) {
    const auto held = std::make_shared<int>(0);
    // Leaves out the test's own reference, so the result is the number of callbacks that still
    // hold the pointer.
    const auto holders = [&held] { return held.use_count() - 1; };
    TaskHelper::NewTask([held] { ++*held; });
    TaskHelper::TaskRef cancelled = TaskHelper::NewTask(500, [held] { ++*held; });
    TaskHelper::NewRoundTask(0, [held](Cell&) { ++*held; });
    // A repeating task that turns itself into a one-shot is removed without another run.
    TaskHelper::NewRoundTask(0, [held](Cell& self) {
        ++*held;
        self.roundTask = false;
    });
    EXPECT_EQ(holders(), 4);
    cancelled.Cancel();
    Frames(1);
    // The one-shot and both repeating tasks have run once each; the cancelled one has not.
    EXPECT_EQ(*held, 3);
    // The cancelled task is gone in frame 1 although it was due only in frame 2. The two left are
    // the repeating task and the one that cleared roundTask, which stays until the next walk.
    EXPECT_EQ(holders(), 2) << "the one-shot has run and the cancelled task is removed";
    Frames(1);
    EXPECT_EQ(*held, 4) << "only the repeating task ran again";
    EXPECT_EQ(holders(), 1);
    TaskHelper::Reset();
    EXPECT_EQ(holders(), 0);
}

TEST_F(TaskHelperTest, ASpentHandleDoesNotCancelTheTaskThatReusesItsSlot) {
    TaskHelper::TaskRef first = TaskHelper::NewTask(Record("first"));
    Frames(1);
    EXPECT_FALSE(first);
    TaskHelper::NewTask(Record("second"));
    // The handle is spent, so this has to do nothing, even if the second task now sits in the slot
    // the handle points to.
    first.Cancel();
    Frames(1);
    EXPECT_EQ(runs, (std::vector<std::string>{"1:first", "2:second"}));
}

TEST_F(TaskHelperTest, ATemplateCanCarryTheScheduler) {
    const auto* entry = ComponentRegistry::Global().Find("TaskHelper");
    ASSERT_NE(entry, nullptr);
    SceneObject* other = SceneObject::Create("other");
    // Adds the component through its registered entry, found by name, and not through AddComponent
    // with the type.
    entry->add(*other);
    TaskHelper::NewTask(Record("once"));
    Frames(1);
    EXPECT_EQ(runs, (std::vector<std::string>{"1:once"})) << "two helpers step the same list; the task runs once";
}

TEST_F(TaskHelperTest, EscapeActionRunsOnEveryFrameTheKeyIsHeld) {
    int count = 0;
    TaskHelper::escapeAction = [&count] { ++count; };
    Input::SetKey(KeyCode::Escape, true);
    Frames(3);
    Input::SetKey(KeyCode::Escape, false);
    Frames(2);
    // One call for each of the three frames with the key down, not one for the whole press.
    EXPECT_EQ(count, 3);
}

TEST_F(TaskHelperTest, TouchDragsAreReportedOnlyToSubscribersAndOnlyWhenMoving) {
    std::vector<Vector2> reports;
    Input::BeginTouch(0, {100, 100});
    Frames(1);
    Input::MoveTouch(0, {110, 100});
    Frames(1);  // no subscriber yet: nothing read
    const auto token = TaskHelper::DragDelta.Add([&reports](Vector2 v) { reports.push_back(v); });
    Input::MoveTouch(0, {110, 130});
    Frames(1);
    Frames(1);  // finger still: no report
    ASSERT_TRUE(TaskHelper::DragDelta.Remove(token));
    Input::MoveTouch(0, {0, 0});
    Frames(1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_FLOAT_EQ(reports[0].x, 0);
    // Only the move from 100 to 130 is reported. The earlier 10 in x happened without a subscriber
    // and is not made up for, so x is 0.
    EXPECT_FLOAT_EQ(reports[0].y, 30);
    // The token was used up by the first Remove; a second one finds nothing and says so.
    EXPECT_FALSE(TaskHelper::DragDelta.Remove(token));
}

TEST_F(TaskHelperTest, DragSubscribersMayComeAndGoFromOtherThreadsWhileReportsRun) {
    std::atomic<int> reports{0};
    const auto steady = TaskHelper::DragDelta.Add([&reports](Vector2) { ++reports; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                const auto token = TaskHelper::DragDelta.Add([](Vector2) {});
                EXPECT_TRUE(TaskHelper::DragDelta.Remove(token));
            }
        });
    // The steady subscriber has to be called exactly once per Invoke, whatever the four threads
    // add and remove meanwhile, so the count is exactly 2000.
    for (int i = 0; i < 2000; ++i) TaskHelper::DragDelta.Invoke({1, 0});
    // A std::thread that is still joinable when destroyed ends the program, so all are joined
    // before the results are checked.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(reports.load(), 2000);
    EXPECT_TRUE(TaskHelper::DragDelta.Remove(steady));
    EXPECT_FALSE(TaskHelper::DragDelta.HasSubscribers());
}

TEST_F(TaskHelperTest, ASubscriberThatUnsubscribesInItsReportGetsNoMore) {
    int calls = 0;
    // Declared before Add because the callback reads it by reference: the token is known only once
    // Add has returned.
    DragDeltaEvent::Token self = 0;
    self = TaskHelper::DragDelta.Add([&](Vector2) {
        ++calls;
        EXPECT_TRUE(TaskHelper::DragDelta.Remove(self));
    });
    TaskHelper::DragDelta.Invoke({1, 1});
    TaskHelper::DragDelta.Invoke({1, 1});
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(TaskHelper::DragDelta.HasSubscribers());
    // The list is empty again, so exactly kCapacity subscribers fit and one more is refused with
    // an exception.
    for (int i = 0; i < DragDeltaEvent::kCapacity; ++i) TaskHelper::DragDelta.Add([](Vector2) {});
    EXPECT_THROW(TaskHelper::DragDelta.Add([](Vector2) {}), std::length_error);
}

TEST_F(TaskHelperTest, AMouseDragThatStopsMovingPausesItsReports) {
    std::vector<Vector2> reports;
    TaskHelper::DragDelta.Add([&reports](Vector2 v) { reports.push_back(v); });
    helper->GetSceneObject().AddComponent<MouseDragCaller>();
    // Position and button are set before the step, so the frame sees both together.
    const auto mouseFrame = [this](Vector2 at, bool held) {
        Input::SetMousePosition(at);
        Input::SetMouseButton(0, held);
        Frames(1);
    };
    // The press at (10,10) only gives the starting point. The move to (15,10) reports (5,0), the
    // two still frames report nothing, and (15,18) reports (0,8), so the drag goes on after the
    // pause. The jump to (40,40) comes with the button up and is not reported.
    mouseFrame({10, 10}, true);
    mouseFrame({15, 10}, true);
    mouseFrame({15, 10}, true);
    mouseFrame({15, 10}, true);
    mouseFrame({15, 18}, true);
    mouseFrame({40, 40}, false);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_FLOAT_EQ(reports[0].x, 5);
    EXPECT_FLOAT_EQ(reports[1].y, 8);
}

TEST_F(TaskHelperTest, AudioSourcesAreReusedOnceTheyStopPlaying) {
    AudioSource* first = helper->GetAudioSource();
    first->SetClip(std::make_shared<AudioClip>("sound_p/step", std::vector<uint8_t>{1, 2, 3}));
    // A looping source keeps playing until it is stopped, so the next request finds it busy and
    // gets another one.
    first->SetLoop(true);
    first->Play();
    AudioSource* second = helper->GetAudioSource();
    EXPECT_NE(first, second);
    first->Stop();
    AudioSource* third = helper->GetAudioSource();
    EXPECT_EQ(third, first);
    // The reused source does not keep the loop setting of its last user.
    EXPECT_FALSE(third->Loop());
    EXPECT_FALSE(third->PlayOnAwake());
    // Three requests were served by two sources.
    EXPECT_EQ(TaskHelper::sourceList.size(), 2U);
}

}  // namespace
}  // namespace keel

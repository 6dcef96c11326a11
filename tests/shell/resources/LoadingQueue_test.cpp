#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "shell/resources/CustomLoading.h"
#include "shell/resources/FixedLoading.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::NextFrame;
using engine::Player;
using engine::Routine;
using engine::Routines;

struct Report {
    std::string item;
    std::string result;
    int32_t index;
    int32_t length;
    int64_t rate;
    int64_t totalRate;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{" << r.item << "," << r.result << "," << r.index << "," << r.length << "," << r.rate << ","
               << r.totalRate << "}";
}

// A handler that works `frames` frames, then hands "<item>!" (frames < 0: hands nothing).
OnHandle<std::string, std::string> Worker(int frames, std::vector<std::string>* started = nullptr) {
    return [frames, started](std::string item, std::function<void(std::string)> result) -> Routine {
        const auto note = [&](const char* what) {
            if (started != nullptr) started->push_back(what + item + "@" + std::to_string(engine::Time::FrameCount()));
        };
        note("start ");
        for (int i = 0; i < std::abs(frames); ++i) co_await NextFrame{};
        if (frames >= 0) result(item + "!");
        note("end ");
    };
}

std::function<int64_t()> Weight(int64_t w) {
    return [w] { return w; };
}

class LoadingQueueTest : public ::testing::Test {
protected:
    // Runs the queue's handling routine on the process runner, as the update engine does.
    void Run(ILoading<std::string, std::string>& queue) {
        queue.SetOnUpdate([this](const std::string& item, const std::string& result,
                                 const std::shared_ptr<LoadingItem>& progress) {
            reports.push_back({item, result, progress->Index, progress->Length, progress->Rate, progress->TotalRate});
            records.push_back(progress);
        });
        queue.SetOnComplete([this] { ++completions; });
        queue.SetOnCancel([this](int64_t dropped) { cancels.push_back(dropped); });
        queue.Start();
        // The caller runs the queue's routine nested and resumes once it has ended.
        Routines::Start([](Routine handle, bool& done) -> Routine {
            co_await std::move(handle);
            done = true;
        }(queue.Handle(), ended));
    }
    int StepUntilEnded(int limit = 100) {
        for (int frames = 0; frames < limit; ++frames) {
            if (ended) return frames;
            player.Step(1.0f / 60);
        }
        return -1;
    }

    Player player;
    std::vector<Report> reports;
    std::vector<std::shared_ptr<LoadingItem>> records;
    int completions = 0;
    std::vector<int64_t> cancels;
    bool ended = false;
};

TEST_F(LoadingQueueTest, EmptyQueueCompletesAtOnceWithoutProgress) {
    CustomLoading<std::string, std::string> queue;
    Run(queue);
    EXPECT_TRUE(ended);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoadingQueueTest, ReportsEveryItemInOrderWithItsWeight) {
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("a", Worker(1), Weight(10));
    queue.AddItem("b", Worker(0), Weight(20));
    queue.AddItem("c", Worker(2), Weight(30));
    Run(queue);
    EXPECT_GT(StepUntilEnded(), 0);
    const std::vector<Report> expected{{"a", "a!", 0, 3, 10, 60}, {"b", "b!", 1, 3, 20, 60}, {"c", "c!", 2, 3, 30, 60}};
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], records[2]);  // one record per run, updated in place
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST_F(LoadingQueueTest, ATotalWeightPastTheIntegerRangeStaysAtItsEnd) {
    for (const int64_t sign : {1, -1}) {
        CustomLoading<std::string, std::string> queue;
        queue.AddItem("a", Worker(0), Weight(sign * INT64_MAX));
        queue.AddItem("b", Worker(0), Weight(sign * INT64_MAX));
        reports.clear();
        Run(queue);
        StepUntilEnded();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].totalRate, sign > 0 ? INT64_MAX : INT64_MIN);
    }
}

TEST_F(LoadingQueueTest, ItemsRunOneAfterTheOther) {
    std::vector<std::string> started;
    CustomLoading<std::string, std::string> queue;
    for (const char* item : {"a", "b", "c"}) queue.AddItem(item, Worker(2, &started), Weight(1));
    Run(queue);
    StepUntilEnded();
    // Each handler starts in the frame in which the previous one ended, never earlier.
    EXPECT_EQ(started,
              (std::vector<std::string>{"start a@0", "end a@1", "start b@1", "end b@3", "start c@3", "end c@5"}));
}

TEST_F(LoadingQueueTest, ItemsWithoutResultsAreReportedWithNone) {
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("silent", Worker(-1), Weight(1));
    queue.AddItem("no handler", nullptr, Weight(2));
    queue.AddItem(
        "no routine", [](std::string, std::function<void(std::string)>) { return Routine(); }, Weight(3));
    Run(queue);
    // One frame for the silent handler, exactly one each for the two without a routine.
    EXPECT_EQ(StepUntilEnded(), 3);
    const std::vector<Report> expected{
        {"silent", "", 0, 3, 1, 6}, {"no handler", "", 1, 3, 2, 6}, {"no routine", "", 2, 3, 3, 6}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(completions, 1);
}

TEST_F(LoadingQueueTest, ItemsAddedWhileRunningAreHandledButNotCounted) {
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("a", Worker(1), Weight(5));
    queue.AddItem("b", Worker(1), Weight(5));
    Run(queue);
    queue.AddItem("late", Worker(1), Weight(7));
    StepUntilEnded();
    const std::vector<Report> expected{
        {"a", "a!", 0, 2, 5, 10}, {"b", "b!", 1, 2, 5, 10}, {"late", "late!", 2, 2, 7, 10}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(records.back()->Index, 3);
    EXPECT_EQ(completions, 0);
}

TEST_F(LoadingQueueTest, CancelDropsWaitingItemsAndEndsWithoutCompletion) {
    CustomLoading<std::string, std::string> queue;
    for (const char* item : {"a", "b", "c"}) queue.AddItem(item, Worker(3), Weight(1));
    Run(queue);
    player.Step(1.0f / 60);
    ASSERT_TRUE(reports.empty());  // "a" is in hand
    queue.Cancel();
    EXPECT_EQ(cancels, (std::vector<int64_t>{2}));
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_FALSE(queue.GetOnUpdate());
    EXPECT_FALSE(queue.GetOnComplete());
    EXPECT_FALSE(queue.GetOnCancel());
    EXPECT_GT(StepUntilEnded(), 0);  // the item in hand finishes, silently
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(LoadingQueueTest, CancelClearsCompletionAndProgressBeforeReportingTheCount) {
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("a", Worker(1), Weight(1));
    std::vector<std::string> seen;
    queue.SetOnCancel([&](int64_t dropped) {
        seen.push_back(std::to_string(dropped) + (queue.GetOnComplete() ? " complete" : "") +
                       (queue.GetOnUpdate() ? " update" : "") + (queue.Count() == 1 ? " queued" : ""));
    });
    queue.SetOnComplete([] {});
    queue.SetOnUpdate([](const std::string&, const std::string&, const std::shared_ptr<LoadingItem>&) {});
    queue.Cancel();
    EXPECT_EQ(seen, (std::vector<std::string>{"1 queued"}));
}

TEST_F(LoadingQueueTest, QueueCanBeFilledAndHandledAgain) {
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("a", Worker(0), Weight(1));
    Run(queue);
    StepUntilEnded();
    queue.AddItem("b", Worker(0), Weight(4));
    ended = false;
    Run(queue);
    StepUntilEnded();
    const std::vector<Report> expected{{"a", "a!", 0, 1, 1, 1}, {"b", "b!", 0, 1, 4, 4}};
    EXPECT_EQ(reports, expected);
    EXPECT_NE(records[0], records[1]);
    EXPECT_EQ(completions, 2);
}

TEST_F(LoadingQueueTest, MissingWeightFunctionEndsTheRunWithAnError) {
    test::LogCapture log;
    CustomLoading<std::string, std::string> queue;
    queue.AddItem("a", Worker(0), nullptr);
    Run(queue);
    player.Step(1.0f / 60);
    EXPECT_TRUE(log->Contains("Routine ended by an exception: a queued loading item has no weight function"));
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(LoadingQueueTest, FixedLoadingRunsEachItemWithTheHandlerSetWhenItWasAdded) {
    FixedLoading<std::string, std::string> queue;
    const auto tagged = [](std::string tag) -> OnHandle<std::string, std::string> {
        return [tag](std::string item, std::function<void(std::string)> result) -> Routine {
            result(item + tag);
            co_await NextFrame{};
        };
    };
    queue.OnHandle = tagged("/first");
    queue.AddItem("a", Weight(1));
    queue.OnHandle = tagged("/second");
    queue.AddItem("b", Weight(2));
    queue.OnHandle = nullptr;
    Run(queue);
    StepUntilEnded();
    const std::vector<Report> expected{{"a", "a/first", 0, 2, 1, 3}, {"b", "b/second", 1, 2, 2, 3}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(completions, 1);
}

TEST_F(LoadingQueueTest, FixedLoadingCancelReachesTheInnerQueue) {
    FixedLoading<std::string, std::string> queue;
    queue.OnHandle = Worker(2);
    for (const char* item : {"a", "b", "c", "d"}) queue.AddItem(item, Weight(1));
    Run(queue);
    queue.Cancel();
    EXPECT_EQ(cancels, (std::vector<int64_t>{3}));
    StepUntilEnded();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(completions, 0);
}

}  // namespace
}  // namespace keel

// Log sinks, the replaceable clock, the random generator and the paced run loop.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

TEST(Log, CaptureAndFileSinksSeeEveryLevel) {
    test::TempDir dir;
    const std::string path = (dir / "keel.log").string();
    auto file = std::make_shared<FileSink>(path);
    ASSERT_TRUE(file->IsOpen());
    test::LogCapture log;
    Log::AddSink(file);
    Log::Info("one");
    Log::Warning("two");
    Log::Error("three");
    Log::RemoveSink(file);
    Log::Info("not in the file");

    EXPECT_EQ(log->Entries(), (std::vector<LogEntry>{{LogLevel::Info, "one"},
                                                     {LogLevel::Warning, "two"},
                                                     {LogLevel::Error, "three"},
                                                     {LogLevel::Info, "not in the file"}}));
    EXPECT_EQ(test::ReadText(path), "INFO one\nWARNING two\nERROR three\n");
}

TEST(Clock, ManualModeMovesOnlyWhenTold) {
    const auto t0 = Clock::time_point(std::chrono::seconds(1'700'000'000));
    Clock::Set(t0);
    EXPECT_EQ(Clock::Now(), t0);
    Clock::Advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(Clock::Now(), t0 + std::chrono::milliseconds(1500));
    Clock::UseSystem();
    EXPECT_FALSE(Clock::IsManual());
    EXPECT_GT(Clock::Now(), t0);
}

TEST(Clock, LocalOffsetFollowsTheTimeZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(Clock::LocalOffset(Clock::time_point{}), std::chrono::hours(8));
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Clock::LocalOffset(Clock::time_point{}), std::chrono::seconds(0));
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
    auto draw = [] {
        std::vector<int> v;
        for (int i = 0; i < 50; ++i) v.push_back(Random::Range(3, 7));
        return v;
    };
    Random::InitState(42);
    const auto first = draw();
    Random::InitState(42);
    EXPECT_EQ(draw(), first);
    for (int x : first) {
        EXPECT_GE(x, 3);
        EXPECT_LT(x, 7);
    }
    EXPECT_EQ(Random::Range(5, 5), 5);
    for (int i = 0; i < 100; ++i) {
        const float f = Random::Range(-1.0F, 1.0F);
        EXPECT_GE(f, -1.0F);
        EXPECT_LE(f, 1.0F);
    }
}

TEST(PlayerRun, EndsAfterTheFrameThatQuits) {
    struct QuitAfter : Component {
        int frames = 0;
        void Update() override {
            if (++frames == 3) Player::Current().Quit();
        }
    };
    Player player;
    auto* q = SceneObject::Create("q")->AddComponent<QuitAfter>();
    EXPECT_EQ(player.Run(), 3);
    EXPECT_EQ(q->frames, 3);
    EXPECT_TRUE(player.HasQuit());
}

}  // namespace
}  // namespace keel::engine

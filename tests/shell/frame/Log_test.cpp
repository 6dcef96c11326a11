/*
 * Checks that the Log functions write one engine log entry for each value they are given, at the
 * level of the function called, and that the shared flag Log::show turns them all off.
 */
#include "shell/frame/Log.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::LogEntry;
using engine::LogLevel;

class LogTest : public ::testing::Test {
protected:
    // The flag is static, so a test that leaves it off would silence the ones after it.
    void TearDown() override { Log::show = true; }
    test::LogCapture log_;
};

TEST_F(LogTest, ShowIsOnAtStart) { EXPECT_TRUE(Log::show); }

TEST_F(LogTest, OneLinePerValueAtTheOperationsLevel) {
    Log::Error("a", "b");
    Log::Errors("c");
    Log::Debug("d", 1);
    // Without values there is no entry: the expected list goes straight from "1" to "w".
    Log::Debugs();
    Log::Warning("w");
    Log::Warnings("x", "y");
    const std::vector<LogEntry> expected = {
        {LogLevel::Error, "a"}, {LogLevel::Error, "b"},   {LogLevel::Error, "c"},   {LogLevel::Info, "d"},
        {LogLevel::Info, "1"},  {LogLevel::Warning, "w"}, {LogLevel::Warning, "x"}, {LogLevel::Warning, "y"},
    };
    EXPECT_EQ(log_->Entries(), expected);
}

TEST_F(LogTest, ValuesAreLoggedInTheirTextForm) {
    // A float is written in its own short form, 0.1, and not with the digits it has as a double; a
    // null C string becomes the word Null.
    Log::Debugs(std::string("s"), 2.5, 0.1F, true, 'c', -7, std::vector<int>{1, 2}, static_cast<const char*>(nullptr));
    EXPECT_EQ(log_->Lines(), (std::vector<std::string>{"s", "2.5", "0.1", "True", "c", "-7", "[1, 2]", "Null"}));
}

TEST_F(LogTest, ShowFalseSilencesEveryLevel) {
    Log::show = false;
    Log::Error("a", "b");
    Log::Warnings("c");
    Log::Debug("d");
    EXPECT_TRUE(log_->Entries().empty());
    Log::show = true;
    Log::Error("a", "b");
    EXPECT_EQ(log_->Lines(LogLevel::Error), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace keel

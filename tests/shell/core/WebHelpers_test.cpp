/*
 * Runs the request, download and delayed-call routines of UtilsExtend against a content server on
 * loopback. A test starts a routine, steps the player frame by frame until the routine has ended,
 * and then checks what reached the callbacks, the log and the download cache. The JSON tests skip
 * the transfer and put bytes straight into the cache. The fixture does not empty that cache
 * itself, so each test uses keys that no other test uses.
 */
#include "shell/core/WebHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "support/ContentServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The test content server on loopback: files from a temporary folder, POSTs answered with
// their body; faults give the 500 and the slow answer.
class WebHelpersTest : public ::testing::Test {
protected:
    // The two bodies differ so that a test can tell which download ended up in the cache. Each
    // stream is a temporary, so its file is flushed and closed at the end of the statement, before
    // a request can ask for it.
    WebHelpersTest() {
        std::ofstream(root / "x") << "body of x";
        std::ofstream(root / "y") << "body of y";
    }

    // Steps frames until done() holds (transfers run on their own thread); false after 10 s.
    bool StepUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        // The limit is in real time because a transfer is not tied to the frame time: the loop may
        // step any number of 0.02 s frames while it waits.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            player.Step(0.02F);
        }
        return true;
    }
    engine::RoutineId Start(engine::Routine routine) { return engine::Routines::Start(std::move(routine)); }
    // True for a routine that ended by an exception as well as for one that ran through, so the
    // callers check the outcome separately through the callbacks, the log or the cache.
    bool Ended(engine::RoutineId id) {
        return StepUntil([&] { return !engine::Routines::IsRunning(id); });
    }

    test::LogCapture log;
    // Declared before the server, which is built from its path and is destroyed before it.
    test::TempDir root;
    test::ContentServer server{root.Path()};
    engine::Player player;
    std::vector<std::string> returned;
    std::vector<std::string> errors;
    std::function<void(const std::string&)> onReturn = [this](const std::string& t) { returned.push_back(t); };
    std::function<void(const std::string&)> onError = [this](const std::string& t) { errors.push_back(t); };
};

TEST_F(WebHelpersTest, PostRequestSendsTheFormUrlEncodedAndReturnsTheBody) {
    const auto fill = [](engine::WebForm& form) {
        form.AddField("name", "A B");
        form.AddField("名", "值&=");
    };
    ASSERT_TRUE(Ended(Start(UtilsExtend::PostRequest(server.Url("login"), fill, onReturn, onError))));
    // The server echoes the request body, so this is the encoded form itself. A space becomes %20
    // and not a plus, 名 becomes its three UTF-8 bytes, and the & and = inside the value become %26
    // and %3D so that they cannot be taken for separators.
    EXPECT_EQ(returned, (std::vector<std::string>{"name=A%20B&%E5%90%8D=%E5%80%BC%26%3D"}));
    EXPECT_TRUE(errors.empty());
    const auto posts = server.Posts();
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].fields, (std::multimap<std::string, std::string>{{"name", "A B"}, {"名", "值&="}}));
}

TEST_F(WebHelpersTest, PostRequestReportsAServerErrorToErrorCallThenToTheLog) {
    server.SetFaults({.statusByPath = {{"login", 500}}});
    ASSERT_TRUE(Ended(Start(UtilsExtend::PostRequest(
        server.Url("login"), [](engine::WebForm&) {}, onReturn, onError))));
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_NE(errors[0].find("500"), std::string::npos) << errors[0];
    EXPECT_TRUE(returned.empty());
    // Comparing whole lists shows that the log got the same text as the callback, once, and no
    // other error line.
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), errors);
}

TEST_F(WebHelpersTest, PostRequestGivesUpAtItsTimeOut) {
    // The answer is far later than the 300 ms passed below and than the 10 s limit of StepUntil,
    // so the routine can only end in time by giving up.
    server.SetFaults({.latency = 20s});
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(Ended(Start(UtilsExtend::PostRequest(
        server.Url("login"), [](engine::WebForm&) {}, onReturn, onError, 300ms))));
    // Leaves slack for a slow machine but stays under the 10 s default, so passing shows that the
    // argument was used.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(returned.empty());
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), errors);
    EXPECT_EQ(UtilsExtend::kPostTimeout, 10s) << "the time-out callers get";
}

TEST_F(WebHelpersTest, PostRequestWithoutDataFieldFailsBeforeSending) {
    const engine::RoutineId id = Start(UtilsExtend::PostRequest(server.Url("login"), nullptr, onReturn, onError));
    // No frame has been stepped: the routine runs its first step inside Start and ends there by
    // the exception.
    EXPECT_FALSE(engine::Routines::IsRunning(id));
    EXPECT_TRUE(log->Contains("Routine ended by an exception: PostRequest needs a dataField to fill the form"));
    EXPECT_TRUE(returned.empty() && errors.empty());
}

TEST_F(WebHelpersTest, DownloadsAreCachedByRelativePathAndTheFirstBytesStay) {
    // Without a type argument the raw bytes come back, with std::string the same bytes as text. A
    // key that is not cached gives nullopt in both forms.
    EXPECT_EQ(UtilsExtend::GetFileData("dl/x"), std::nullopt);
    EXPECT_EQ(UtilsExtend::GetFileData<std::string>("dl/x"), std::nullopt);
    ASSERT_TRUE(Ended(Start(UtilsExtend::DownlodFile("dl/x", server.Url("x")))));
    const std::string body = "body of x";
    EXPECT_EQ(UtilsExtend::GetFileData("dl/x"), std::vector<uint8_t>(body.begin(), body.end()));
    EXPECT_EQ(UtilsExtend::GetFileData<std::string>("dl/x"), body);
    // Same key, other body: the routine still ends, but by the logged exception, and the cache
    // keeps "body of x".
    ASSERT_TRUE(Ended(Start(UtilsExtend::DownlodFile("dl/x", server.Url("y")))));
    EXPECT_TRUE(
        log->Contains("Routine ended by an exception: An item with the same key has already been added. Key: dl/x"));
    EXPECT_EQ(UtilsExtend::GetFileData<std::string>("dl/x"), body);
}

TEST_F(WebHelpersTest, AFailedDownloadStillStoresItsBody) {
    server.SetFaults({.statusByPath = {{"x", 500}}});
    ASSERT_TRUE(Ended(Start(UtilsExtend::DownlodFile("dl/failed", server.Url("x")))));
    // Only presence is checked: a 500 answer does not keep the key out of the cache.
    ASSERT_TRUE(UtilsExtend::GetFileData("dl/failed").has_value());
}

TEST_F(WebHelpersTest, CachedJsonDecodesQuietlyOrGivesNothing) {
    auto& cache = UtilsExtend::fileDataCache();
    cache["dl/list.json"] = {'[', '1', ',', '2', ']'};
    cache["dl/broken.json"] = {'[', '1'};
    // This is [1e10], valid JSON whose number is above the int maximum of 2147483647. Read as int
    // it gives nothing instead of a cut-off value, while read as double it gives 1e10.
    cache["dl/too-high.json"] = {'[', '1', 'e', '1', '0', ']'};
    EXPECT_EQ(UtilsExtend::GetFileData<std::vector<int>>("dl/list.json"), (std::vector<int>{1, 2}));
    EXPECT_EQ(UtilsExtend::GetFileData<std::vector<int>>("dl/broken.json"), std::nullopt);
    EXPECT_EQ(UtilsExtend::GetFileData<std::vector<int>>("dl/none.json"), std::nullopt);
    EXPECT_EQ(UtilsExtend::GetFileData<std::vector<int>>("dl/too-high.json"), std::nullopt);
    EXPECT_EQ(UtilsExtend::GetFileData<std::vector<double>>("dl/too-high.json"), (std::vector<double>{1e10}));
    EXPECT_TRUE(log->Lines().empty());
}

// The cached bytes are parsed in place within the data limits: past one, nothing, quietly.
TEST_F(WebHelpersTest, CachedJsonPastTheLimitsGivesNothing) {
    auto& cache = UtilsExtend::fileDataCache();
    const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // One level deeper than the 64 of at-limits.json, which still decodes, so the depth limit is
    // inclusive.
    cache["dl/deep.json"] = bytes(std::string(65, '[') + std::string(65, ']'));
    // The quotes count too: maxBytes characters plus two put the text two bytes past the limit.
    cache["dl/large.json"] = bytes("\"" + std::string(UtilsExtend::kDataJsonLimits.maxBytes, 'x') + "\"");
    cache["dl/at-limits.json"] = bytes(std::string(64, '[') + std::string(64, ']'));
    EXPECT_EQ(UtilsExtend::GetFileData<json>("dl/deep.json"), std::nullopt);
    EXPECT_EQ(UtilsExtend::GetFileData<std::string>("dl/large.json")->size(), UtilsExtend::kDataJsonLimits.maxBytes + 2)
        << "the text itself is not JSON and has no JSON limits";
    EXPECT_EQ(UtilsExtend::GetFileData<json>("dl/large.json"), std::nullopt);
    EXPECT_TRUE(UtilsExtend::GetFileData<json>("dl/at-limits.json").has_value());
    EXPECT_TRUE(log->Lines().empty());
}

// A body past kMaxDownloadBytes stops the transfer at the cap: what is stored is never more.
TEST_F(WebHelpersTest, ADownloadStopsAtItsCap) {
    // One byte over the cap is the smallest body that has to be cut.
    std::ofstream(root / "huge", std::ios::binary) << std::string(UtilsExtend::kMaxDownloadBytes + 1, 'h');
    ASSERT_TRUE(Ended(Start(UtilsExtend::DownlodFile("dl/huge", server.Url("huge")))));
    const auto stored = UtilsExtend::GetFileData("dl/huge");
    // The cut body is stored like a whole one, so a caller cannot tell from the presence of the
    // key that bytes are missing.
    ASSERT_TRUE(stored.has_value());
    EXPECT_LE(stored->size(), UtilsExtend::kMaxDownloadBytes);
}

TEST_F(WebHelpersTest, InvokerCallsAtOnceOrAfterScaledSeconds) {
    int calls = 0;
    const engine::RoutineId now = Start(UtilsExtend::Invoker<void>([&] { ++calls; }, 0));
    EXPECT_EQ(calls, 1) << "called in the first step";
    EXPECT_TRUE(engine::Routines::IsRunning(now)) << "ends at the following step";
    player.Step(0.1F);
    EXPECT_FALSE(engine::Routines::IsRunning(now));

    int later = 0;
    (void)Start(UtilsExtend::Invoker<int>([&] { return ++later; }, 1.5F));
    engine::Time::SetTimeScale(0.5F);
    for (int i = 0; i < 29; ++i) player.Step(0.1F);  // 1.45 s of scaled time
    EXPECT_EQ(later, 0);
    // Two steps take the scaled time to 1.55 s, so a float sum that lands just below 1.5 after the
    // first one does not matter.
    player.Step(0.1F);
    player.Step(0.1F);
    EXPECT_EQ(later, 1);
    // The time scale is shared by the whole program and would slow the tests that run after this
    // one.
    engine::Time::SetTimeScale(1.0F);
}

TEST_F(WebHelpersTest, InvokerWaitsForARoutineItsActionReturns) {
    std::vector<std::string> steps;
    // A coroutine lambda reads its captures through the closure object, not from its own frame, so
    // the closure has to live until the last resume.
    const auto nested = [&]() -> engine::Routine {
        steps.push_back("nested begins");
        co_await engine::NextFrame{};
        co_await engine::NextFrame{};
        steps.push_back("nested ends");
    };
    const engine::RoutineId id = Start(UtilsExtend::Invoker<engine::Routine>(nested, 0));
    EXPECT_EQ(steps, (std::vector<std::string>{"nested begins"}));
    player.Step(0.1F);
    EXPECT_TRUE(engine::Routines::IsRunning(id));
    // The second step resumes past the second NextFrame, and the outer routine ends in that same
    // step without a further frame.
    player.Step(0.1F);
    EXPECT_EQ(steps, (std::vector<std::string>{"nested begins", "nested ends"}));
    EXPECT_FALSE(engine::Routines::IsRunning(id));
}

}  // namespace
}  // namespace keel

// The development content server's fault injection, seen through real web requests.
#include "support/ContentServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/core/Player.h"
#include "engine/web/WebRequest.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel::test {
namespace {

using engine::WebRequest;
using namespace std::chrono_literals;

// Sends the request and steps the current Player's frames until it ends or 20 s of wall time pass,
// so a Player must be alive. The expectation is non-fatal, because ASSERT cannot be used in a
// function that returns a value: a request that hangs is reported and still handed back.
WebRequest Fetch(WebRequest request) {
    request.Send();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        engine::Player::Current().Step(1.0f / 60);
        std::this_thread::yield();
    }
    EXPECT_TRUE(request.IsDone()) << request.Url();
    return request;
}

long Status(ContentServer& server, std::string_view path) {
    return Fetch(WebRequest::Get(server.Url(path))).ResponseCode();
}

// secret.txt lies beside the root, not in it, so a path that escapes would find a real file and
// answer 200 instead of a harmless 404.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "root/sub");
        test::WriteText(dir_ / "root/a.txt", "alpha");
        test::WriteText(dir_ / "root/sub/b.bin", std::string(64 * 1024, 'b'));
        test::WriteText(dir_ / "secret.txt", "outside");
    }

    // Order matters: server_ takes its root from dir_, and members are destroyed in reverse, so
    // the server goes before the folder it serves.
    engine::Player player_;
    TempDir dir_;
    ContentServer server_{dir_ / "root"};
};

TEST_F(ContentServerTest, ServesFilesUnderThePrefixOnly) {
    EXPECT_EQ(Fetch(WebRequest::Get(server_.Url("a.txt"))).Text(), "alpha");
    EXPECT_EQ(Fetch(WebRequest::Get(server_.Url("sub/b.bin"))).Data().size(), 64u * 1024);
    EXPECT_EQ(Status(server_, "sub"), 404);
    // The same file name without the prefix that Url() puts before it must not be found.
    EXPECT_EQ(Fetch(WebRequest::Get("http://127.0.0.1:" + std::to_string(server_.Port()) + "/a.txt")).ResponseCode(),
              404);
}

TEST_F(ContentServerTest, PathsThatLeaveTheRootAreRejected) {
    const auto root = dir_ / "root";
    // The link sits inside the root but leads to its parent, so link/secret.txt leaves the root
    // without any ".." in its spelling.
    std::filesystem::create_directory_symlink(dir_.Path(), root / "link");
    struct Case {
        std::string path;
        bool allowed;
    };
    // Spelling counts as well as destination: "./a.txt" and "sub//b.bin" would end inside the root
    // and are still refused. "sub/../../secret.txt" climbs from sub to the root and then to the
    // folder that holds secret.txt.
    const Case cases[] = {
        {"a.txt", true},    {"sub/b.bin", true},        {"../secret.txt", false}, {"sub/../../secret.txt", false},
        {"./a.txt", false}, {"sub//b.bin", false},      {"/etc/passwd", false},   {"sub\\..\\a.txt", false},
        {"", false},        {"link/secret.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentPath(root, c.path).has_value(), c.allowed) << c.path;
    // curl leaves encoded dots alone; the server decodes them and must refuse.
    EXPECT_EQ(Status(server_, "%2e%2e/secret.txt"), 403);
    EXPECT_EQ(Status(server_, "link/secret.txt"), 403);
}

TEST_F(ContentServerTest, FailFirstThenServe) {
    server_.SetFaults({.failFirst = 2, .failStatus = 404});
    EXPECT_EQ(Status(server_, "a.txt"), 404);
    EXPECT_EQ(Status(server_, "a.txt"), 404);
    EXPECT_EQ(Status(server_, "a.txt"), 200);
    // Failed answers count as hits too: two 404s and one 200 make 3.
    EXPECT_EQ(server_.Hits("a.txt"), 3);
}

TEST_F(ContentServerTest, FailRateIsRepeatableForASeed) {
    // Each run sets the faults anew, which has to start the random sequence over: a sequence that
    // went on from the last run would give the second run(7) other outcomes.
    const auto run = [&](uint32_t seed) {
        server_.SetFaults({.failRate = 0.5, .seed = seed});
        std::string outcome;
        // 500 is the status of an injected failure when failStatus is not set.
        for (int i = 0; i < 24; ++i) outcome += Status(server_, "a.txt") == 500 ? 'x' : '.';
        return outcome;
    };
    const std::string first = run(7);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
    server_.SetFaults({.failRate = 1.0});
    EXPECT_EQ(Status(server_, "a.txt"), 500);
}

TEST_F(ContentServerTest, TruncatedBodiesFailTheTransfer) {
    // With a Content-Length the client misses bytes it was promised; a chunked body has no length,
    // so there the missing final chunk must give the cut away.
    for (bool chunked : {false, true}) {
        server_.SetFaults({.truncate = true, .chunked = chunked});
        auto request = Fetch(WebRequest::Get(server_.Url("sub/b.bin")));
        EXPECT_TRUE(request.IsNetworkError()) << chunked;
        EXPECT_FALSE(request.Error().empty()) << chunked;
        EXPECT_LT(request.ReceivedBytes(), 64u * 1024) << chunked;
    }
}

TEST_F(ContentServerTest, ChunkedBodiesArriveWhole) {
    server_.SetFaults({.chunked = true});
    auto request = Fetch(WebRequest::Get(server_.Url("sub/b.bin")));
    EXPECT_EQ(request.Result(), engine::WebRequestResult::Success) << request.Error();
    EXPECT_EQ(request.Data().size(), 64u * 1024);
    // The missing header shows that the body really went out chunked.
    EXPECT_EQ(request.GetResponseHeader("Content-Length"), std::nullopt);
}

TEST_F(ContentServerTest, BandwidthAndLatencyStretchTheTransfer) {
    // 250 ms of body and 100 ms of latency make 350 ms; the bound of 300 ms leaves some slack, and
    // a busy machine can only make the transfer longer.
    server_.SetFaults({.bytesPerSecond = 256 * 1024, .latency = 100ms});
    const auto start = std::chrono::steady_clock::now();
    auto request = Fetch(WebRequest::Get(server_.Url("sub/b.bin")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(request.Data().size(), 64u * 1024);
    // 64 KiB at 256 KiB/s is a quarter second, plus the latency.
    EXPECT_GE(took, 300ms);
}

TEST_F(ContentServerTest, HitsAreCountedPerPathAndServedAsJson) {
    Status(server_, "a.txt");
    Status(server_, "a.txt");
    Fetch(WebRequest::Head(server_.Url("sub/b.bin")));
    Status(server_, "nope");
    auto hits = Fetch(WebRequest::Get("http://127.0.0.1:" + std::to_string(server_.Port()) + "/_keel/hits"));
    // The HEAD request and the path with no file are counted like any other, while the request for
    // the hits themselves is not: 2 + 1 + 1 = 4.
    EXPECT_EQ(nlohmann::json::parse(hits.Text()), nlohmann::json({{"a.txt", 2}, {"sub/b.bin", 1}, {"nope", 1}}));
    EXPECT_EQ(server_.TotalHits(), 4);
}

TEST_F(ContentServerTest, LogsOneLinePerRequest) {
    // The server calls the log from its own threads, so the lines need a lock.
    std::mutex mutex;
    std::vector<std::string> lines;
    server_.SetRequestLog([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    Status(server_, "a.txt");
    Status(server_, "missing");
    // The callback refers to locals of this test, which go before server_ does, so it has to be
    // detached here.
    server_.SetRequestLog(nullptr);
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /download/ashgrove/a.txt 200 5",
                                               "GET /download/ashgrove/missing 404 10"}));
}

}  // namespace
}  // namespace keel::test

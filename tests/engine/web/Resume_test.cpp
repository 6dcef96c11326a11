// Resumed bundle transfers against the content server: the first attempt is cut half-way through
// the body, and what the next attempt asks for and keeps depends on the server and the partial.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"
#include "engine/core/Player.h"
#include "engine/web/WebRequest.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

namespace fs = std::filesystem;
using test::ContentFaults;
using test::ContentServer;
using namespace std::chrono_literals;

// 1048576 bytes, with the half at 524288, the offset that the expected log lines spell out.
constexpr uint64_t kSize = 1 << 20;
constexpr uint64_t kHalf = kSize / 2;  // where a truncated body ends
constexpr std::string_view kPath = "Android/AssetBundles/big_p";

// The same seed gives the same bytes. Random content does not repeat, so a piece put at the wrong
// offset changes the hash.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// True when no writer holds the file's lock.
bool Unlocked(const fs::path& file) {
    // flock belongs to the open file, not to the process, so a fresh descriptor conflicts with a
    // lock that a transfer thread of this same process holds. A file that cannot be opened counts
    // as not unlocked, and the caller keeps waiting.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB returns at once if the lock is held; a lock gained here ends with the close below.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteBytes(dir_ / "content" / kPath, content_);
        // Runs on the server's threads, hence the lock around log_.
        server_.SetRequestLog([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
        });
    }
    void TearDown() override { server_.SetRequestLog(nullptr); }

    // Each attempt is a new request on the same store, so what one attempt passes to the next is
    // what lies in the cache folder. maxBody is the size the bundle should have; 0 sets no size.
    WebRequest Attempt(uint64_t maxBody = kSize) {
        WebRequest request = WebRequest::GetAssetBundle(server_.Url(kPath), {"big_p", hash_}, store_);
        request.SetMaxBody(maxBody);
        request.Send();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
            player_.Step(1.0F / 60);
            std::this_thread::yield();
        }
        EXPECT_TRUE(request.IsDone());
        return request;
    }

    // The first attempt ends half-way through the body and leaves its half as a partial.
    void CutFirstAttempt() {
        // Truncation ends the body at kHalf. The checks below pin that down, since the offsets in
        // the tests depend on it.
        server_.SetFaults(ContentFaults{.truncate = true});
        const WebRequest cut = Attempt();
        ASSERT_FALSE(cut.Outcome());
        ASSERT_EQ(cut.Outcome().Cause(), FailureCause::TruncatedBody) << cut.Error();
        ASSERT_EQ(fs::file_size(Partial()), kHalf);
        // Later attempts meet a server without faults, and the log starts empty, so Log() shows
        // just what they asked.
        server_.SetFaults({});
        std::lock_guard lock(mutex_);
        log_.clear();
    }

    // Spells out the cache's own file name, because tests damage the partial or plant one by hand.
    // It must stay in step with the name BundleCache uses.
    fs::path Partial() const { return dir_ / "cache" / "big_p" / ("." + hash_.ToString() + ".partial"); }
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // The line the server should log, with the range at its end only if one was asked for:
    // Line(206, 524288, "bytes=524288-") ends in "big_p 206 524288 bytes=524288-".
    std::string Line(int status, uint64_t length, std::string_view range = {}) const {
        std::string line = "GET /download/ashgrove/" + std::string(kPath) + " " + std::to_string(status) + " " +
                           std::to_string(length);
        if (!range.empty()) line += " " + std::string(range);
        return line;
    }
    void ExpectStored(const WebRequest& request) {
        ASSERT_TRUE(request.Outcome()) << request.Error();
        EXPECT_EQ(cache_.Read("big_p", hash_), content_);
        // ReceivedBytes includes what the partial already held, so it is the full size for a
        // resumed bundle too; WireBytes counts what this attempt transferred.
        EXPECT_EQ(request.ReceivedBytes(), kSize);
        EXPECT_FALSE(fs::exists(Partial()));
    }

    Player player_;
    test::TempDir dir_;
    // Members are initialised in the order they are declared: hash_ needs content_, and store_
    // needs cache_, which needs dir_.
    const std::vector<uint8_t> content_ = RandomBytes(kSize, 12);
    const Hash128 hash_ = Hash128::OfContent(content_);
    BundleCache cache_{dir_ / "cache"};
    BundleCacheStore store_{cache_};
    // The log outlives the server, whose threads write to it until it stops.
    std::mutex mutex_;
    std::vector<std::string> log_;
    ContentServer server_{dir_ / "content"};
};

TEST_F(ResumeTest, AnAttemptCutMidBodyIsContinuedFromWhereItStopped) {
    CutFirstAttempt();
    const WebRequest resumed = Attempt();
    ExpectStored(resumed);
    EXPECT_EQ(resumed.ResponseCode(), 206);
    EXPECT_EQ(resumed.WireBytes(), kSize - kHalf) << "only the rest came over the wire";
    // A single line: the rest was asked for directly, with no request before it to probe the
    // server.
    EXPECT_EQ(Log(), std::vector<std::string>{Line(206, kSize - kHalf, "bytes=524288-")});
}

TEST_F(ResumeTest, AServerThatIgnoresRangesSendsTheWholeBundleAgain) {
    CutFirstAttempt();
    server_.SetFaults(ContentFaults{.ignoreRanges = true});
    const WebRequest whole = Attempt();
    // A 200 starts again at byte 0, so the half on disk has to be given up. Kept in front of the
    // new body it would make 1572864 bytes and a wrong hash.
    ExpectStored(whole);
    EXPECT_EQ(whole.ResponseCode(), 200);
    EXPECT_EQ(whole.WireBytes(), kSize);
    EXPECT_EQ(Log(), std::vector<std::string>{Line(200, kSize, "bytes=524288-")});
}

TEST_F(ResumeTest, AFileChangedOnTheServerFailsTheConditionAndComesWhole) {
    CutFirstAttempt();
    // Same bytes, rewritten later: another ETag, so the range's condition does not hold.
    const fs::path served = dir_ / "content" / kPath;
    fs::last_write_time(served, fs::last_write_time(served) + 5s);
    const WebRequest whole = Attempt();
    ExpectStored(whole);
    EXPECT_EQ(whole.ResponseCode(), 200);
    EXPECT_EQ(whole.WireBytes(), kSize);
    // The range was asked for, and the 200 shows that the server set it aside.
    EXPECT_EQ(Log(), std::vector<std::string>{Line(200, kSize, "bytes=524288-")});
}

TEST_F(ResumeTest, ADamagedPartialEndsInAHashMismatchAndTheNextAttemptIsWhole) {
    CutFirstAttempt();
    auto damaged = test::ReadBytes(Partial());
    // One byte in the first half, which the server does not send again. The size stays the same,
    // so the attempt resumes as usual and only the hash of the whole can reveal the damage.
    damaged[1000] ^= 0xff;
    test::WriteBytes(Partial(), damaged);
    const WebRequest mismatch = Attempt();
    EXPECT_EQ(mismatch.Outcome().Cause(), FailureCause::HashMismatch) << mismatch.Error();
    EXPECT_FALSE(fs::exists(Partial())) << "a partial that failed its check is never resumed";
    const WebRequest whole = Attempt();
    ExpectStored(whole);
    EXPECT_EQ(whole.WireBytes(), kSize);
    // The second line carries no range: that attempt started from nothing.
    EXPECT_EQ(Log(), (std::vector<std::string>{Line(206, kSize - kHalf, "bytes=524288-"), Line(200, kSize)}));
}

TEST_F(ResumeTest, TheManifestSizeCapsTheEarlierBytesAndTheRestTogether) {
    CutFirstAttempt();
    // Neither half reaches the cap alone, but 524288 + 524288 is one byte more than the 1048575
    // allowed.
    const WebRequest capped = Attempt(kSize - 1);
    EXPECT_EQ(capped.Outcome().Cause(), FailureCause::TruncatedBody) << capped.Error();
    EXPECT_FALSE(cache_.Contains("big_p", hash_));
}

TEST_F(ResumeTest, APartialThatHoldsTheWholeBodyIsCommittedWithoutARequest) {
    test::WriteBytes(Partial(), content_);
    // The tag matches nothing on the server, which does not matter, as no request is made.
    test::WriteText(Partial().parent_path() / ("." + hash_.ToString() + ".validator"), "\"some-tag\"");
    const WebRequest committed = Attempt();
    ExpectStored(committed);
    EXPECT_EQ(committed.WireBytes(), 0u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ResumeTest, ARangePastTheServersEndDropsThePartialAndTheRetryIsWhole) {
    // Without a size to check against, a complete partial asks for what follows its end.
    test::WriteBytes(Partial(), content_);
    test::WriteText(Partial().parent_path() / ("." + hash_.ToString() + ".validator"), "");
    // The partial ends at byte 1048575, so the attempt asks from 1048576 on, and the server has
    // nothing there to send.
    const WebRequest refused = Attempt(0);
    EXPECT_EQ(refused.ResponseCode(), 416);
    EXPECT_FALSE(fs::exists(Partial()));
    ExpectStored(Attempt(0));
    EXPECT_EQ(Log(), (std::vector<std::string>{Line(416, 22, "bytes=1048576-"), Line(200, kSize)}));
}

TEST_F(ResumeTest, A206FromAnotherByteThanAskedIsRefusedAndThePartialDropped) {
    CutFirstAttempt();
    // A server that answers every range with the start of the file, announced as such.
    httplib::Server wrong;
    wrong.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        // httplib cuts the content to the ranges of the request by itself. With the ranges
        // cleared, it sends the body and the header below as they are set here.
        const_cast<httplib::Request&>(request).ranges.clear();
        response.status = 206;
        response.set_header("Content-Range",
                            "bytes 0-" + std::to_string(kSize - kHalf - 1) + "/" + std::to_string(kSize));
        // The length fits the announced range 0-524287, so the wrong start is the one thing to
        // object to.
        response.set_content(std::string(content_.begin(), content_.begin() + kSize - kHalf),
                             "application/octet-stream");
    });
    // Binding before the thread starts makes the port known here.
    const int port = wrong.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { wrong.listen_after_bind(); });
    // The address differs from that of the first attempt, yet the partial is found, because the
    // store goes by name and hash.
    WebRequest request =
        WebRequest::GetAssetBundle("http://127.0.0.1:" + std::to_string(port) + "/big_p", {"big_p", hash_}, store_);
    request.SetMaxBody(kSize);
    request.Send();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) player_.Step(1.0F / 60);
    // listen_after_bind returns only after stop, so the join has to follow it. Both come before
    // the ASSERT, since leaving the test with an unjoined thread would end the process.
    wrong.stop();
    serving.join();
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::BadContent);
    EXPECT_EQ(request.Error(),
              "the server resumed http://127.0.0.1:" + std::to_string(port) + "/big_p at byte 0, not at byte 524288");
    EXPECT_FALSE(fs::exists(Partial()));
    EXPECT_FALSE(cache_.Contains("big_p", hash_));
}

// A request let go of mid-body (an interrupted update) leaves its bytes with the validator that
// came with them, however few they are, and the next attempt asks only for the rest.
TEST_F(ResumeTest, AnInterruptedTransferLeavesItsValidatorAndTheNextAttemptAsksForTheRest) {
    constexpr uint64_t kSent = 40'000;
    // The body stops after 40000 bytes without ending, so the request is still in flight when it
    // is let go.
    server_.SetFaults(ContentFaults{.stallAfter = kSent});
    {
        // The request lives in this block; its destruction at the end of the block is the
        // interruption.
        WebRequest request = WebRequest::GetAssetBundle(server_.Url(kPath), {"big_p", hash_}, store_);
        request.SetMaxBody(kSize);
        request.Send();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(fs::exists(Partial()) && fs::file_size(Partial()) == kSent) &&
               std::chrono::steady_clock::now() < deadline) {
            player_.Step(1.0F / 60);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(fs::file_size(Partial()), kSent);
        // Only the last extension is replaced, so the validator is named after the same hash as
        // the partial.
        EXPECT_TRUE(fs::exists(fs::path(Partial()).replace_extension(".validator")));
    }
    // The cancel reaches the transfer thread, which lets the partial go (and its lock).
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!Unlocked(Partial()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(cache_.PartialBytes("big_p", hash_), kSent);
    server_.SetFaults({});
    {
        // Drops what the stalled request logged.
        std::lock_guard lock(mutex_);
        log_.clear();
    }
    const WebRequest resumed = Attempt();
    ExpectStored(resumed);
    // 1048576 - 40000 = 1008576 bytes are left to transfer.
    EXPECT_EQ(resumed.WireBytes(), kSize - kSent);
    EXPECT_EQ(Log(), std::vector<std::string>{Line(206, kSize - kSent, "bytes=40000-")});
}

}  // namespace
}  // namespace keel::engine

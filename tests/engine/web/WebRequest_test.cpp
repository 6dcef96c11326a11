/*
 * Runs web requests end to end against a content server in the same process, against local files
 * and against bundle stores. A test sets the server's faults, configures a request, sends it, and
 * steps frames until it is done, because the transfer runs on a thread of its own; some tests step
 * no frame at all, to show that the transfer does not depend on them. Bundles stream into a store,
 * which is either an in-memory one with a settable delay and failures or the real cache on disk.
 * The outcome is then read from the request, the store and the server's hit counts.
 */
#include "engine/web/WebRequest.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"
#include "engine/core/Player.h"
#include "engine/core/Routine.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

using test::ContentFaults;
using test::ContentServer;
using namespace std::chrono_literals;

constexpr float kFrame = 1.0f / 60;

// Steps frames until the request is done, as the frame loop polls it (bounded by wall time).
void Finish(WebRequest& request) {
    auto& player = Player::Current();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        player.Step(kFrame);
        std::this_thread::yield();
    }
    // A fatal check needs a function that returns nothing, which is why this is apart from Fetch.
    ASSERT_TRUE(request.IsDone()) << request.Url();
}

// Takes the request over and gives it back ended: a caller that moved its request in must read the
// answer from the returned one.
WebRequest Fetch(WebRequest request) {
    request.Send();
    Finish(request);
    return request;
}

// A fixed pattern, so a test can call this again to get the bytes or the hash it expects. i * 31
// alone would repeat every 256 bytes; i / 7 shifts it, so that i = 7 gives 217 + 1 = 218 and i = 9
// gives 279 + 1 = 280, cut to 24.
std::string Bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
    return bytes;
}

using test::WriteText;

class WebRequestTest : public ::testing::Test {
protected:
    // Three sizes: 11 bytes, 4 KiB, and 256 KiB for the tests that need a transfer to last or to
    // be cut.
    void SetUp() override {
        WriteText(dir_ / "content/hello.txt", "hello world");
        WriteText(dir_ / "content/Android/AssetBundles/ui_p", Bytes(4096));
        WriteText(dir_ / "content/big.bin", Bytes(256 * 1024));
    }
    std::filesystem::path Content() const { return dir_ / "content"; }

    Player player_;
    test::TempDir dir_;
    // Declared after dir_, whose folder it serves, and so destroyed before it.
    ContentServer server_{dir_ / "content"};
};

TEST_F(WebRequestTest, GetDeliversTextAndExactBytes) {
    auto text = Fetch(WebRequest::Get(server_.Url("hello.txt")));
    EXPECT_EQ(text.Result(), WebRequestResult::Success);
    EXPECT_FALSE(text.IsNetworkError());
    EXPECT_FALSE(text.IsHttpError());
    EXPECT_EQ(text.ResponseCode(), 200);
    EXPECT_EQ(text.Text(), "hello world");
    EXPECT_EQ(text.Error(), "");
    EXPECT_EQ(text.ReceivedBytes(), 11u);

    auto bytes = Fetch(WebRequest::Get(server_.Url("Android/AssetBundles/ui_p")));
    const std::string expected = Bytes(4096);
    ASSERT_EQ(bytes.Data().size(), expected.size());
    // The pattern has bytes above 127, which are negative where char is signed, so both sides are
    // compared as unsigned.
    EXPECT_TRUE(std::equal(bytes.Data().begin(), bytes.Data().end(), expected.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
}

TEST_F(WebRequestTest, RoutineAwaitsTheRequest) {
    std::string text;
    int64_t doneFrame = -1;
    // The answer is held back, so that on one core too the transfer cannot end before the
    // routine's first test of it.
    server_.SetFaults({.latency = 100ms});
    auto request = WebRequest::Get(server_.Url("hello.txt"));
    // The lambda captures nothing and takes references as parameters: the coroutine keeps its
    // parameters, while the captures would go with the temporary lambda at the end of this
    // statement. request, text and doneFrame must outlive the routine.
    Routines::Start([](WebRequest& r, std::string& out, int64_t& frame) -> Routine {
        r.Send();
        co_await r;
        out = r.Text();
        frame = Time::FrameCount();
    }(request, text, doneFrame));
    // Start ran the routine up to the co_await, where it is now suspended.
    EXPECT_EQ(doneFrame, -1);
    Finish(request);
    player_.Step(kFrame);  // the routine resumes in the routine phase after the request is done
    EXPECT_EQ(text, "hello world");
    EXPECT_GE(doneFrame, 0);
}

TEST_F(WebRequestTest, AwaitingAStoredBundleResumesOnTheSameFrame) {
    class OneEntry final : public BundleStore {
    public:
        // Claims to hold every bundle, as the one file it was given, so Begin is not needed.
        explicit OneEntry(std::filesystem::path file) : file_(std::move(file)) {}
        std::optional<std::filesystem::path> Find(std::string_view, const Hash128&) override { return file_; }
        std::unique_ptr<BundleSink> Begin(std::string_view, const Hash128&) override { return nullptr; }

    private:
        std::filesystem::path file_;
    } store(dir_ / "content/hello.txt");
    bool resumed = false;
    Routines::Start([](BundleStore& s, bool& done) -> Routine {
        // Nothing is to be fetched from this address; the store's answer has to end the request
        // within Send.
        auto request = WebRequest::GetAssetBundle("http://127.0.0.1:1/x", {"x", Hash128::OfContent("x")}, s);
        request.Send();
        co_await request;
        done = request.StoredFile() && request.FromStore();
    }(store, resumed));
    // No frame was stepped since Start, so the co_await on a finished request went straight on.
    EXPECT_TRUE(resumed);
}

TEST_F(WebRequestTest, AStoreThatTakesNoCopyFailsTheRequestWithoutATransfer) {
    class NoSinks final : public BundleStore {
    public:
        std::optional<std::filesystem::path> Find(std::string_view, const Hash128&) override { return std::nullopt; }
        // A null sink is the store's way of taking no copy.
        std::unique_ptr<BundleSink> Begin(std::string_view, const Hash128&) override { return nullptr; }
    } store;
    auto request = WebRequest::GetAssetBundle(server_.Url("Android/AssetBundles/ui_p"),
                                              {"ui_p", Hash128::OfContent(Bytes(4096))}, store);
    request.Send();
    // The failure is already there when Send returns, before any frame, and the server saw no
    // request.
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::StoreFailed);
    EXPECT_TRUE(request.IsNetworkError());
    EXPECT_TRUE(request.Data().empty());
    EXPECT_EQ(server_.Hits("Android/AssetBundles/ui_p"), 0);
}

TEST_F(WebRequestTest, OutcomeIsHiddenUntilDone) {
    auto request = WebRequest::Get(server_.Url("hello.txt"));
    EXPECT_FALSE(request.IsDone());
    // A request that was not sent yet also reports InProgress.
    EXPECT_EQ(request.Result(), WebRequestResult::InProgress);
    request.Send();
    request.Send();  // a second send does nothing
    Finish(request);
    EXPECT_EQ(server_.Hits("hello.txt"), 1);
}

TEST_F(WebRequestTest, HeadReadsHeadersInAnyLetterCase) {
    auto head = Fetch(WebRequest::Head(server_.Url("big.bin")));
    EXPECT_EQ(head.ResponseCode(), 200);
    EXPECT_EQ(head.GetResponseHeader("CONTENT-LENGTH"), std::to_string(256 * 1024));
    EXPECT_EQ(head.GetResponseHeader("content-length"), std::to_string(256 * 1024));
    EXPECT_EQ(head.GetResponseHeader("X-Missing"), std::nullopt);
    // The length is known from the header although no body came.
    EXPECT_TRUE(head.Data().empty());
    EXPECT_EQ(server_.Hits("big.bin"), 1);

    server_.SetFaults({.chunked = true});
    auto chunked = Fetch(WebRequest::Head(server_.Url("big.bin")));
    EXPECT_EQ(chunked.ResponseCode(), 200);
    // The server announces no length for a chunked body, and that shows in the answer to HEAD as
    // well.
    EXPECT_EQ(chunked.GetResponseHeader("Content-Length"), std::nullopt);
}

TEST_F(WebRequestTest, FormPostIsUrlEncodedAndSeenByTheServer) {
    WebForm form;
    form.AddField("user", "a b&c=d");
    // Two characters of three UTF-8 bytes each, then three signs that have a meaning in URLs or
    // forms.
    form.AddField("note", "\xe4\xbd\xa0\xe5\xa5\xbd+/?");
    auto post = WebRequest::Post(server_.Url("api/login"), form);
    post.SetTimeout(10s);
    Fetch(std::move(post));

    const auto posts = server_.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "api/login");
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    // A space becomes %20 and a plus sign %2B, so a server that reads "+" as a space still gets
    // the right text. Each byte of a UTF-8 character is escaped by itself.
    EXPECT_EQ(posts[0].body, "user=a%20b%26c%3Dd&note=%E4%BD%A0%E5%A5%BD%2B%2F%3F");
    const std::multimap<std::string, std::string> fields{{"user", "a b&c=d"}, {"note", "\xe4\xbd\xa0\xe5\xa5\xbd+/?"}};
    // The server's decoding gives back the fields exactly as they were added.
    EXPECT_EQ(posts[0].fields, fields);
}

TEST_F(WebRequestTest, PostAnswersWithTheBody) {
    WebForm form;
    form.AddField("k", "v");
    auto post = Fetch(WebRequest::Post(server_.Url("echo"), form));
    EXPECT_EQ(post.ResponseCode(), 200);
    EXPECT_EQ(post.Text(), "k=v");
}

TEST_F(WebRequestTest, TimeOutIsANetworkError) {
    // The answer would take 5 s and the request gives up after 200 ms. Ending within 4 s shows
    // that the timeout ended it and not the answer.
    server_.SetFaults({.latency = 5s});
    auto request = WebRequest::Get(server_.Url("hello.txt"));
    request.SetTimeout(200ms);
    const auto start = std::chrono::steady_clock::now();
    auto kept = Fetch(std::move(request));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_TRUE(kept.IsNetworkError());
    EXPECT_FALSE(kept.IsHttpError());
    EXPECT_NE(kept.Error().find("timed out"), std::string::npos) << kept.Error();
    EXPECT_EQ(kept.Outcome().Cause(), FailureCause::TimedOut);
}

TEST_F(WebRequestTest, ABodyCutShortIsATruncatedBody) {
    server_.SetFaults({.truncate = true});
    auto request = Fetch(WebRequest::Get(server_.Url("big.bin")));
    EXPECT_TRUE(request.IsNetworkError());
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::TruncatedBody) << request.Error();
    EXPECT_EQ(request.Outcome().Text(), request.Error());
}

TEST_F(WebRequestTest, ErrorStatusesAreHttpErrors) {
    struct Case {
        std::map<std::string, int> statusByPath;
        std::string path;
        long code;
        std::string error;
    };
    // The first case has no injected status, just a missing file. The last one shows that an entry
    // for the path itself wins over "*".
    const Case cases[] = {
        {{}, "missing.txt", 404, "HTTP/1.1 404 Not Found"},
        {{{"hello.txt", 404}}, "hello.txt", 404, "HTTP/1.1 404 Not Found"},
        {{{"*", 500}}, "hello.txt", 500, "HTTP/1.1 500 Internal Server Error"},
        {{{"*", 503}, {"hello.txt", 200}}, "hello.txt", 200, ""},
    };
    for (const auto& c : cases) {
        server_.SetFaults({.statusByPath = c.statusByPath});
        auto request = Fetch(WebRequest::Get(server_.Url(c.path)));
        EXPECT_EQ(request.ResponseCode(), c.code) << c.path;
        EXPECT_EQ(request.IsHttpError(), c.code >= 400) << c.path;
        EXPECT_FALSE(request.IsNetworkError()) << c.path;
        EXPECT_EQ(request.Error(), c.error) << c.path;
        // The cause follows the status: 404, 500 and 503 are HttpStatus, and 200 is no failure.
        EXPECT_EQ(request.Outcome().Cause(), c.code >= 400 ? FailureCause::HttpStatus : FailureCause::None);
    }
}

TEST(WebRequestConnection, RefusedConnectionIsANetworkError) {
    Player player;
    test::TempDir dir;
    int port = 0;
    { port = ContentServer(dir.Path()).Port(); }  // a port nobody listens on any more
    auto request = Fetch(WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/download/ashgrove/x"));
    EXPECT_TRUE(request.IsNetworkError());
    EXPECT_FALSE(request.IsHttpError());
    // No answer arrived, so there is no status to report.
    EXPECT_EQ(request.ResponseCode(), 0);
    // The missing first letter lets the check match "Connect" as well as "connect".
    EXPECT_NE(request.Error().find("onnect"), std::string::npos) << request.Error();
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::Connect);
}

TEST_F(WebRequestTest, ReceivedByteCountGrowsDuringTheTransfer) {
    // 256 KiB at 512 KiB/s take half a second, which leaves many frames to see the count grow.
    server_.SetFaults({.bytesPerSecond = 512 * 1024});
    auto request = WebRequest::Get(server_.Url("big.bin"));
    request.Send();
    std::vector<uint64_t> seen;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        // Notes the count only when it has changed, so seen lists its distinct steps.
        if (seen.empty() || seen.back() != request.ReceivedBytes()) seen.push_back(request.ReceivedBytes());
        player_.Step(kFrame);
        std::this_thread::yield();
    }
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(request.ReceivedBytes(), 256u * 1024);
    // The count must not go back, and at least two values must lie strictly between nothing and
    // the whole; a count that jumped from 0 to 262144 at the end would have none.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](uint64_t n) { return n > 0 && n < 256 * 1024; }), 2);
}

TEST_F(WebRequestTest, FileUrlsAndPlainPathsReadLocalFiles) {
    const std::string path = (Content() / "hello.txt").string();
    for (const std::string& url : {"file://" + path, path}) {
        auto request = Fetch(WebRequest::Get(url));
        EXPECT_EQ(request.Result(), WebRequestResult::Success) << url << ": " << request.Error();
        EXPECT_EQ(request.Text(), "hello world") << url;
        // A file read has no HTTP status, so 0 goes together with Success here.
        EXPECT_EQ(request.ResponseCode(), 0) << url;
    }
    // HEAD on a local path gives the file's size as its Content-Length.
    EXPECT_EQ(Fetch(WebRequest::Head(path)).GetResponseHeader("CONTENT-LENGTH"), "11");
    // A space and a percent sign are legal in a file name but have to be escaped in a URL, so the
    // path must survive its conversion.
    WriteText(Content() / "with space %.txt", "spaced");
    EXPECT_EQ(Fetch(WebRequest::Get((Content() / "with space %.txt").string())).Text(), "spaced");

    const std::string missing = (Content() / "missing.txt").string();
    for (const std::string& url : {"file://" + missing, missing}) {
        auto request = Fetch(WebRequest::Get(url));
        EXPECT_TRUE(request.IsNetworkError()) << url;
        EXPECT_FALSE(request.Error().empty()) << url;
        EXPECT_TRUE(request.Data().empty()) << url;
        EXPECT_EQ(request.Outcome().Cause(), FailureCause::FileMissing) << url;
    }
}

TEST(WebRequestUrlTest, PathsBecomeAbsoluteFileUrls) {
    // An address that has a scheme is passed on untouched, even with a space in it.
    EXPECT_EQ(WebRequestUrl("http://a/b c"), "http://a/b c");
    // Unescaped, the "#" would start a fragment and cut the file name short. The slashes stay as
    // they are.
    EXPECT_EQ(WebRequestUrl("/data/a b/x#1.txt"), "file:///data/a%20b/x%231.txt");
    EXPECT_EQ(WebRequestUrl("rel.txt"), "file://" + PercentEncode(std::filesystem::absolute("rel.txt").string(), "/"));
}

// A store over a folder that records what reaches it; its sinks keep the bytes in memory until
// the commit checks their hash.
class MemoryStore final : public BundleStore {
public:
    // Holds a reference to its store, so the store has to outlive the requests that write to it.
    class Sink final : public BundleSink {
    public:
        Sink(MemoryStore& store, std::string name, Hash128 hash) : store_(store), name_(std::move(name)), hash_(hash) {}
        Status Append(std::span<const uint8_t> bytes) override {
            // A piece that would cross the limit is refused as a whole, and nothing of it is kept.
            // With a limit of 1048576, a total of exactly that is still taken.
            if (bytes_.size() + bytes.size() > store_.appendFailsPast)
                return Status::Fail(FailureCause::StoreFailed, "write refused");
            // The delay blocks the thread that appends, as a slow disk would.
            std::this_thread::sleep_for(store_.appendDelay);
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
            // Counted after the delay, so received bytes minus this count is what still waits for
            // the store. It adds up over all sinks and is not set back between requests.
            store_.appended += bytes.size();
            return {};
        }
        Status Commit() override {
            // The hash is checked first: bytes that do not match leave neither a file nor an
            // entry. The computed hash is kept for the error message, so it has a meaning only
            // once Commit has run.
            received_ = Hash128::OfContent(bytes_);
            if (received_ != hash_) return Status::Fail(FailureCause::HashMismatch, "other bytes");
            if (!store_.failure.empty()) return Status::Fail(FailureCause::StoreFailed, store_.failure);
            // Find builds the same name, so the two must change together.
            file_ = store_.folder / (name_ + "-" + hash_.ToString());
            std::ofstream(file_, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
            std::lock_guard lock(store_.mutex);  // sinks of several requests commit at once
            store_.entries[{name_, hash_.ToString()}] = bytes_;
            return {};
        }
        Hash128 Received() const override { return received_; }
        std::filesystem::path File() const override { return file_; }

    private:
        MemoryStore& store_;
        std::string name_;
        Hash128 hash_;
        Hash128 received_;
        std::vector<uint8_t> bytes_;
        std::filesystem::path file_;
    };

    std::optional<std::filesystem::path> Find(std::string_view name, const Hash128& hash) override {
        ++lookups;
        std::lock_guard lock(mutex);
        // The map decides, not the folder: after entries.clear() a bundle counts as unknown
        // although its file is still there.
        if (!entries.contains({std::string(name), hash.ToString()})) return std::nullopt;
        return folder / (std::string(name) + "-" + hash.ToString());
    }
    std::unique_ptr<BundleSink> Begin(std::string_view name, const Hash128& hash) override {
        // The sink outlives this call, so it gets its own copy of the name.
        return std::make_unique<Sink>(*this, std::string(name), hash);
    }

    test::TempDir dir;
    // Initialised from dir, which therefore has to be declared before it.
    std::filesystem::path folder = dir.Path();
    std::mutex mutex;
    // Keyed by bundle name and the text of its hash.
    std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> entries;
    int lookups = 0;
    // Commit fails with this text unless it is empty.
    std::string failure;
    // A slow or failing disk: each append waits this long; appends past this many bytes fail.
    std::chrono::milliseconds appendDelay{0};
    uint64_t appendFailsPast = UINT64_MAX;
    // Atomic, because tests read it while a writer is appending.
    std::atomic<uint64_t> appended{0};
};

uint64_t FileSize(const std::optional<std::filesystem::path>& file) {
    // 0 for no file lets a comparison with the expected size fail, where reading an empty optional
    // would be undefined.
    return file ? std::filesystem::file_size(*file) : 0;
}

TEST_F(WebRequestTest, VersionedBundleIsStoredOnceAndThenServedWithoutTransfer) {
    MemoryStore store;
    const Hash128 hash = Hash128::OfContent(Bytes(4096));
    const std::string url = server_.Url("Android/AssetBundles/ui_p");

    auto fetched = Fetch(WebRequest::GetAssetBundle(url, {"ui_p", hash}, store));
    EXPECT_EQ(fetched.Result(), WebRequestResult::Success) << fetched.Error();
    EXPECT_FALSE(fetched.FromStore());
    EXPECT_TRUE(fetched.Data().empty()) << "the body streams into the store, not into memory";
    EXPECT_EQ(FileSize(fetched.StoredFile()), 4096u);
    ASSERT_EQ(store.entries.size(), 1u);
    // The entry goes by name and hash and not by address, so the same bundle from another address
    // would be found too.
    EXPECT_EQ(store.entries.begin()->first, std::make_pair(std::string("ui_p"), hash.ToString()));
    EXPECT_EQ(server_.Hits("Android/AssetBundles/ui_p"), 1);

    auto cached = WebRequest::GetAssetBundle(url, {"ui_p", hash}, store);
    // No frame follows this Send: the store's answer ends the request at once, with nothing
    // received and the hit count still at 1.
    cached.Send();
    EXPECT_TRUE(cached.IsDone());  // on the same frame
    EXPECT_TRUE(cached.FromStore());
    EXPECT_EQ(cached.StoredFile(), fetched.StoredFile());
    EXPECT_EQ(cached.ReceivedBytes(), 0u);
    EXPECT_EQ(server_.Hits("Android/AssetBundles/ui_p"), 1);
}

TEST_F(WebRequestTest, VersionedBundleWithOtherBytesIsAnErrorAndStoredNowhere) {
    MemoryStore store;
    const Hash128 wrong = Hash128::OfContent(std::string_view("other bytes"));
    auto request = Fetch(WebRequest::GetAssetBundle(server_.Url("Android/AssetBundles/ui_p"), {"ui_p", wrong}, store));
    EXPECT_EQ(request.Result(), WebRequestResult::DataProcessingError);
    EXPECT_TRUE(request.IsNetworkError());
    // The message names both hashes, so it tells which bytes arrived instead of only that they
    // were wrong.
    EXPECT_EQ(request.Error(), "Bundle 'ui_p' failed its hash check: expected " + wrong.ToString() + ", received " +
                                   Hash128::OfContent(Bytes(4096)).ToString());
    EXPECT_TRUE(request.Data().empty());
    EXPECT_FALSE(request.StoredFile());
    EXPECT_TRUE(store.entries.empty());
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::HashMismatch);
}

TEST_F(WebRequestTest, VersionedBundleFailures) {
    MemoryStore store;
    const Hash128 hash = Hash128::OfContent(Bytes(4096));
    // The bytes and their hash are right, and the store still refuses the commit: that is
    // StoreFailed, not HashMismatch.
    store.failure = "disk full";
    auto unstorable =
        Fetch(WebRequest::GetAssetBundle(server_.Url("Android/AssetBundles/ui_p"), {"ui_p", hash}, store));
    EXPECT_TRUE(unstorable.IsNetworkError());
    EXPECT_EQ(unstorable.Error(), "Bundle 'ui_p' could not be stored: disk full");
    EXPECT_EQ(unstorable.Outcome().Cause(), FailureCause::StoreFailed);

    // The failed commit left no entry, so the next request goes to the server again and meets the
    // 404.
    store.failure.clear();
    server_.SetFaults({.statusByPath = {{"*", 404}}});
    auto missing = Fetch(WebRequest::GetAssetBundle(server_.Url("Android/AssetBundles/ui_p"), {"ui_p", hash}, store));
    EXPECT_TRUE(missing.IsHttpError());
    EXPECT_EQ(missing.Error(), "HTTP/1.1 404 Not Found");
    // The text of an error page must not end up stored as a bundle.
    EXPECT_TRUE(store.entries.empty());
}

TEST_F(WebRequestTest, VersionedBundleOfUnannouncedLengthIsHashedWhileItGrows) {
    MemoryStore store;
    // 256 KiB at 2 MiB/s take an eighth of a second, and a chunked body does not say beforehand
    // how long it will be.
    server_.SetFaults({.chunked = true, .bytesPerSecond = 2 << 20});
    const Hash128 hash = Hash128::OfContent(Bytes(256 * 1024));
    auto request = Fetch(WebRequest::GetAssetBundle(server_.Url("big.bin"), {"big", hash}, store));
    EXPECT_EQ(request.Result(), WebRequestResult::Success) << request.Error();
    EXPECT_EQ(store.entries.size(), 1u);
}

// The body is appended beside the receiving: a store slower than the wire holds the transfer
// back instead of piling the body up in memory, and a store that refuses mid-body ends it.
TEST_F(WebRequestTest, AStoreSlowerThanTheWireHoldsTheTransferBack) {
    // 12 MiB, three times what may wait in memory at once.
    const std::string body = Bytes(12 << 20);
    WriteText(Content() / "huge.bin", body);
    const Hash128 hash = Hash128::OfContent(body);
    MemoryStore store;
    store.appendDelay = 2ms;
    auto request = WebRequest::GetAssetBundle(server_.Url("huge.bin"), {"huge", hash}, store);
    request.Send();
    uint64_t mostHeld = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        // Read before ReceivedBytes, so the difference can come out a little too large but not too
        // small. The std::min keeps the unsigned subtraction from going below zero.
        const uint64_t appended = store.appended.load();
        mostHeld = std::max(mostHeld, request.ReceivedBytes() - std::min(request.ReceivedBytes(), appended));
        player_.Step(kFrame);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(request.IsDone());
    EXPECT_EQ(request.Result(), WebRequestResult::Success) << request.Error();
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_LE(mostHeld, 4u << 20) << "the received body waited in memory";

    store.appendDelay = 0ms;
    store.appendFailsPast = 1 << 20;
    // Without this the second request would be answered from the store and append nothing.
    store.entries.clear();
    auto refused = Fetch(WebRequest::GetAssetBundle(server_.Url("huge.bin"), {"huge", hash}, store));
    EXPECT_EQ(refused.Result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(refused.Error(), "Bundle 'huge' could not be stored: write refused");
    // The refusal comes after at most 1 MiB, so the other 11 MiB must not all be fetched.
    EXPECT_LT(refused.ReceivedBytes(), body.size()) << "the transfer went on after the store refused";
    EXPECT_TRUE(store.entries.empty());
}

// A gate's requests receive at most its limit at once, and the transfer thread starts the next as
// one ends: they all complete with no frame stepped in between.
TEST_F(WebRequestTest, RequestsThroughAGateTakeTurnsWithoutFrames) {
    auto gate = std::make_shared<TransferGate>(2);
    // A body of 256 KiB takes at least a sixteenth of a second at this rate, long enough for the
    // loop below to catch it in flight.
    server_.SetFaults({.bytesPerSecond = 4 << 20});
    std::vector<WebRequest> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(WebRequest::Get(server_.Url("big.bin")));
        // The gate is set before Send, which may start the transfer.
        requests.back().SetGate(gate);
        requests.back().Send();
    }
    // Which have bytes first, then which of those are not done: each one counted was receiving
    // from before the first pass until after it, so all of them were in flight together, even
    // when a busy machine pauses this thread between two requests of one pass.
    const auto inFlight = [&] {
        std::vector<bool> started;
        for (const WebRequest& r : requests) started.push_back(r.ReceivedBytes() > 0);
        long count = 0;
        for (size_t i = 0; i < requests.size(); ++i) count += started[i] && !requests[i].IsDone() ? 1 : 0;
        return count;
    };
    const auto allDone = [&] {
        return std::all_of(requests.begin(), requests.end(), [](const WebRequest& r) { return r.IsDone(); });
    };
    long mostInFlight = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        mostInFlight = std::max(mostInFlight, inFlight());
        // The loop yields without stepping the player, so the turns can only be taken by the
        // transfer thread.
        std::this_thread::yield();
    }
    ASSERT_TRUE(allDone());
    for (const WebRequest& r : requests) EXPECT_EQ(r.Data().size(), 256u * 1024) << r.Error();
    EXPECT_LE(mostInFlight, 2);
    // Shows that the loop did see a transfer; with none seen, the upper limit would hold without
    // proving anything.
    EXPECT_GE(mostInFlight, 1);
}

TEST_F(WebRequestTest, ABodyPastItsCapFailsAndKeepsNothing) {
    MemoryStore store;
    const Hash128 hash = Hash128::OfContent(Bytes(256 * 1024));
    // A Content-Length shows the excess before the body comes, while a chunked body shows it only
    // by running past the cap.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "announced length");
        server_.SetFaults({.chunked = chunked});
        auto request = WebRequest::GetAssetBundle(server_.Url("big.bin"), {"big", hash}, store);
        // A quarter of the file. Not even these first 64 KiB may be left in the store.
        request.SetMaxBody(64 * 1024);
        request.Send();
        Finish(request);
        EXPECT_TRUE(request.IsNetworkError());
        EXPECT_EQ(request.Outcome().Cause(), FailureCause::TruncatedBody) << request.Error();
        EXPECT_LE(request.ReceivedBytes(), 64u * 1024);
        EXPECT_TRUE(store.entries.empty());
    }
    auto text = WebRequest::Get(server_.Url("hello.txt"));
    // The length of "hello world": the cap is inclusive.
    text.SetMaxBody(11);
    EXPECT_EQ(Fetch(std::move(text)).Text(), "hello world") << "a body of exactly the cap is whole";
}

TEST_F(WebRequestTest, UnversionedBundleTouchesNoStore) {
    // With no version and no store given, the body is kept in memory and read from Data, as for a
    // plain GET.
    auto request = Fetch(WebRequest::GetAssetBundle(server_.Url("Android/AssetBundles/ui_p")));
    EXPECT_EQ(request.Result(), WebRequestResult::Success);
    EXPECT_EQ(request.Data().size(), 4096u);
}

TEST_F(WebRequestTest, DestroyingARunningRequestCancelsIt) {
    // 256 KiB would take 4 s at this rate, so the request is still running when its block ends.
    server_.SetFaults({.bytesPerSecond = 64 * 1024});
    {
        auto request = WebRequest::Get(server_.Url("big.bin"));
        request.Send();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (request.ReceivedBytes() == 0 && std::chrono::steady_clock::now() < deadline) player_.Step(kFrame);
        EXPECT_GT(request.ReceivedBytes(), 0u);
    }
    {
        // Let go right after Send, perhaps before the transfer has begun.
        auto neverAwaited = WebRequest::Get(server_.Url("big.bin"));
        neverAwaited.Send();
    }
    server_.SetFaults({});
    // The cancelled transfers must not hinder the requests that come after them.
    EXPECT_EQ(Fetch(WebRequest::Get(server_.Url("hello.txt"))).Text(), "hello world");
}

TEST_F(WebRequestTest, ManyRequestsRunAtOnce) {
    std::vector<WebRequest> requests;
    // Odd numbers fetch the 11-byte file and even ones the 256 KiB file, so answers that got mixed
    // up would show in their sizes.
    for (int i = 0; i < 24; ++i) requests.push_back(WebRequest::Get(server_.Url(i % 2 ? "hello.txt" : "big.bin")));
    for (auto& request : requests) request.Send();
    // Waits for them in turn; the others go on transferring while an earlier one is awaited.
    for (auto& request : requests) Finish(request);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(requests[i].Data().size(), i % 2 ? 11u : 256u * 1024) << i << ": " << requests[i].Error();
}

// Keeps the process (all its threads, those started later included) on one core while it lives,
// as on a slow device where reader and writer take turns on the same core.
class OneCore {
public:
    OneCore() {
        ::sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first core the process is allowed to use. Core 0 may not be among them, and
        // asking for a core that is not allowed fails.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        // Threads started from here on inherit the mask of the thread that starts them.
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() {
        // Puts the earlier mask back, so the tests that follow get all their cores again.
        if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    // A copy would restore the mask when it goes, while the original still counts on being pinned.
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

// The same seed gives the same text; each character is the low byte of one random number, so any
// value can occur, zero and line breaks included.
std::string RandomText(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// A packaged bundle larger than what a writer may hold is copied whole however slow the store is
// against the disk: on one core, into a store that sleeps on every append, and into the real cache.
TEST_F(WebRequestTest, ALocalBundleIsCopiedWholeHoweverSlowTheStore) {
    const std::string body = RandomText(3'000'000, 7);
    const Hash128 hash = Hash128::OfContent(body);
    const std::filesystem::path packaged = Content() / "packaged" / "ui_p";
    WriteText(packaged, body);
    // Lasts until the end of the test, so all the reads below share the one core.
    const OneCore oneCore;
    ASSERT_TRUE(oneCore.Pinned());

    MemoryStore slow;
    slow.appendDelay = 5ms;
    for (const std::string& url : {packaged.string(), "file://" + packaged.string()}) {
        // Forgets the copy made from the plain path, so that the file URL has to copy the bundle
        // again.
        slow.entries.clear();
        auto request = Fetch(WebRequest::GetAssetBundle(url, {"ui_p", hash}, slow));
        ASSERT_EQ(request.Result(), WebRequestResult::Success) << url << ": " << request.Error();
        EXPECT_EQ(request.ReceivedBytes(), body.size());
        ASSERT_EQ(slow.entries.size(), 1u);
        EXPECT_EQ(slow.entries.begin()->second.size(), body.size());
    }

    // A new cache in its own folder, so the copy in the slow store cannot answer for it.
    BundleCache cache(dir_ / "cache");
    BundleCacheStore store(cache);
    auto request = Fetch(WebRequest::GetAssetBundle(packaged.string(), {"ui_p", hash}, store));
    ASSERT_EQ(request.Result(), WebRequestResult::Success) << request.Error();
    // Read back from the cache and compared byte for byte, since a matching size would not show
    // pieces in the wrong order.
    const auto stored = cache.Read("ui_p", hash);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), body);

    auto text = Fetch(WebRequest::Get(packaged.string()));
    EXPECT_EQ(text.Text(), body) << "a plain read of a large file is whole too";
}

// A bundle whose file is not there (a packaged file that was never shipped, or a cache entry that
// is gone, whose address is then a folder) says that it is missing, not that nothing hashed wrong.
TEST_F(WebRequestTest, AMissingLocalBundleSaysItIsMissing) {
    MemoryStore store;
    const Hash128 hash = Hash128::OfContent(Bytes(4096));
    // Makes a folder at the very path that the second case asks for as a file.
    std::filesystem::create_directories(Content() / "cache" / "ui_p");
    struct Case {
        std::string label;
        std::filesystem::path path;
    };
    const Case cases[] = {{"no file", Content() / "packaged" / "ui_p"}, {"a folder", Content() / "cache" / "ui_p"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto request = Fetch(WebRequest::GetAssetBundle(c.path.string(), {"ui_p", hash}, store));
        EXPECT_TRUE(request.IsNetworkError());
        EXPECT_EQ(request.Outcome().Cause(), FailureCause::FileMissing);
        // The bundle's message puts its name in front of the reason; the plain read below gives
        // the reason alone.
        EXPECT_EQ(request.Error(), "Bundle 'ui_p' is missing: there is no file " + c.path.string());
        EXPECT_TRUE(store.entries.empty());
        auto plain = Fetch(WebRequest::Get(c.path.string()));
        EXPECT_EQ(plain.Outcome().Cause(), FailureCause::FileMissing);
        EXPECT_EQ(plain.Error(), "there is no file " + c.path.string());
    }
    // A file that is there but holds other bytes still fails its hash check, naming what it holds.
    WriteText(Content() / "packaged" / "ui_p", "");
    // The same path as in the first case, where now a file exists, so the read succeeds and the
    // hash is what fails.
    auto empty = Fetch(WebRequest::GetAssetBundle((Content() / "packaged" / "ui_p").string(), {"ui_p", hash}, store));
    EXPECT_EQ(empty.Outcome().Cause(), FailureCause::HashMismatch);
    EXPECT_EQ(empty.Error(), "Bundle 'ui_p' failed its hash check: expected " + hash.ToString() + ", received " +
                                 Hash128::OfContent(std::string_view()).ToString());
}

TEST_F(WebRequestTest, ALocalReadPastItsCapFails) {
    auto text = WebRequest::Get((Content() / "big.bin").string());
    // 1000 bytes of 262144. The request fails as a download past its cap does, and keeps no part
    // of the file.
    text.SetMaxBody(1000);
    const auto request = Fetch(std::move(text));
    EXPECT_EQ(request.Outcome().Cause(), FailureCause::TruncatedBody);
    EXPECT_TRUE(request.Data().empty());
}

// A frame with room in its share can wait for a request that ends soon instead of seeing its end
// a frame later; the wait gives up at its bound.
TEST_F(WebRequestTest, WaitForBlocksUntilTheEndOrItsBound) {
    server_.SetFaults({.latency = 300ms});
    auto slow = WebRequest::Get(server_.Url("hello.txt"));
    slow.Send();
    // The answer is held back for 300 ms, so a wait of 1 ms has to give up, and giving up leaves
    // the request running for the next wait.
    EXPECT_FALSE(slow.WaitFor(1ms));
    EXPECT_FALSE(slow.IsDone());
    EXPECT_TRUE(slow.WaitFor(20s));
    EXPECT_TRUE(slow.IsDone());
    EXPECT_EQ(slow.Text(), "hello world") << "the end is seen with no frame stepped";
    server_.SetFaults({});
    const auto unsent = WebRequest::Get(server_.Url("hello.txt"));
    // A request that was not sent cannot end, and the wait still returns at its bound.
    EXPECT_FALSE(unsent.WaitFor(1ms));
    auto local = WebRequest::Get((Content() / "hello.txt").string());
    // A file read ends the same wait, so a caller need not tell the two kinds apart.
    local.Send();
    EXPECT_TRUE(local.WaitFor(20s));
    EXPECT_EQ(local.Text(), "hello world");
}

// A gate's bundle bodies that are in but not yet appended by a slow store count against it: the
// network cannot run ahead of the writers by more than a few bodies, however many are sent.
TEST_F(WebRequestTest, AGateHoldsBackTransfersWhileTheWritersLag) {
    // Twelve bodies make 3 MiB in all, against a limit of 768 KiB ahead of the writers, so a gate
    // that did not count waiting bodies would show.
    constexpr int kRequests = 12;
    constexpr uint64_t kBody = 256 * 1024;
    MemoryStore store;
    store.appendDelay = 10ms;
    const Hash128 hash = Hash128::OfContent(Bytes(kBody));
    auto gate = std::make_shared<TransferGate>(2);
    std::vector<WebRequest> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back(WebRequest::GetAssetBundle(server_.Url("big.bin"), {"big", hash}, store));
        // One gate and one store for all of them: the gate can set what has arrived against what
        // the store still has to take.
        requests.back().SetGate(gate);
        requests.back().Send();
    }
    const auto allDone = [&] {
        return std::all_of(requests.begin(), requests.end(), [](const WebRequest& r) { return r.IsDone(); });
    };
    uint64_t mostAhead = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        uint64_t received = 0;
        for (const WebRequest& r : requests) received += r.ReceivedBytes();
        // appended is read after the sum and may have passed it by then; std::min makes that 0
        // instead of a huge unsigned number.
        mostAhead = std::max(mostAhead, received - std::min(received, store.appended.load()));
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(allDone());
    for (const WebRequest& r : requests) EXPECT_EQ(r.Result(), WebRequestResult::Success) << r.Error();
    // Two receiving and one more whose body waits for its writer.
    EXPECT_LE(mostAhead, 3 * kBody) << "bodies piled up ahead of the writers";
}

// Bodies that arrive for requests nobody awaits yet (held ahead of their turn) are hash-checked
// and in the cache as they end: letting go of the requests (a stopped engine) loses none of them,
// and a later process finds them good without a transfer.
TEST_F(WebRequestTest, FinishedBodiesHeldAheadAreInTheCacheWhenTheRequestsGo) {
    constexpr int kBundles = 6;
    std::vector<Hash128> hashes;
    for (int i = 0; i < kBundles; ++i) {
        // The number is the seed, so each bundle has its own content and its own hash.
        const std::string body = RandomText(64 * 1024, static_cast<uint64_t>(i));
        WriteText(Content() / "held" / ("b" + std::to_string(i) + "_p"), body);
        hashes.push_back(Hash128::OfContent(body));
    }
    const std::filesystem::path root = dir_ / "held-cache";
    {
        BundleCache cache(root);
        BundleCacheStore store(cache);
        auto gate = std::make_shared<TransferGate>(2);
        // Declared last in this block, so the requests go first, while the gate, the store and the
        // cache they use still exist.
        std::vector<WebRequest> requests;
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = "b" + std::to_string(i) + "_p";
            requests.push_back(WebRequest::GetAssetBundle(server_.Url("held/" + name), {name, hashes[i]}, store));
            requests.back().SetGate(gate);
            requests.back().Send();
        }
        // Asks the cache and not the requests, and no frame is stepped while waiting, so the
        // bodies have to be stored without anyone awaiting them.
        const auto all = [&] {
            for (int i = 0; i < kBundles; ++i)
                if (!cache.Contains("b" + std::to_string(i) + "_p", hashes[i])) return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!all() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(all()) << "the bodies were not stored before their requests were awaited";
    }
    // A second cache object on the same folder stands for the later process: it can know only what
    // is on disk.
    BundleCache later(root);
    for (int i = 0; i < kBundles; ++i) EXPECT_TRUE(later.Verified("b" + std::to_string(i) + "_p", hashes[i])) << i;
    // One hit for the first bundle: checking it in the later cache took no transfer.
    EXPECT_EQ(server_.Hits("held/b0_p"), 1);
}

}  // namespace
}  // namespace keel::engine

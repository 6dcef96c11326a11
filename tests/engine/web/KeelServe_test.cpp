// The keel-serve command line, run as a child process against real requests.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/core/FileDescriptor.h"
#include "engine/core/Player.h"
#include "engine/web/WebRequest.h"
#include "support/Files.h"
#include "support/TempDir.h"

// POSIX leaves it to the program to declare this; it is passed on so that the child inherits the
// environment.
extern char** environ;

namespace keel::engine {
namespace {

using namespace std::chrono_literals;

// keel-serve started with extra arguments; stops it with SIGTERM and collects what it printed.
class ServeProcess {
public:
    // Port 0 lets the system pick a free port, which the child prints as its first line. Reading
    // that line makes the constructor wait until the server has a port; a child that exits without
    // printing leaves port_ empty.
    ServeProcess(const std::filesystem::path& root, std::vector<std::string> extra) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args{KEEL_SERVE_PATH, "--root", root.string(), "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn has returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes standard output and the read end is closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to give up its copy of the write end, or a read would never see the end
        // of the output after the child has exited.
        close(fds[1]);
        out_.Reset(fds[0]);
        port_ = ReadLine();
    }
    ~ServeProcess() {
        if (pid_ != 0) Stop();
    }
    // Reads one byte at a time, so nothing past the newline is taken from the next call. Blocks
    // while the child is silent; the end of the output gives whatever came before it, or an empty
    // string.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (read(out_.Get(), &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Ends the server; returns its exit status.
    int Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the child. One that has already exited stays collectable until now, so its own
        // exit status is returned and not the effect of the signal.
        waitpid(pid_, &status, 0);
        pid_ = 0;
        // -1 stands for a child that a signal ended, so a result of 0 means that the server
        // handled SIGTERM and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + port_ + "/download/ashgrove/" + path;
    }
    const std::string& Port() const { return port_; }

private:
    // 0 while there is no child to stop; the destructor goes by it, so a test may call Stop()
    // itself.
    pid_t pid_ = 0;
    FileDescriptor out_;
    std::string port_;
};

WebRequest Fetch(WebRequest request) {
    request.Send();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) {
        Player::Current().Step(1.0f / 60);
        std::this_thread::yield();
    }
    EXPECT_TRUE(request.IsDone());
    return request;
}

TEST(KeelServe, PrintsItsPortServesInjectsFaultsAndLogsRequests) {
    Player player;
    test::TempDir dir;
    test::WriteText(dir / "a.txt", "alpha");
    test::WriteText(dir / "b.txt", "beta");
    ServeProcess serve(dir.Path(), {"--fail-first", "1", "--status", "404:b.txt"});
    ASSERT_GT(std::stoi(serve.Port()), 0);

    EXPECT_EQ(Fetch(WebRequest::Get(serve.Url("a.txt"))).ResponseCode(), 500);
    EXPECT_EQ(Fetch(WebRequest::Get(serve.Url("a.txt"))).Text(), "alpha");
    // This is the first request for b.txt, and it gets the path's own status, not the 500 of
    // --fail-first.
    EXPECT_EQ(Fetch(WebRequest::Get(serve.Url("b.txt"))).ResponseCode(), 404);
    // The requests ran one after another, so their lines come in the same order. The last number
    // is the length of the body sent: 11 for the error text, 5 for "alpha".
    EXPECT_EQ(serve.ReadLine(), "GET /download/ashgrove/a.txt 500 11");
    EXPECT_EQ(serve.ReadLine(), "GET /download/ashgrove/a.txt 200 5");
    EXPECT_EQ(serve.ReadLine(), "GET /download/ashgrove/b.txt 404 11");
    EXPECT_EQ(serve.Stop(), 0);
}

TEST(KeelServe, AnswersRangesUnlessToldToIgnoreThemAndLogsTheRangeAsked) {
    test::TempDir dir;
    test::WriteText(dir / "a.txt", "alpha");
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "--ignore-ranges" : "ranges");
        ServeProcess serve(dir.Path(),
                           ignore ? std::vector<std::string>{"--ignore-ranges"} : std::vector<std::string>{});
        // A plain HTTP client sets the Range header itself and shows the answer as it came.
        httplib::Client client("127.0.0.1", std::stoi(serve.Port()));
        // "alpha" has bytes 0 to 4, so a range from 2 on is "pha", 3 bytes, announced as 2-4/5
        // with an inclusive end.
        const auto ranged = client.Get("/download/ashgrove/a.txt", {{"Range", "bytes=2-"}});
        ASSERT_TRUE(ranged);
        EXPECT_EQ(ranged->status, ignore ? 200 : 206);
        EXPECT_EQ(ranged->body, ignore ? "alpha" : "pha");
        EXPECT_EQ(ranged->get_header_value("Content-Range"), ignore ? "" : "bytes 2-4/5");
        const std::string tag = ranged->get_header_value("ETag");
        EXPECT_FALSE(tag.empty());
        // The range asked for is logged even when the server ignores it.
        EXPECT_EQ(serve.ReadLine(), ignore ? "GET /download/ashgrove/a.txt 200 5 bytes=2-"
                                           : "GET /download/ashgrove/a.txt 206 3 bytes=2-");
        if (ignore) continue;
        // The range holds only for the version its If-Range names; past the end there is nothing.
        EXPECT_EQ(client.Get("/download/ashgrove/a.txt", {{"Range", "bytes=2-"}, {"If-Range", tag}})->status, 206);
        EXPECT_EQ(client.Get("/download/ashgrove/a.txt", {{"Range", "bytes=2-"}, {"If-Range", "\"other\""}})->body,
                  "alpha");
        // Byte 5 is one past the last byte, so the range cannot be met.
        EXPECT_EQ(client.Get("/download/ashgrove/a.txt", {{"Range", "bytes=5-"}})->status, 416);
    }
}

TEST(KeelServe, RejectsABadStatus) {
    test::TempDir dir;
    // A code below 100, a URL path outside the served prefix, and two that name no file, one bare
    // and one with only the prefix.
    for (const char* status : {"99:x", "404:/elsewhere/b.txt", "404:", "404:/download/ashgrove/"}) {
        SCOPED_TRACE(status);
        ServeProcess serve(dir.Path(), {"--status", status});
        // The server gives up before it prints a port, so the first read meets the end of the
        // output.
        EXPECT_EQ(serve.Port(), "");
        EXPECT_EQ(serve.Stop(), 2);
    }
}

TEST(KeelServe, TakesAStatusPathRelativeOrAsItsUrlPath) {
    Player player;
    test::TempDir dir;
    test::WriteText(dir / "b.txt", "beta");
    test::WriteText(dir / "c.txt", "gamma");
    // Both files exist, so the two codes can come only from the options, which add up when
    // repeated.
    ServeProcess serve(dir.Path(), {"--status", "404:/download/ashgrove/b.txt", "--status", "410:c.txt"});
    EXPECT_EQ(Fetch(WebRequest::Get(serve.Url("b.txt"))).ResponseCode(), 404);
    EXPECT_EQ(Fetch(WebRequest::Get(serve.Url("c.txt"))).ResponseCode(), 410);
}

}  // namespace
}  // namespace keel::engine

// keel-player in a real window on an X server of the test's own (Xvfb), answered by real pointer
// events from the X server (xdotool): the retry dialog's OK makes the update go on.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "support/Command.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using keel::test::RunCommand;
using Result = keel::test::CommandResult;

std::string Quote(const fs::path& path) { return keel::test::ShellQuote(path.string()); }

bool Installed(const char* program) { return RunCommand(fmt::format("command -v {}", program)).exitCode == 0; }

// An X server on a display number it picks itself, gone with the object.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return display_; }
    // Runs an X client command on this display.
    Result Run(const std::string& command) const { return RunCommand(fmt::format("DISPLAY={} {}", display_, command)); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/setup installs both): the window is not tested";
        const fs::path work = dir.Path();
        ASSERT_EQ(RunCommand(std::string(KEEL_CONTENT_BIN) + " keygen --out " + Quote(work / "content")).exitCode, 0);
        fs::copy(fs::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/demo-content", work / "src",
                 fs::copy_options::recursive);
        fs::create_directories(work / "src/scripts_p");
        fs::copy_file(KEEL_LOGIC_MODULE, work / "src/scripts_p/logic.so");
        ASSERT_EQ(RunCommand(std::string(KEEL_LOGIC_IMAGES_BIN) + " " + Quote(work / "src/scripts_p")).exitCode, 0);
        const auto built =
            RunCommand(fmt::format("{} build {} --version 1 --out {} --key {}", KEEL_CONTENT_BIN, Quote(work / "src"),
                                   Quote(work / "v1"), Quote(work / "content.key")));
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }

    // keel-player in a window, drawn by SDL's software renderer straight into the X window (no GL
    // driver threads). The system's X and D-Bus libraries it loads keep allocations for the life of
    // the process, so the leak check is off for this one program run.
    std::future<Result> StartPlayer(const XServer& x, int port) {
        const fs::path work = dir.Path();
        const std::string command = fmt::format(
            "DISPLAY={} SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ASAN_OPTIONS=detect_leaks=0 "
            "timeout 60 {} --window "
            "--window-size 1280x720 --frame-cap 60 --quiet --packaged {} --data {} --public-key-file {} --script-name "
            "logic.so "
            "--ip-url 127.0.0.1:9000 --update-url 127.0.0.1:{}/download/ashgrove </dev/null",
            x.Display(), KEEL_PLAYER_BIN, Quote(work / "v1/Android"), Quote(work / "data"), Quote(work / "content.pub"),
            port);
        return std::async(std::launch::async, [command] { return RunCommand(command); });
    }

    keel::test::TempDir dir;
};

TEST_F(PlayerWindow, AClickOnTheDialogsOkLetsTheUpdateGoOn) {
    keel::test::ContentServer server(dir.Path() / "v1", keel::test::ContentFaults{.failFirst = 1});
    const XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    auto player = StartPlayer(x, server.Port());
    const Result window = x.Run("xdotool search --sync --name '^Keel$'");
    ASSERT_EQ(window.exitCode, 0) << window.output;
    const std::string id = window.output.substr(0, window.output.find('\n'));
    // The dialog is up once the first request has failed.
    for (int i = 0;
         i < 200 && server.Hits("Android/UpdateManifest.txt") + server.Hits("Android/UpdateManifest.txt.sig") < 1; ++i)
        usleep(20'000);
    usleep(300'000);
    // OK sits 140 px right of and 80 px below the centre of the 1280 x 720 window.
    EXPECT_EQ(x.Run(fmt::format("xdotool mousemove --window {} 780 440 click 1", id)).exitCode, 0);
    const Result result = player.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("keel-player: update failed"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("logic-sample: running"), std::string::npos) << result.output;
}

}  // namespace

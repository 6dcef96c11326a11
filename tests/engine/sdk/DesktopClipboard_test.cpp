// The clipboard of a real window on an X server of the test's own (Xvfb), read and written by a
// desktop tool (xclip): what the engine copies, xclip pastes, and the reverse.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "engine/render/RenderDevice.h"
#include "engine/sdk/Clipboard.h"
#include "shell/core/DeviceHelpers.h"
#include "support/Command.h"
#include "support/WaitFor.h"

// The D-Bus client library SDL loads keeps allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }

namespace keel::engine {
namespace {

bool Installed(const char* program) {
    return test::RunCommand(std::string("command -v ") + program + " >/dev/null").exitCode == 0;
}

// Xvfb on a display number it picks itself, gone with the object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c = 0;
        std::string number;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class DesktopClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("Xvfb") || !Installed("xclip"))
            GTEST_SKIP() << "Xvfb or xclip is missing (scripts/setup installs both): the clipboard is not tested";
        ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        window = RenderDevice::Window("clipboard", 64, 64);
    }
    void TearDown() override {
        window.reset();
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    }

    // Runs a command line while the window answers the X server's requests for its selection.
    // The first pump is the frame after the copy: it sends what the window told the X server.
    test::CommandResult WhilePumping(const std::string& command) {
        SDL_PumpEvents();
        auto run = std::async(std::launch::async, [&] { return test::RunCommand(command); });
        while (run.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) SDL_PumpEvents();
        return run.get();
    }

    VirtualDisplay display;
    std::unique_ptr<RenderDevice> window;
};

TEST_F(DesktopClipboard, WhatTheGameCopiesTheDesktopPastes) {
    UtilsExtend::CopyToClibord("邀请码 AB12");  // as the logic module copies
    const test::CommandResult pasted =
        WhilePumping("DISPLAY=" + display.Name() + " timeout 10 xclip -selection clipboard -t UTF8_STRING -o");
    EXPECT_EQ(pasted.exitCode, 0);
    EXPECT_EQ(pasted.output, "邀请码 AB12");
}

TEST_F(DesktopClipboard, WhatTheDesktopCopiesTheEngineReads) {
    // xclip goes on in the background to serve the selection until the X server goes.
    ASSERT_EQ(WhilePumping("printf %s " + test::ShellQuote("from the desktop ✓") + " | DISPLAY=" + display.Name() +
                           " xclip -selection clipboard -i >/dev/null 2>&1")
                  .exitCode,
              0);
    // xclip returns before its background half owns the selection: read until it does.
    std::string read;
    EXPECT_TRUE(test::WaitFor([&] {
        SDL_PumpEvents();
        read = Clipboard::Current().GetText();
        return !read.empty();
    })) << "the desktop's text never reached the engine";
    EXPECT_EQ(read, "from the desktop ✓");
}

TEST_F(DesktopClipboard, ClosingTheWindowKeepsTheTextInMemory) {
    Clipboard::Current().SetText("kept");
    window.reset();
    EXPECT_NE(dynamic_cast<MemoryClipboard*>(&Clipboard::Current()), nullptr);
    EXPECT_EQ(Clipboard::Current().GetText(), "kept");
}

TEST(NoWindowClipboard, WithoutAWindowTheTextStaysInMemory) {
    SdlClipboard clipboard;  // SDL's video is not running here
    clipboard.SetText("no window");
    EXPECT_EQ(clipboard.GetText(), "no window");
}

}  // namespace
}  // namespace keel::engine

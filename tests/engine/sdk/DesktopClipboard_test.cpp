// The clipboard of a real window on an X server of the test's own (Xvfb), read and written by a
// desktop tool (xclip): what the engine copies, xclip pastes, and the reverse.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "engine/render/RenderDevice.h"
#include "engine/sdk/Clipboard.h"
#include "shell/core/DeviceHelpers.h"
#include "support/Command.h"
#include "support/VirtualDisplay.h"
#include "support/WaitFor.h"

// The D-Bus client library SDL loads keeps allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }

namespace keel::engine {
namespace {

bool Installed(const char* program) {
    return test::RunCommand(std::string("command -v ") + program + " >/dev/null").exitCode == 0;
}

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

    test::VirtualDisplay display{"640x480x24"};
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

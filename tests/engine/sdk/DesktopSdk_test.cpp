#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/sdk/Clipboard.h"
#include "engine/sdk/DesktopAdMediation.h"
#include "engine/sdk/DesktopLoginKit.h"
#include "engine/sdk/SdkError.h"

namespace keel::engine {
namespace {

// Turns a callback's error into text by throwing it again and catching it as SdkError. The pointer
// must not be null, since rethrowing a null exception_ptr is undefined, and an exception of
// another type passes through to the test.
std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SdkError& e) {
        return e.FullText();
    }
}

class DesktopSdkTest : public ::testing::Test {
protected:
    Player player;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.Step(0.02F);
    }
};

TEST_F(DesktopSdkTest, LoginKitCompletesOnTheMainThreadAfterItsScriptedFrames) {
    DesktopLoginKit kit({.signedIn = AccessToken{"k", "m", "s"}, .frames = 2});
    kit.Init("client-1");
    std::vector<std::string> events;
    kit.GetStoredAccessToken([&](std::exception_ptr error, AccessToken token) {
        events.push_back(error ? "error" : "token " + token.kid);
        // Asked from inside the first callback, this request counts its own two frames from there.
        // The token comes in frame 2 and the profile in frame 4.
        kit.FetchProfile([&](std::exception_ptr e, LoginProfile profile) {
            events.push_back(e ? "error" : "profile " + profile.name);
        });
    });
    Frames(1);
    EXPECT_TRUE(events.empty());
    Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"token k"}));
    Frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"token k", "profile Desktop Player"}));
    EXPECT_EQ(kit.ClientId(), "client-1");
}

TEST_F(DesktopSdkTest, LoginKitFailuresCarryKindMessageAndTrace) {
    DesktopLoginKit kit({.signedIn = std::nullopt, .interactive = DesktopLoginKit::Interactive::Cancelled});
    // A call before Init throws at once instead of reporting through its callback. It is not
    // counted as a login either: the count at the end is 1.
    EXPECT_THROW(kit.Login([](std::exception_ptr, AccessToken) {}), SdkError) << "calls before Init are refused";
    kit.Init("c");
    std::string stored;
    std::string interactive;
    kit.GetStoredAccessToken([&](std::exception_ptr error, AccessToken) { stored = ErrorText(error); });
    kit.Login([&](std::exception_ptr error, AccessToken) { interactive = ErrorText(error); });
    // The script sets no frame count here, and one frame is enough for both answers.
    Frames(1);
    EXPECT_EQ(stored, "AccountNotFound: no account is signed in\n\tat desktop.LoginKit.GetStoredAccessToken");
    EXPECT_EQ(interactive, "LoginCanceled: login cancelled by the player\n\tat desktop.LoginKit.Login");
    EXPECT_EQ(kit.GetCounts().interactiveLogins, 1);
}

TEST_F(DesktopSdkTest, RewardedVideoLoadsShowsAndReportsTheReward) {
    DesktopAdMediation sdk;
    std::vector<std::string> events;
    sdk.Rewarded().SetListeners({[&] { events.push_back("reward"); }, [&] { events.push_back("loaded"); },
                                 [&](const std::string& e) { events.push_back("error " + e); }});
    // Nothing is loaded yet, so this Show yields the 40003 error that heads the expected events.
    sdk.Rewarded().Show();
    sdk.Rewarded().Load("unit-1", true);
    EXPECT_FALSE(sdk.Rewarded().IsLoaded());
    Frames(1);
    EXPECT_TRUE(sdk.Rewarded().IsLoaded());
    sdk.Rewarded().Show();
    // Showing uses up the loaded ad at once, before the next frame, so another Show would need a
    // new Load.
    EXPECT_FALSE(sdk.Rewarded().IsLoaded());
    Frames(1);
    sdk.GetScript().loadsSucceed = false;
    sdk.Rewarded().Load("unit-1", true);
    Frames(1);
    EXPECT_EQ(events, (std::vector<std::string>{"error 40003: no ad is loaded", "loaded", "reward",
                                                "error 20001: no ad to fill"}));
    // The load that failed is recorded too, which makes two.
    ASSERT_EQ(sdk.Loads().size(), 2U);
    EXPECT_TRUE(sdk.Loads()[0].expressRendering);
}

TEST(Clipboard, TheDesktopClipboardKeepsTheLastText) {
    Clipboard::Current().SetText("第一");
    Clipboard::Current().SetText("second");
    EXPECT_EQ(Clipboard::Current().GetText(), "second");
}

}  // namespace
}  // namespace keel::engine

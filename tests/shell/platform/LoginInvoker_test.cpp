/*
 * Checks the login flow against a scripted desktop kit: an account already signed in is used
 * directly, otherwise the interactive login runs, and then the profile is fetched and handed to
 * the callback with the token. Login starts a routine and returns, so outcomes appear after the
 * player has been stepped. The fixture resets the invoker's static state and records both
 * callbacks in one list, which shows their order and number.
 */
#include "shell/platform/LoginInvoker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/sdk/DesktopLoginKit.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::DesktopLoginKit;

class LoginInvokerTest : public ::testing::Test {
protected:
    LoginInvokerTest() {
        engine::LoginKit::Install(kit);
        LoginInvoker::clientId = "client-test";
        LoginInvoker::loginInit = false;  // as at the start of a process
        LoginInvoker::tapCallBack = [this](const engine::AccessToken& token, const engine::LoginProfile& profile) {
            calls.push_back("tap " + token.kid + " " + profile.name);
        };
        LoginInvoker::onError = [this](const std::string& error) { calls.push_back("error " + error); };
    }
    ~LoginInvokerTest() override {
        // Both callbacks capture this fixture and live in statics, so they are cleared before it
        // is destroyed.
        LoginInvoker::tapCallBack = nullptr;
        LoginInvoker::onError = nullptr;
        engine::LoginKit::Install(nullptr);
    }
    // The login routine moves forward with the player's frames, so without this no callback would
    // arrive. Ten frames are 0.2 s of game time.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.Step(0.02F);
    }

    test::LogCapture log;
    engine::Player player;
    std::shared_ptr<DesktopLoginKit> kit = std::make_shared<DesktopLoginKit>();
    std::vector<std::string> calls;
};

TEST_F(LoginInvokerTest, ASignedInAccountLogsInWithoutTheInteractiveLogin) {
    kit->GetScript().signedIn = engine::AccessToken{"stored-kid", "mac", "scope"};
    LoginInvoker::Login();
    EXPECT_TRUE(calls.empty()) << "Login returns at once";
    Frames(10);
    // The kid comes from the stored token set above, not from the \"desktop-kid\" that an
    // interactive login yields.
    EXPECT_EQ(calls, (std::vector<std::string>{"tap stored-kid Desktop Player"}));
    EXPECT_EQ(kit->GetCounts().interactiveLogins, 0);
    EXPECT_EQ(kit->ClientId(), "client-test");
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), (std::vector<std::string>{"invoke event"}));
}

TEST_F(LoginInvokerTest, WithoutAnAccountTheInteractiveLoginRuns) {
    LoginInvoker::Login();
    Frames(10);
    EXPECT_EQ(calls, (std::vector<std::string>{"tap desktop-kid Desktop Player"}));
    EXPECT_EQ(kit->GetCounts().interactiveLogins, 1);
}

TEST_F(LoginInvokerTest, AFailedInteractiveLoginCallsOnErrorOnceWithTheFullText) {
    const struct {
        DesktopLoginKit::Interactive outcome;
        std::string error;
    } cases[] = {
        {DesktopLoginKit::Interactive::Cancelled,
         "error LoginCanceled: login cancelled by the player\n\tat desktop.LoginKit.Login"},
        {DesktopLoginKit::Interactive::Fails,
         "error LoginFailed: login refused by the service\n\tat desktop.LoginKit.Login"},
    };
    for (const auto& c : cases) {
        // Both cases share one fixture, so the first error must be removed or the second
        // comparison would see two entries.
        calls.clear();
        kit->GetScript().interactive = c.outcome;
        LoginInvoker::Login();
        Frames(10);
        EXPECT_EQ(calls, (std::vector<std::string>{c.error}));
        EXPECT_FALSE(log->Contains("invoke event"));
    }
}

TEST_F(LoginInvokerTest, TwoLoginsInitialiseTheKitOnceAndBothComplete) {
    LoginInvoker::Login();
    LoginInvoker::Login();
    Frames(10);
    // The second Login comes before any frame has run, while the first is still under way, and
    // still does not start a second initialisation.
    EXPECT_EQ(kit->GetCounts().inits, 1);
    EXPECT_TRUE(LoginInvoker::loginInit);
    EXPECT_EQ(calls.size(), 2U);
}

TEST_F(LoginInvokerTest, AProfileFailureEndsTheRoutineWithItsErrorAndNoCallback) {
    kit->GetScript().profileFails = true;
    LoginInvoker::Login();
    Frames(10);
    // calls holds onError entries too, so an empty list means a profile failure reaches neither
    // callback. It shows up in the log alone, unlike a failed interactive login.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log->Lines(engine::LogLevel::Error),
              (std::vector<std::string>{"Routine ended by an exception: profile could not be fetched"}));
}

TEST_F(LoginInvokerTest, LogoutSignsOutOfTheKit) {
    LoginInvoker::Login();
    Frames(10);
    LoginInvoker::Logout();
    EXPECT_EQ(kit->GetCounts().logouts, 1);
}

}  // namespace
}  // namespace keel

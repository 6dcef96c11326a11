/*
 * Checks the delegate that carries login, role and name-verification calls to a Java library and
 * brings its answers back to C++ handlers. Outgoing calls are read from the library's own record,
 * which TakeLibraryCalls returns and empties. Incoming answers are sent from a library thread and
 * reach the handlers during the next player frame. The remaining tests cover the delegate's
 * lifetime: created on first use, announced to the library when destroyed, and created again
 * afterwards.
 */
#include "shell/platform/AndroidDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/java/InProcessBridge.h"
#include "shell/platform/JniFixture.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using Events = std::vector<std::string>;

class AndroidDelegateTest : public test::JniFixture {
protected:
    Events events;
    // The tag tells handlers apart in events: Record("first ok") called with "uid-42" adds "first
    // ok uid-42". The handler captures the fixture, so it must not be called after the test ends.
    AndroidDelegate::LoginHandler Record(std::string tag) {
        return [this, tag = std::move(tag)](const std::string& text) { events.push_back(tag + " " + text); };
    }
};

TEST_F(AndroidDelegateTest, InstanceCreatesTheNamedObjectAndInitialisesTheLibraryOnce) {
    AndroidDelegate& delegate = AndroidDelegate::Instance();
    EXPECT_EQ(&AndroidDelegate::Instance(), &delegate);
    EXPECT_EQ(delegate.GetSceneObject().Name(), "AndroidDelegate");
    EXPECT_TRUE(delegate.GetSceneObject().SurvivesSceneLoad());
    EXPECT_EQ(TakeLibraryCalls(), "Init android.app.Activity AndroidDelegate");
}

TEST_F(AndroidDelegateTest, CallsReachTheLibraryWithTheirArgumentsInOrder) {
    AndroidDelegate& delegate = AndroidDelegate::Instance();
    // Null handlers are accepted here, since the test sends no answers and looks just at the
    // outgoing calls.
    delegate.Login(nullptr, nullptr);
    delegate.LoginOneButton(nullptr, nullptr);
    delegate.LoginByRole("role-7", nullptr, nullptr);
    delegate.SelectRole({"s1", "r2", "u3", "c4"});
    delegate.NameVerify(nullptr);
    EXPECT_EQ(TakeLibraryCalls(),
              "Init android.app.Activity AndroidDelegate|Login|LoginOneButton|LoginByRole role-7|"
              "SelectRole s1 r2 u3 c4|NameVerify");
}

TEST_F(AndroidDelegateTest, LoginTwiceBeforeAnAnswerKeepsOnlyTheSecondHandlers) {
    AndroidDelegate& delegate = AndroidDelegate::Instance();
    delegate.Login(Record("first ok"), Record("first fail"));
    delegate.Login(Record("second ok"), Record("second fail"));
    // An answer does not use up its handler: the second success, uid-43, arrives through the same
    // one as uid-42.
    Answer("LoginSuccess", "uid-42");
    Answer("LoginFailed", "network down");
    Answer("LoginSuccess", "uid-43");  // handlers stay until replaced
    EXPECT_EQ(events, (Events{"second ok uid-42", "second fail network down", "second ok uid-43"}));
}

TEST_F(AndroidDelegateTest, AnswersWithoutHandlersDoNothing) {
    test::LogCapture log;
    AndroidDelegate::Instance();
    Answer("LoginFailed", "reason");
    Answer("NVFail");
    // An answer nobody waits for is dropped quietly, with no error logged for either the login or
    // the verification message.
    EXPECT_TRUE(log->Lines().empty());
}

TEST_F(AndroidDelegateTest, VerificationMessagesReachTheHandlerWithTheirResultAndText) {
    AndroidDelegate& delegate = AndroidDelegate::Instance();
    std::vector<std::pair<VerifyResultType, std::string>> results;
    delegate.NameVerify([&](VerifyResultType type, const std::string& info) { results.emplace_back(type, info); });
    // Of these four messages, NVGameSuccess alone passes its text on; the argument sent with
    // NVLoginSuccess and NVFail is replaced by an empty string.
    Answer("NVLoginSuccess", "ignored");
    Answer("NVUserSuccess");
    Answer("NVGameSuccess", "实名 ok");
    Answer("NVFail", "ignored");
    EXPECT_EQ(results,
              (std::vector<std::pair<VerifyResultType, std::string>>{{VerifyResultType::LoginSuccess, ""},
                                                                     {VerifyResultType::UserSuccess, ""},
                                                                     {VerifyResultType::GameSuccess, "实名 ok"},
                                                                     {VerifyResultType::Fail, ""}}));
}

TEST_F(AndroidDelegateTest, ADestroyedDelegateTellsTheLibraryAndIsMadeAgainOnNextUse) {
    AndroidDelegate& first = AndroidDelegate::Instance();
    // Read after the first delegate exists, so the later difference of one counts just the one
    // made after the destruction.
    const int instancesBefore = bridge.InvokeStatic(kLibMain, "instances").AsInt();
    engine::Destroy(&first.GetSceneObject());
    player.Step(0.02F);
    EXPECT_EQ(TakeLibraryCalls(), "Init android.app.Activity AndroidDelegate|Destory");
    AndroidDelegate::Instance();
    EXPECT_EQ(TakeLibraryCalls(), "Init android.app.Activity AndroidDelegate");
    EXPECT_EQ(bridge.InvokeStatic(kLibMain, "instances").AsInt(), instancesBefore + 1);
}

TEST_F(AndroidDelegateTest, BridgeErrorsReachTheCaller) {
    engine::JavaBridge::Install(std::make_shared<engine::InProcessBridge>());
    EXPECT_THROW(AndroidDelegate::Instance(), engine::JavaError);
    // The failed start may leave an object waiting to be destroyed; this frame lets that finish
    // before the working bridge is put back.
    player.Step(0.02F);
    engine::JavaBridge::Install(bridgeOwner);
    EXPECT_NO_THROW(AndroidDelegate::Instance()) << "a failed start leaves no half-made delegate behind";
}

}  // namespace
}  // namespace keel

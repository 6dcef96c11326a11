#include "engine/java/JniBridge.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/java/JavaErrorCases.h"
#include "engine/java/JavaMessages.h"
#include "engine/java/StandinJvm.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

constexpr std::string_view kLibMain = "com.game.tallowfen.LibMain";

class JniBridgeTest : public ::testing::Test {
protected:
    JavaBridge& bridge = *test::StandinJvm();
};

TEST_F(JniBridgeTest, StartsTheJvmOnceForTheWholeProcess) { EXPECT_EQ(test::StandinJvm(), test::StandinJvm()); }

TEST_F(JniBridgeTest, ConstructsCallsAndReadsStaticsByName) {
    (void)bridge.InvokeStatic(kLibMain, "takeCalls");
    const JavaObject lib = bridge.NewObject(kLibMain);
    EXPECT_EQ(lib.ClassName(), kLibMain);
    EXPECT_TRUE(bridge.Invoke(lib, "Init", nullptr, "Receiver").IsNull());
    (void)bridge.Invoke(lib, "SelectRole", "s1", "r2", "u3", "c4");
    EXPECT_EQ(bridge.InvokeStatic(kLibMain, "takeCalls").AsString(), "Init null Receiver|SelectRole s1 r2 u3 c4");
    EXPECT_EQ(bridge.GetStatic("android.widget.Toast", "LENGTH_LONG").AsInt(), 1);
    EXPECT_GE(bridge.InvokeStatic(kLibMain, "instances").AsInt(), 1);
}

TEST_F(JniBridgeTest, CarriesTextOutsideAsciiBothWays) {
    const std::string text = "广告加载中 🎮 ok";
    const JavaObject copy = bridge.NewObject("java.lang.StringBuilder", text);
    EXPECT_EQ(bridge.Invoke(copy, "toString").AsString(), text);
    EXPECT_EQ(bridge.Invoke(copy, "length").AsInt(), 11);  // the emoji is two UTF-16 units
}

TEST_F(JniBridgeTest, ChoosesTheOverloadThatFitsTheArguments) {
    const JavaObject activity = bridge.InvokeStatic("keel.standins.Device", "install").AsObject();
    const JavaObject context = bridge.Invoke(activity, "getApplicationContext").AsObject();
    (void)bridge.InvokeStatic("android.widget.Toast", "takeEvents");
    (void)bridge.InvokeStatic("android.widget.Toast", "makeText", context, 7, 0);
    (void)bridge.InvokeStatic("android.widget.Toast", "makeText", context, "hi", 0);
    (void)bridge.InvokeStatic("android.widget.Toast", "makeText", context, 8, 0);  // resolved once per shape
    EXPECT_EQ(bridge.InvokeStatic("android.widget.Toast", "takeEvents").AsString(),
              "makeText resource 7|makeText application hi 0 on main|makeText resource 8");
}

TEST_F(JniBridgeTest, MissingMembersAndJavaExceptionsAreClearErrors) {
    const JavaObject lib = bridge.NewObject(kLibMain);
    test::ExpectJavaErrors({
        {[&] { (void)bridge.NewObject("com.example.Missing"); }, "no Java class com.example.Missing"},
        {[&] { (void)bridge.Invoke(lib, "Logout"); }, "no Java method com.game.tallowfen.LibMain.Logout()"},
        {[&] { (void)bridge.Invoke(lib, "LoginByRole", 5); },
         "no Java method com.game.tallowfen.LibMain.LoginByRole(int)"},
        {[&] { (void)bridge.InvokeStatic(kLibMain, "Login"); },
         "no Java static method com.game.tallowfen.LibMain.Login()"},
        {[&] { (void)bridge.GetStatic(kLibMain, "currentActivity"); },
         "no Java field com.game.tallowfen.LibMain.currentActivity"},
        {[&] { (void)bridge.Invoke(JavaObject(), "show"); }, "Java method show called on a null object"},
        {[&] { (void)bridge.InvokeStatic("java.lang.Integer", "parseInt", "x"); },
         "java.lang.Integer.parseInt: java.lang.NumberFormatException: For input string: \"x\""},
    });
}

TEST_F(JniBridgeTest, ReadsThePlayersCurrentActivity) {
    const JavaObject installed = bridge.InvokeStatic("keel.standins.Device", "install").AsObject();
    const JavaObject read = bridge.GetStatic(kJavaPlayerClass, "currentActivity").AsObject();
    EXPECT_EQ(read.ClassName(), "android.app.Activity");
    EXPECT_TRUE(bridge.InvokeStatic("java.util.Objects", "equals", installed, read).AsBool());
    (void)bridge.InvokeStatic("keel.standins.Device", "uninstall");
    EXPECT_TRUE(bridge.GetStatic(kJavaPlayerClass, "currentActivity").IsNull());
}

TEST_F(JniBridgeTest, RunnablesRunTheirTaskOnTheThreadJavaRunsThemOn) {
    const JavaObject activity = bridge.InvokeStatic("keel.standins.Device", "install").AsObject();
    // The hand-over back is Java's (the UI thread's queue), which ThreadSanitizer cannot see: the
    // task's results are guarded here as well.
    std::mutex guard;
    int runs = 0;
    std::string threadName;
    JavaBridge& b = bridge;
    const JavaObject task = bridge.Runnable([&] {
        const JavaObject current = b.InvokeStatic("java.lang.Thread", "currentThread").AsObject();
        const std::string name = b.Invoke(current, "getName").AsString();
        std::lock_guard lock(guard);
        ++runs;
        threadName = name;
    });
    (void)bridge.Invoke(activity, "runOnUiThread", task);
    (void)bridge.Invoke(activity, "runOnUiThread", task);
    (void)bridge.Invoke(activity, "drainUiThread");
    std::lock_guard lock(guard);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(threadName, "ui");
}

// Nothing a task throws may unwind into the JVM: each failure is logged, and Java (and the task)
// go on.
TEST_F(JniBridgeTest, ATaskThatThrowsIsLoggedWhateverItThrows) {
    test::LogCapture log;
    int runs = 0;
    const JavaObject failing = bridge.Runnable([&] {
        if (++runs == 1) throw std::runtime_error("no texture");
        throw 42;
    });
    (void)bridge.Invoke(failing, "run");
    (void)bridge.Invoke(failing, "run");
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(log->Contains("a task run from Java failed: no texture"));
    EXPECT_TRUE(log->Contains("a task run from Java failed: it threw something that is not a std::exception"));
    EXPECT_EQ(bridge.InvokeStatic("java.lang.String", "valueOf", 7).AsString(), "7") << "the JVM goes on";
}

TEST_F(JniBridgeTest, AnyNativeThreadMayCallTheBridge) {
    std::string fromThread;
    std::thread caller([&] { fromThread = bridge.InvokeStatic("java.lang.String", "valueOf", 42).AsString(); });
    caller.join();
    EXPECT_EQ(fromThread, "42");
}

struct Receiver : Component, JavaMessageTarget {
    std::vector<std::string> got;
    bool OnJavaMessage(std::string_view method, const std::string& argument) override {
        if (method != "LoginSuccess") return false;
        got.push_back(argument);
        return true;
    }
};

TEST_F(JniBridgeTest, MessagesFromJavaReachTheNamedObjectInTheNextFrame) {
    test::LogCapture log;
    Player player;
    auto* receiver = SceneObject::Create("Receiver")->AddComponent<Receiver>();
    JavaMessages::Pump();
    const JavaObject lib = bridge.NewObject(kLibMain);
    (void)bridge.Invoke(lib, "Init", nullptr, "Receiver");
    (void)bridge.InvokeStatic(kLibMain, "answer", "LoginSuccess", "uid-1");
    (void)bridge.InvokeStatic(kLibMain, "answerFromThread", "LoginSuccess", "uid-2");
    (void)bridge.InvokeStatic(kLibMain, "answer", "Unknown", "x");
    EXPECT_TRUE(receiver->got.empty());
    player.Step(0.02F);
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"uid-1", "uid-2"}));
    EXPECT_TRUE(log->Contains("Java message Unknown has no receiver on 'Receiver'"));
}

}  // namespace
}  // namespace keel::engine

#include "engine/java/InProcessBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/java/JavaErrorCases.h"
#include "engine/java/JavaMessages.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

// A counter class: constructed with a start value, "add" returns the new total.
InProcessBridge::Class Counter() {
    InProcessBridge::Class type;
    type.constructor = [](InProcessBridge::Args args) { return std::any(args.empty() ? 0 : args[0].AsInt()); };
    type.methods["add"] = [](const JavaObject& self, InProcessBridge::Args args) {
        int& total = std::any_cast<int&>(InProcessBridge::State(self));
        return JavaValue(total += args[0].AsInt());
    };
    type.staticMethods["describe"] = [](InProcessBridge::Args args) { return JavaValue("n=" + args[0].AsString()); };
    type.staticFields["LIMIT"] = [] { return JavaValue(99); };
    return type;
}

TEST(InProcessBridge, CallsTheHandlersRegisteredForAClass) {
    InProcessBridge bridge;
    bridge.Register("demo.Counter", Counter());
    const JavaObject counter = bridge.NewObject("demo.Counter", 5);
    EXPECT_EQ(counter.ClassName(), "demo.Counter");
    EXPECT_EQ(bridge.Invoke(counter, "add", 2).AsInt(), 7);
    EXPECT_EQ(bridge.Invoke(counter, "add", 3).AsInt(), 10);
    EXPECT_EQ(bridge.InvokeStatic("demo.Counter", "describe", "x").AsString(), "n=x");
    EXPECT_EQ(bridge.GetStatic("demo.Counter", "LIMIT").AsInt(), 99);
}

TEST(InProcessBridge, WhatIsNotRegisteredFailsAsMissing) {
    InProcessBridge bridge;
    bridge.Register("demo.Counter", Counter());
    const JavaObject counter = bridge.NewObject("demo.Counter");
    test::ExpectJavaErrors({
        {[&] { (void)bridge.NewObject("demo.Missing"); }, "no Java class demo.Missing"},
        {[&] { (void)bridge.Invoke(counter, "sub", 1); }, "no Java method demo.Counter.sub"},
        {[&] { (void)bridge.InvokeStatic("demo.Counter", "reset"); }, "no Java method demo.Counter.reset"},
        {[&] { (void)bridge.GetStatic("demo.Counter", "MIN"); }, "no Java field demo.Counter.MIN"},
        {[&] { (void)bridge.Invoke(JavaObject(), "add", 1); }, "Java method add called on a null object"},
        {[&] { (void)bridge.Invoke(counter, "add", "one"); }, "the Java value is not an int"},
    });
}

TEST(InProcessBridge, ARunnableRunsItsTaskWhenRun) {
    InProcessBridge bridge;
    int runs = 0;
    const JavaObject task = bridge.Runnable([&] { ++runs; });
    (void)bridge.Invoke(task, "run");
    (void)bridge.Invoke(task, "run");
    EXPECT_EQ(runs, 2);
}

TEST(JavaBridge, TheDefaultBridgeHasNoClasses) {
    EXPECT_THROW(JavaBridge::Current().RequireClass(kJavaPlayerClass), JavaError);
}

struct Listener : Component, JavaMessageTarget {
    std::vector<std::string> got;
    bool OnJavaMessage(std::string_view method, const std::string& argument) override {
        got.push_back(std::string(method) + ":" + argument);
        return true;
    }
};

TEST(JavaMessages, WaitForThePumpAndGoToActiveObjectsOnly) {
    test::LogCapture log;
    Player player;
    auto* inactive = SceneObject::Create("Target");
    inactive->AddComponent<Listener>();
    inactive->SetActive(false);
    auto* listener = SceneObject::Create("Target")->AddComponent<Listener>();
    JavaMessages::Post({"Target", "First", "1"});
    JavaMessages::Post({"Nobody", "Lost", ""});
    player.Step(0.02F);
    EXPECT_TRUE(listener->got.empty()) << "nothing is delivered before the pump runs";
    JavaMessages::Pump();
    JavaMessages::Pump();
    JavaMessages::Post({"Target", "Second", "2"});
    EXPECT_TRUE(listener->got.empty());
    player.Step(0.02F);
    EXPECT_EQ(listener->got, (std::vector<std::string>{"First:1", "Second:2"}));
    EXPECT_TRUE(log->Contains("Java message Lost for a missing scene object 'Nobody'"));
}

}  // namespace
}  // namespace keel::engine

#pragma once
// A running Player with the process's JVM installed as the Java bridge and a stand-in activity
// as the player's current activity; every test starts with fresh stand-in records.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Player.h"
#include "engine/java/JniBridge.h"
#include "engine/java/StandinJvm.h"

namespace keel::test {

class JniFixture : public ::testing::Test {
protected:
    static constexpr const char* kLibMain = "com.game.tallowfen.LibMain";

    JniFixture() {
        engine::JavaBridge::Install(bridgeOwner);
        activity = bridge.InvokeStatic("keel.standins.Device", "install").AsObject();
        (void)TakeLibraryCalls();
        (void)bridge.InvokeStatic("android.widget.Toast", "takeEvents");
    }
    ~JniFixture() override { (void)bridge.InvokeStatic("keel.standins.Device", "uninstall"); }

    std::string TakeLibraryCalls() { return bridge.InvokeStatic(kLibMain, "takeCalls").AsString(); }
    // The library answers (from a thread of its own), then one frame delivers the message.
    void Answer(const std::string& message, const std::string& argument = "") {
        (void)bridge.InvokeStatic(kLibMain, "answerFromThread", message, argument);
        player.Step(0.02F);
    }

    std::shared_ptr<engine::JniBridge> bridgeOwner = StandinJvm();
    engine::JavaBridge& bridge = *bridgeOwner;
    engine::Player player;
    engine::JavaObject activity;
};

}  // namespace keel::test

#pragma once
// A game server on loopback and a TcpNet client driven frame by frame on the test's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "apps/keel-gameserver/TcpGameServer.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "shell/core/Format.h"
#include "shell/core/Settings.h"
#include "shell/net/PayloadCipher.h"
#include "shell/net/TcpNet.h"
#include "shell/net/TcpNetUpdater.h"
#include "support/LogCapture.h"

namespace keel::test {

using Bytes = std::vector<uint8_t>;

// Test-only cipher settings (the server is given the same).
inline constexpr const char* TestKey = "t3stK3y!";
inline constexpr const char* TestIv = "t3st1v#9";

inline std::span<const uint8_t> TextBytes(const char* s) {
    return {reinterpret_cast<const uint8_t*>(s), std::char_traits<char>::length(s)};
}

inline Bytes Encipher(const Bytes& plain) {
    return *PayloadCipher::Encrypt(plain, TextBytes(TestKey), TextBytes(TestIv));
}

class TcpNetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Settings settings;
        settings.payloadCipher = {TestKey, TestIv};
        Settings::Install(settings);
        // A frozen clock: no heartbeat goes out unless a test moves it.
        engine::Clock::Set(engine::Clock::time_point(std::chrono::hours(24 * 365 * 50)));
        server = std::make_unique<gameserver::TcpGameServer>(Script());
    }
    void TearDown() override {
        client.reset();
        server.reset();
        engine::Clock::UseSystem();
        Settings::Install({});
    }

    static gameserver::GameServerScript Script() {
        gameserver::GameServerScript script;
        script.key = TestKey;
        script.iv = TestIv;
        return script;
    }

    // Makes the client and starts connecting to addr:port (the server by default).
    TcpNet& Connect(std::string addr = "127.0.0.1", int port = -1) {
        if (!netObject) netObject = engine::SceneObject::Create("Net");
        client = TcpNet::NewInstance(std::move(addr), port < 0 ? server->Port() : port, *netObject, [this] {
            ++connectedCalls;
            connectedOnThread = std::this_thread::get_id();
        });
        client->lastSendSec = UtilsExtend::CurTimeOfSeconds();
        return *client;
    }

    TcpNet::Updater* Updater() const { return client->lastComponent.Get(); }

    void Frame() {
        ++frame;
        player.Step(1.0f / 60.0f);
    }

    // Runs frames until pred holds (true) or a generous time-out passes (false).
    template <class Pred>
    bool StepUntil(Pred pred, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Runs n frames at once. For checks that the Updater does nothing more once the socket's
    // state is final: what it does then depends only on the frames it runs.
    void StepFrames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // Sends a marker frame and runs frames until the server's echo of it has been dispatched:
    // then the server has read everything the client sent before it, and the client has
    // dispatched everything the server sent before the echo. Checks that something did not
    // happen wait for this instead of for a span of time.
    template <class Net>
    bool RoundTrip(Net& net) {
        constexpr int MarkerId = 98;
        bool back = false;
        auto handler = [&back](const Payload&) { back = true; };
        if constexpr (requires { net.RegistFunc(MarkerId, handler); })
            net.RegistFunc(MarkerId, handler);
        else
            net.RegisterFunc(MarkerId, handler);
        net.SendDataToServer(gameserver::MakeFrame(MarkerId, Bytes{1}));
        const bool ok = StepUntil([&] { return back; });
        const typename Net::Handler ignore = [](const Payload&) {};
        if constexpr (requires { net.RegistFunc(MarkerId, ignore); })
            net.RegistFunc(MarkerId, ignore);
        else
            net.RegisterFunc(MarkerId, ignore);
        return ok;
    }

    bool ConnectAndWait() {
        Connect();
        return StepUntil([&] { return connectedCalls > 0 && server->ClientCount() == 1; });
    }

    LogCapture log;
    engine::Player player;
    engine::SceneObject* netObject = nullptr;
    std::unique_ptr<gameserver::TcpGameServer> server;
    std::unique_ptr<TcpNet> client;
    int frame = 0;
    int connectedCalls = 0;
    std::thread::id connectedOnThread;
};

}  // namespace keel::test

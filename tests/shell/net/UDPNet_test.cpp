// UDPNet against the sample game server's KCP side on loopback: session life, dispatch of frames
// that span several reads, heartbeats, the error flag and the port range.
#include "shell/net/UDPNet.h"

#include <gtest/gtest.h>

#include "apps/keel-gameserver/GameServerSession.h"
#include "apps/keel-gameserver/KcpGameServer.h"
#include "shell/net/UDPNetUpdater.h"
#include "tests/engine/kcp/KcpTestBytes.h"
#include "tests/shell/net/TcpNetFixture.h"

namespace keel::test {

// Reaches the session underneath a client, which no public operation does.
struct NetClientProbe {
    // Closes the session but leaves the client holding it, so the client finds out only at its
    // next use. The client's own lock is taken because the socket may be in use elsewhere at that
    // moment. The client must have a socket when this is called.
    static void CloseSession(UDPNet& client) {
        std::lock_guard lock(client.locker);
        client.socket->Close();
    }
};

namespace {

using gameserver::MakeFrame;
using namespace std::chrono_literals;

// The TCP client's fixture (settings, frozen clock, frame stepping), with the sample game
// server's KCP side and a UDPNet client.
class UDPNetTest : public TcpNetFixture {
protected:
    // The base class runs first, since it installs the cipher settings and stops the clock before
    // any client exists. It also starts a TCP server, which stays without a client here.
    void SetUp() override {
        TcpNetFixture::SetUp();
        server = std::make_unique<gameserver::KcpGameServer>(Script());
    }
    // Undoes SetUp() in reverse: the client goes before the server it talks to, and the base class
    // restores clock and settings last.
    void TearDown() override {
        client.reset();
        server.reset();
        TcpNetFixture::TearDown();
    }

    UDPNet& Connect(std::string addr = "127.0.0.1", int port = -1) {
        if (!netObject) netObject = engine::SceneObject::Create("Net");
        client = UDPNet::NewInstance(std::move(addr), port < 0 ? server->Port() : port, *netObject, [this] {
            ++connectedCalls;
            connectedOnThread = std::this_thread::get_id();
        });
        // Starts the heartbeat period at the stopped clock's present time, so no heartbeat is due
        // until a test advances it.
        client->lastSendSec = UtilsExtend::CurTimeOfSeconds();
        return *client;
    }

    UDPNet::Updater* Updater() const { return client->lastComponent.Get(); }

    bool ConnectAndWait() {
        Connect();
        client->SendDataToServer(MakeFrame(1, {}));  // the server learns of a session from its first datagram
        // The connected callback alone proves little, as it fires even with no server present, so
        // the server's own count is awaited too.
        return StepUntil([&] { return connectedCalls > 0 && server->ClientCount() == 1; });
    }

    // These hide the TCP fixture's own server and client.
    std::unique_ptr<gameserver::KcpGameServer> server;
    std::unique_ptr<UDPNet> client;
};

TEST_F(UDPNetTest, ConnectedFiresOnceOnTheFirstFrameOnTheMainThread) {
    Connect();
    // There is no handshake to wait for: Connect() itself logs the success, and only the callback
    // is held back until the first frame.
    EXPECT_EQ(log->Count("服务器连接成功"), 1U);
    EXPECT_EQ(connectedCalls, 0);
    Frame();
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_EQ(connectedOnThread, std::this_thread::get_id());
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_TRUE(Updater()->init);
}

TEST_F(UDPNetTest, EchoIsDecipheredWithTheConfiguredKey) {
    ASSERT_TRUE(ConnectAndWait());
    std::optional<Bytes> got;
    client->RegisterFunc(42, [&](std::optional<Bytes> payload) { got = std::move(payload); });
    client->SendDataToServer(MakeFrame(42, Bytes{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(UDPNetTest, MessageLargerThanOneReadIsDispatchedOnceComplete) {
    ASSERT_TRUE(ConnectAndWait());
    const Bytes plain = Pattern(5000);
    std::vector<std::optional<Bytes>> got;
    client->RegisterFunc(50, [&](std::optional<Bytes> payload) { got.push_back(std::move(payload)); });
    client->SendDataToServer(MakeFrame(50, plain));
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    // Runs on after the first delivery, so that a repeated dispatch or one of a partial message
    // would have had time to raise the count.
    ASSERT_TRUE(RoundTrip(*client));
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0], plain);
}

TEST_F(UDPNetTest, FrameSplitAcrossServerWritesIsDispatchedOnceComplete) {
    ASSERT_TRUE(ConnectAndWait());
    const Bytes plain(40, 7);
    int calls = 0;
    client->RegisterFunc(51, [&](std::optional<Bytes> payload) {
        ++calls;
        EXPECT_EQ(payload, plain);
    });
    const Bytes a = MakeFrame(51, Encipher(plain));
    Bytes both = a;
    both.insert(both.end(), a.begin(), a.end());
    // The same frame is sent twice in one stream. The first cut comes after 3 bytes, so not even
    // the first frame's length can be read from the first piece.
    server->SendRaw(both, {3, 7, 30, 51});
    ASSERT_TRUE(StepUntil([&] { return calls == 2; }));
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_EQ(calls, 2);
}

TEST_F(UDPNetTest, HeartbeatReplyResetsCounterAndNeverReachesAHandler) {
    ASSERT_TRUE(ConnectAndWait());
    int handlerCalls = 0;
    int received = 0;
    client->RegisterFunc(UDPNet::heartBeatId, [&](std::optional<Bytes>) { ++handlerCalls; });
    client->SetReceiveInvoke([&] { ++received; });
    // ConnectAndWait() has sent a frame whose echo may still be on its way, and the receive
    // callback counts all messages. The round trip flushes that traffic before the count is set to
    // zero.
    ASSERT_TRUE(RoundTrip(*client));
    received = 0;
    Updater()->HeartBeatNoReply = 2;
    // The client sends a real heartbeat here, so the test covers the server's answer as well as
    // the client's handling of it.
    client->SendDataToServer(UDPNet::heartBeatBytes);
    ASSERT_TRUE(StepUntil([&] { return Updater()->HeartBeatNoReply == 0; }));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(UDPNetTest, WithNoServerConnectedStillFiresAndThreeUnansweredHeartbeatsDisconnect) {
    // The port is read while the server still exists; once it is destroyed, datagrams to that port
    // go unanswered.
    const uint16_t port = server->Port();
    server.reset();
    Connect("127.0.0.1", port);
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    Frame();
    // The callback fires without any peer, so only the missing heartbeat replies can reveal that
    // nobody is there.
    EXPECT_EQ(connectedCalls, 1);
    // Each heartbeat step sleeps a real second; the clock jumps a heartbeat period every frame.
    ASSERT_TRUE(StepUntil(
        [&] {
            engine::Clock::Advance(std::chrono::seconds(25));
            return disconnected > 0;
        },
        20s));
    StepFrames(10);
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(client->HasSocket());
    EXPECT_EQ(log->Count("close"), 1U);
}

TEST_F(UDPNetTest, AnsweredHeartbeatsKeepTheSession) {
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_TRUE(StepUntil(
        [&] {
            engine::Clock::Advance(std::chrono::seconds(25));
            // Four is one more than the three unanswered heartbeats that disconnect a client, so
            // the session gets this far only if the replies are counted.
            return server->CountFrames(UDPNet::heartBeatId) >= 4;
        },
        20s));
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_TRUE(client->HasSocket());
    EXPECT_LT(Updater()->HeartBeatNoReply, UDPNet::Updater::MaxHeartBeatNoReply);
}

TEST_F(UDPNetTest, FailedSendSetsTheErrorFlagAndDisconnectedFollows) {
    Connect();
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    NetClientProbe::CloseSession(*client);  // the session's socket is gone underneath the client
    EXPECT_NO_THROW(client->SendDataToServer(MakeFrame(5, {})));
    // No frame has run since Connect(), so the connected callback is still pending. The failed
    // send must win: this frame reports the loss and leaves the connected callback uncalled.
    Frame();
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(connectedCalls, 0);
    StepFrames(10);
    EXPECT_EQ(disconnected, 1);
}

TEST_F(UDPNetTest, SendWithoutASessionDoesNotRaise) {
    Connect();
    client->CloseAll();
    EXPECT_NO_THROW(client->SendDataToServer(MakeFrame(5, {})));
}

// A port outside 16 bits fails the attempt, as on TCP, instead of reaching another port.
TEST_F(UDPNetTest, PortOutsideSixteenBitsFailsTheAttemptInsteadOfNarrowing) {
    // Cut down to 16 bits, 65536 + 17 would become port 17 and -1 would become 65535, both of them
    // valid ports.
    for (const int port : {65536 + 17, -1}) {
        SCOPED_TRACE(port);
        log->Clear();
        client = std::make_unique<UDPNet>();
        int disconnected = 0;
        client->OnDisconnected([&] { ++disconnected; });
        client->ChangeAddrPort("127.0.0.1", port);
        EXPECT_EQ(client->GetNetPort(), port);
        EXPECT_EQ(client->GetNetUrl(), "127.0.0.1:" + std::to_string(port));
        client->ConnectToServer({});
        // The failure is reported inside ConnectToServer, without a frame, so the handler had to
        // be registered before the call.
        EXPECT_EQ(disconnected, 1);
        EXPECT_FALSE(client->HasSocket());
        ASSERT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
        EXPECT_NE(log->Lines(engine::LogLevel::Error)[0].find("out of range"), std::string::npos);
    }
}

TEST_F(UDPNetTest, CloseSendsTheCloseFrameLogsAndClosesOnce) {
    ASSERT_TRUE(ConnectAndWait());
    client->CloseAll();
    client->CloseAll();
    EXPECT_FALSE(client->HasSocket());
    EXPECT_EQ(log->Count("close"), 1U);
    // Unlike on TCP, where closing leaves no error lines, exactly one is expected here, even after
    // two calls.
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
    Frame();
    EXPECT_EQ(netObject->GetComponent<UDPNet::Updater>(), nullptr);
    // Id 0 marks the close frame. The server must see it once and then drop the session.
    EXPECT_TRUE(StepUntil([&] { return server->CountFrames(0) == 1 && server->ClientCount() == 0; }));
}

TEST_F(UDPNetTest, ReconnectWhileConnectedDoesNothingAndAfterCloseStartsAfresh) {
    ASSERT_TRUE(ConnectAndWait());
    auto* before = Updater();
    client->Reconnect([] {});
    EXPECT_EQ(Updater(), before);
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    client->CloseAll();
    int reconnected = 0;
    client->Reconnect([&] { ++reconnected; });
    // The server learns of the new session only from a datagram, so without this send
    // ConnectionsAccepted() would stay at 1.
    client->SendDataToServer(MakeFrame(1, {}));
    ASSERT_TRUE(StepUntil([&] { return reconnected == 1 && server->ConnectionsAccepted() == 2; }));
    EXPECT_EQ(netObject->GetComponents<UDPNet::Updater>().size(), 1U);
    // The handler was registered before the close, so the new Updater must have been given it
    // again by Reconnect().
    EXPECT_EQ(Updater()->disconnected != nullptr, true);
}

TEST_F(UDPNetTest, HostThatDoesNotResolveIsLoggedReportedAndClosed) {
    netObject = engine::SceneObject::Create("Net");
    client = std::make_unique<UDPNet>();
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    // The .invalid domain is reserved and never resolves, so the result does not depend on the
    // network the test runs in.
    client->Addr = "no-such-host.invalid";
    client->Port = 4000;
    client->ConnectToServer([] {});
    // Already counted when ConnectToServer returns; no frame has been stepped.
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(client->HasSocket());
    ASSERT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
    EXPECT_NE(
        log->Lines(engine::LogLevel::Error)[0].find("\n连接超时，服务器没有响应！线程终结\nno-such-host.invalid:4000"),
        std::string::npos);
}

TEST_F(UDPNetTest, EmptyAddressQuitsTheApplication) {
    Connect("");
    // As on TCP, the quit request must be there before any frame runs.
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_FALSE(client->HasSocket());
}

TEST_F(UDPNetTest, RegainingFocusSendsOneHeartbeat) {
    ASSERT_TRUE(ConnectAndWait());
    server->SetAnswerHeartbeats(false);
    player.SetFocus(false);
    player.SetFocus(true);
    // Read before a frame runs: sending raises the counter at once, and losing focus must not have
    // added to it.
    EXPECT_EQ(Updater()->HeartBeatNoReply, 1);
    ASSERT_TRUE(StepUntil([&] { return server->CountFrames(UDPNet::heartBeatId) == 1; }));
}

TEST_F(UDPNetTest, DestroyingAClientWhileDataFlowsIsSafe) {
    ASSERT_TRUE(ConnectAndWait());
    int received = 0;
    client->RegisterFunc(80, [&](std::optional<Bytes>) { ++received; });
    // The 300 messages ask for as many echoes, so replies can still be on their way when the
    // client is destroyed after the first ones.
    for (int i = 0; i < 300; ++i) client->SendDataToServer(MakeFrame(80, Bytes(64, static_cast<uint8_t>(i))));
    ASSERT_TRUE(StepUntil([&] { return received > 0; }));
    client.reset();
    // Destroying the client must also end the session on the server, although CloseAll() was not
    // called here.
    EXPECT_TRUE(StepUntil([&] { return server->ClientCount() == 0; }));
}

}  // namespace
}  // namespace keel::test

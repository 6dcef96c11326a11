// TcpNet against the sample game server on loopback: connection life, dispatch, heartbeats.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

#include "apps/keel-gameserver/GameServerSession.h"
#include "shell/net/NetFrame.h"
#include "tests/shell/net/TcpNetFixture.h"

namespace keel::test {
namespace {

using gameserver::MakeFrame;
using namespace std::chrono_literals;

// Drives a TcpNet client against a game server on loopback and checks what comes out: callbacks,
// logged lines and the frames the server counted. Bytes are received and queued between frames
// too, while handlers run inside Frame(), so most tests connect, register handlers, provoke the
// server and step frames until a condition holds. Checks that nothing more happens use RoundTrip
// while the connection lives and a few StepFrames once it is gone. The clock stands still, so
// heartbeats go out only where a test advances it or gives focus back.
class TcpNetTest : public TcpNetFixture {};

TEST_F(TcpNetTest, ConnectedFiresOnceOnTheMainThread) {
    ASSERT_TRUE(ConnectAndWait());
    // The echo needs further frames to come back, so a second connected call would have had time
    // to show up in the count.
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_EQ(connectedCalls, 1);
    EXPECT_EQ(connectedOnThread, std::this_thread::get_id());
    EXPECT_EQ(log->Count("服务器连接成功"), 1U);
    EXPECT_TRUE(Updater()->init);
}

TEST_F(TcpNetTest, UpdaterObjectBecomesAPersistentRoot) {
    auto* parent = engine::SceneObject::Create("Parent");
    // The object starts as a child, so that the null parent below proves that connecting detached
    // it. Connect() uses this object because netObject is already set.
    netObject = engine::SceneObject::Create("Net", parent);
    Connect();
    EXPECT_EQ(netObject->Parent(), nullptr);
    EXPECT_TRUE(netObject->SurvivesSceneLoad());
    EXPECT_EQ(netObject->GetComponent<TcpNet::Updater>(), Updater());
}

TEST_F(TcpNetTest, EmptyAddressQuitsTheApplication) {
    // No frame is stepped here: the quit request and the missing socket must both be there as soon
    // as Connect() returns.
    Connect("");
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_FALSE(client->HasSocket());
}

// Loses the connection twice with a reconnect between. OnDisconnected is registered only once,
// before the first loss, and must still fire exactly once for each loss.
TEST_F(TcpNetTest, ReconnectAfterLossReArmsTheDisconnectedHandler) {
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    server->CloseClients();
    ASSERT_TRUE(StepUntil([&] { return disconnected == 1; }));
    int reconnected = 0;
    client->Reconnect([&] { ++reconnected; });
    // ClientCount() is awaited as well, since a client can see itself connected before the server
    // has taken the connection in; CloseClients() would then have nobody to close.
    ASSERT_TRUE(StepUntil([&] { return reconnected == 1 && server->ClientCount() == 1; }));
    // Reconnecting must leave a single Updater on the object, or two of them would be stepped in
    // each frame.
    EXPECT_EQ(netObject->GetComponents<TcpNet::Updater>().size(), 1U);
    server->CloseClients();
    ASSERT_TRUE(StepUntil([&] { return disconnected == 2; }));
    StepFrames(10);
    EXPECT_EQ(disconnected, 2);
    EXPECT_EQ(reconnected, 1);
}

TEST_F(TcpNetTest, ReconnectWhileConnectedDoesNothing) {
    ASSERT_TRUE(ConnectAndWait());
    auto* before = Updater();
    client->Reconnect([] {});
    // The round trip shows that the old connection still works; the same Updater and a single
    // accepted connection show that no second one was opened.
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_EQ(Updater(), before);
    EXPECT_EQ(server->ConnectionsAccepted(), 1U);
}

TEST_F(TcpNetTest, EchoIsDecipheredWithTheConfiguredKey) {
    ASSERT_TRUE(ConnectAndWait());
    std::optional<Bytes> got;
    client->RegistFunc(42, [&](std::optional<Bytes> payload) { got = std::move(payload); });
    // The five bytes are not a whole number of cipher blocks, so an echo sent back in plain would
    // reach the handler as nullopt and the wait below would time out.
    client->SendDataToServer(MakeFrame(42, Bytes{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(TcpNetTest, TwoFramesInOneReceiveAreDispatchedInOrderInOneFrame) {
    ASSERT_TRUE(ConnectAndWait());
    std::vector<std::pair<int, int>> seen;  // (id, frame)
    for (int id : {31, 32}) client->RegistFunc(id, [&, id](std::optional<Bytes>) { seen.emplace_back(id, frame); });
    Bytes both = MakeFrame(31, Encipher({1}));
    const Bytes second = MakeFrame(32, Encipher({2}));
    // Both frames go out as one buffer, so that a single receive can hold them.
    both.insert(both.end(), second.begin(), second.end());
    server->SendRaw(both);
    // The predicate is tested after a whole frame has run. Finding two entries right after this
    // wait therefore means that the frame which dispatched 31 dispatched 32 too.
    ASSERT_TRUE(StepUntil([&] { return !seen.empty(); }));
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].first, 31);
    EXPECT_EQ(seen[1].first, 32);
    EXPECT_EQ(seen[0].second, seen[1].second);
}

TEST_F(TcpNetTest, APayloadKeptPastItsHandlerStaysIntactWhileLaterFramesReuseThePool) {
    ASSERT_TRUE(ConnectAndWait());
    constexpr int Count = 300;
    std::vector<Payload> kept;
    int received = 0;
    // Every other payload is kept; the dropped ones go back to the pool for the frames after them.
    client->RegistFunc(90, [&](const Payload& payload) {
        // The index is tested before it is incremented, so payloads 0, 2, 4 and so on are kept.
        // The stored Payload must keep its bytes after the handler has returned.
        if (received++ % 2 == 0) kept.push_back(payload);
    });
    // Length and fill byte both depend on the index, so a buffer overwritten by a later frame
    // shows up. Payload 45 is 25 bytes of 45; payloads 0 and 256 share the fill byte 0, but their
    // lengths are 20 and 36.
    auto plainOf = [](int i) { return Bytes(static_cast<size_t>(20 + i % 40), static_cast<uint8_t>(i)); };
    // The batches cover indexes 0-99, 100-199 and 200-299. Each is fully dispatched before the
    // next is sent, so the payloads dropped in one batch are back in the pool when the next one
    // needs buffers.
    for (int batch = 0; batch < 3; ++batch) {
        Bytes stream;
        for (int i = batch * Count / 3; i < (batch + 1) * Count / 3; ++i) {
            const Bytes f = MakeFrame(90, Encipher(plainOf(i)));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        server->SendRaw(stream);
        ASSERT_TRUE(StepUntil([&] { return received == (batch + 1) * Count / 3; }));
    }
    ASSERT_EQ(kept.size(), static_cast<size_t>(Count / 2));
    for (size_t k = 0; k < kept.size(); ++k) {
        // Only even indexes were kept, so position k holds payload 2 * k: kept[3] must equal
        // plainOf(6), which is 26 bytes of 6.
        const Bytes expected = plainOf(static_cast<int>(2 * k));
        EXPECT_TRUE(std::equal(kept[k].begin(), kept[k].end(), expected.begin(), expected.end()))
            << "payload " << 2 * k;
    }
}

// One pair of inbox limits and the flood that must overrun it. The frames together have to exceed
// the limit plus whatever the sockets on both sides can buffer, or the server never has unsent
// bytes. payloadSize must be at least 4, because each payload starts with its index.
struct BoundCase {
    const char* name;
    int64_t maxRecords;
    int64_t maxBytes;
    size_t payloadSize;
    int frames;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
};

class TcpNetBoundTest : public TcpNetFixture, public ::testing::WithParamInterface<BoundCase> {};

// Waits, without stepping frames, until pred holds (true) or a generous time-out passes (false).
template <class Pred>
bool WaitWithoutFrames(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Yielding instead of stepping leaves the dispatching side idle, so only the receiving
        // side and the server make progress during the wait.
        std::this_thread::yield();
    }
    return true;
}

TEST_P(TcpNetBoundTest, AFullQueueHoldsThePeerBackUntilFramesAreSteppedAgain) {
    const BoundCase& c = GetParam();
    ASSERT_TRUE(ConnectAndWait());
    auto& inbox = client->GetInbox();
    // The limits are lowered before the flood is sent, so all of its frames are admitted under
    // them.
    inbox.maxRecords = c.maxRecords;
    inbox.maxBytes = c.maxBytes;
    // Payloads travel in plain here, so the handler can check their exact size and read the index
    // straight from the bytes.
    client->needCode = false;
    int received = 0;
    int outOfOrder = 0;
    int64_t mostQueued = 0;
    int64_t mostQueuedBytes = 0;
    client->RegistFunc(92, [&](const Payload& p) {
        // The payload's first four bytes hold its index. Comparing that with the running count
        // catches a lost, repeated or reordered frame in one test.
        if (p.size() != c.payloadSize || NetFrame::ReadInt32(p.data()) != received) ++outOfOrder;
        // Sampled at each dispatch, while the receiving side may be refilling the queue. This
        // watches the limits during the drain as well as at the standstill checked before it.
        mostQueued = std::max(mostQueued, inbox.QueuedRecords());
        mostQueuedBytes = std::max(mostQueuedBytes, inbox.QueuedBytes());
        ++received;
    });
    Bytes stream;
    // A frame adds 8 bytes to its payload, four for the length and four for the id. Reserving the
    // total avoids moving a stream of tens of megabytes again and again as it grows.
    stream.reserve((c.payloadSize + 8) * static_cast<size_t>(c.frames));
    Bytes payload(c.payloadSize, 0x5A);
    for (int i = 0; i < c.frames; ++i) {
        NetFrame::WriteInt32(i, payload.data());
        const Bytes f = MakeFrame(92, payload);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    server->SendRaw(stream);
    // No frames run: the client fills its queue to the bound, stops reading, and what the
    // sockets cannot hold stays with the server.
    ASSERT_TRUE(WaitWithoutFrames([&] { return inbox.Paused(); }));
    // The order of the two waits follows the back-pressure: the client pauses first, then the
    // socket buffers fill, and only then do bytes pile up in the server.
    ASSERT_TRUE(WaitWithoutFrames([&] { return server->UnsentBytes() > 0; }));
    EXPECT_LE(inbox.QueuedRecords(), c.maxRecords);
    EXPECT_LE(inbox.QueuedBytes(), c.maxBytes);
    // No frame has run since the flood was sent, so the backlog may be queued but none of it
    // dispatched.
    EXPECT_EQ(received, 0);
    // Frames resume: everything arrives, in order, and the queue never went past its bounds.
    ASSERT_TRUE(StepUntil([&] { return received == c.frames; }, std::chrono::seconds(60)));
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_LE(mostQueued, c.maxRecords);
    EXPECT_LE(mostQueuedBytes, c.maxBytes);
    EXPECT_EQ(server->UnsentBytes(), 0U);
    // The pools keep no more than their low-water share of the backlog.
    EXPECT_LE(ReceiveData::PoolSize(), ReceiveData::PoolCapacity);
    EXPECT_LE(detail::PooledPayloadBytes(), detail::PayloadPoolKeepsAtMost);
}

// The first case keeps the default limits and sends 400000 frames of 72 bytes, 28.8 MB in all. The
// second allows 100000 records, more than its 8000 frames, so only the byte limit of 1 MiB can
// stop it; 256 payloads of 4096 bytes are enough to fill that.
INSTANTIATE_TEST_SUITE_P(Bounds, TcpNetBoundTest,
                         ::testing::Values(BoundCase{"records", FrameLayer::Inbox::DefaultMaxRecords,
                                                     FrameLayer::Inbox::DefaultMaxBytes, 64, 400000},
                                           BoundCase{"bytes", 100000, 1 << 20, 4096, 8000}),
                         [](const auto& p) { return std::string(p.param.name); });

class TcpNetSplitTest : public TcpNetFixture, public ::testing::WithParamInterface<std::vector<size_t>> {};

TEST_P(TcpNetSplitTest, SplitFrameIsDispatchedOnceComplete) {
    ASSERT_TRUE(ConnectAndWait());
    const Bytes plain(40, 7);
    std::vector<std::optional<Bytes>> got;
    client->RegistFunc(50, [&](std::optional<Bytes> payload) { got.push_back(std::move(payload)); });
    // A frame split as given, followed by a single byte of the next frame.
    Bytes stream = MakeFrame(50, Encipher(plain));
    const Bytes next = MakeFrame(50, Encipher(plain));
    // The extra byte belongs to the next frame's length field. It has to be kept, and must neither
    // be dispatched nor disturb the frame before it.
    stream.insert(stream.end(), next.begin(), next.begin() + 1);
    server->SendRaw(stream, GetParam());
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    // If the lone byte were taken for a frame, these extra frames would dispatch it and the count
    // below would not be 1.
    StepFrames(10);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0], plain);
    // The kept byte and the rest of the next frame complete it.
    server->SendRaw(std::span(next).subspan(1));
    ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], plain);
}

// A first cut at 3 falls inside the four-byte length, one at 7 inside the id and one at 30 inside
// the payload, so each part of a frame is interrupted once. The last case combines the cuts.
INSTANTIATE_TEST_SUITE_P(Offsets, TcpNetSplitTest,
                         ::testing::Values(std::vector<size_t>{3}, std::vector<size_t>{7}, std::vector<size_t>{30},
                                           std::vector<size_t>{3, 7, 30}));

TEST_F(TcpNetTest, HeartbeatReplyResetsCounterAndNeverReachesAHandler) {
    ASSERT_TRUE(ConnectAndWait());
    int handlerCalls = 0;
    int received = 0;
    client->RegistFunc(TcpNet::heartBeatId, [&](std::optional<Bytes>) { ++handlerCalls; });
    client->SetReceiveInvoke([&] { ++received; });
    // A non-zero start value is needed for the check below to mean anything: with the clock
    // standing still, only the reply can bring the counter back to 0.
    Updater()->HeartBeatNoReply = 3;
    // The server sends the heartbeat frame unasked, and the client takes it as a reply. The
    // receive callback still counts it, which gives the test something to wait for although the
    // registered handler must stay silent.
    server->SendRaw(TcpNet::heartBeatBytes);
    ASSERT_TRUE(StepUntil([&] { return received == 1; }));
    EXPECT_EQ(Updater()->HeartBeatNoReply, 0);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(TcpNetTest, PayloadsAreDecipheredOnlyWhenPresentAndValid) {
    ASSERT_TRUE(ConnectAndWait());
    // Keeps three outcomes apart: no entry means that the handler has not run, an empty optional
    // that deciphering failed, and a set value that a payload arrived, even one of zero bytes.
    std::map<int, std::optional<Bytes>> got;
    for (int id : {60, 61}) client->RegistFunc(id, [&, id](std::optional<Bytes> p) { got[id] = std::move(p); });
    Bytes stream = MakeFrame(60, {});
    const Bytes bad = MakeFrame(61, Bytes{1, 2, 3, 4, 5});  // not a whole number of cipher blocks
    stream.insert(stream.end(), bad.begin(), bad.end());
    server->SendRaw(stream);
    ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }));
    // Indexing the map would insert a missing key, but the wait for two entries has already shown
    // that both ids are present.
    ASSERT_TRUE(got[60].has_value());
    EXPECT_TRUE(got[60]->empty());
    EXPECT_FALSE(got[61].has_value());
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
}

TEST_F(TcpNetTest, PlainPayloadsWhenNeedCodeIsOff) {
    ASSERT_TRUE(ConnectAndWait());
    // Switched off before the server sends. Three bytes are not a whole number of cipher blocks,
    // so an attempt to decipher them would give nullopt and got would stay empty.
    client->needCode = false;
    std::optional<Bytes> got;
    client->RegistFunc(62, [&](std::optional<Bytes> p) { got = std::move(p); });
    server->SendRaw(MakeFrame(62, Bytes{9, 8, 7}));
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, (Bytes{9, 8, 7}));
}

TEST_F(TcpNetTest, UnregisteredIdIsLoggedAndDropped) {
    ASSERT_TRUE(ConnectAndWait());
    server->SendRaw(MakeFrame(77, {}));
    // A dropped message leaves no trace but its log line, so the test waits for the line itself.
    ASSERT_TRUE(StepUntil([&] { return log->Contains("消息id ->77 没有注册"); }));
}

// A loopback port that refuses connections and stays taken while the object lives: a socket bound
// to it that does not listen. (A port freed by closing a server could be taken by a parallel test.)
class RefusingPort {
public:
    // Port 0 in the zeroed address lets the system choose a free port, and getsockname then reads
    // back which one it chose. As listen() is not called, connects to the port are refused.
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (fd_ < 0 || bind(fd_, raw, length) != 0 || getsockname(fd_, raw, &length) != 0)
            throw std::runtime_error("no loopback port to refuse on");
        // The socket address holds the port in network byte order, while callers of Port() expect
        // host order.
        port_ = ntohs(address.sin_port);
    }
    // Closing gives the port back to the system, so the object must outlive the connection attempt
    // made against it.
    ~RefusingPort() { close(fd_); }
    // Copying is ruled out because two objects would close the same descriptor.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
};

TEST_F(TcpNetTest, ConnectionRefusedFiresDisconnectedOnce) {
    const RefusingPort refusing;
    const uint16_t port = refusing.Port();
    Connect("127.0.0.1", port);
    int disconnected = 0;
    // Registering after Connect() is early enough, since the refusal is reported from one of the
    // frames stepped below.
    client->OnDisconnected([&] { ++disconnected; });
    ASSERT_TRUE(StepUntil([&] { return disconnected > 0; }));
    StepFrames(10);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(connectedCalls, 0);
    EXPECT_TRUE(log->Contains("(127.0.0.1:" + std::to_string(port) + ")连接失败"));
}

TEST_F(TcpNetTest, ServerClosingFiresDisconnectedOnce) {
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    server->CloseClients();
    ASSERT_TRUE(StepUntil([&] { return disconnected > 0; }));
    StepFrames(10);
    EXPECT_EQ(disconnected, 1);
}

TEST_F(TcpNetTest, ServerClosingAfterNFramesFiresDisconnected) {
    auto script = Script();
    script.closeAfterFrames = 2;
    // The script is replaced before the client connects, so the limit of two frames applies to
    // this connection from its start.
    server->SetScript(script);
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    int echoes = 0;
    client->OnDisconnected([&] { ++disconnected; });
    client->RegistFunc(70, [&](std::optional<Bytes>) { ++echoes; });
    client->SendDataToServer(MakeFrame(70, Bytes{1}));
    client->SendDataToServer(MakeFrame(70, Bytes{2}));
    ASSERT_TRUE(StepUntil([&] { return disconnected > 0; }));
    // Checked without stepping more frames: the server closes right after its second echo, and
    // both echoes must have been dispatched by the time the loss is reported.
    EXPECT_EQ(echoes, 2);
}

TEST_F(TcpNetTest, UnansweredHeartbeatsDisconnectAndClose) {
    // Switched off before the connection exists, so that not even the first heartbeat gets an
    // answer.
    server->SetAnswerHeartbeats(false);
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    // Each heartbeat step sleeps a real second; the clock jumps a heartbeat period every frame.
    ASSERT_TRUE(StepUntil(
        [&] {
            engine::Clock::Advance(std::chrono::seconds(25));
            return disconnected > 0;
        },
        std::chrono::seconds(20)));
    // The last heartbeat may still be on its way to the server when the client gives up.
    EXPECT_TRUE(StepUntil([&] { return server->CountFrames(TcpNet::heartBeatId) >= 4; }, std::chrono::seconds(5)));
    // The wait above accepts four or more; this check rejects a fifth, so a client that gives up
    // too late fails as well.
    EXPECT_EQ(server->CountFrames(TcpNet::heartBeatId), 4U);
    EXPECT_FALSE(client->HasSocket());
    EXPECT_EQ(log->Count("network is closed!"), 1U);
}

TEST_F(TcpNetTest, AnsweredHeartbeatsKeepTheConnection) {
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_TRUE(StepUntil(
        [&] {
            engine::Clock::Advance(std::chrono::seconds(25));
            // Five is one more than the four unanswered heartbeats that end the connection in the
            // test before, so getting this far takes replies that reset the counter.
            return server->CountFrames(TcpNet::heartBeatId) >= 5;
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_TRUE(client->HasSocket());
    EXPECT_LT(Updater()->HeartBeatNoReply, 4);
}

TEST_F(TcpNetTest, RegainingFocusSendsOneHeartbeat) {
    ASSERT_TRUE(ConnectAndWait());
    server->SetAnswerHeartbeats(false);
    player.SetFocus(false);
    player.SetFocus(true);
    // The counter is read before any frame has run, so no reply can have lowered it. Exactly 1
    // also shows that losing focus sent nothing.
    EXPECT_EQ(Updater()->HeartBeatNoReply, 1);
    ASSERT_TRUE(StepUntil([&] { return server->CountFrames(TcpNet::heartBeatId) == 1; }));
    // The server reads frames in order, so a second heartbeat sent earlier would be counted before
    // the marker's echo comes back.
    ASSERT_TRUE(RoundTrip(*client));
    EXPECT_EQ(server->CountFrames(TcpNet::heartBeatId), 1U);
}

TEST_F(TcpNetTest, CloseAllTwiceClosesOnce) {
    ASSERT_TRUE(ConnectAndWait());
    client->CloseAll();
    client->CloseAll();
    EXPECT_FALSE(client->HasSocket());
    EXPECT_EQ(log->Count("network is closed!"), 1U);
    // One frame passes before the component is looked for, so its removal need not be immediate.
    Frame();
    EXPECT_EQ(netObject->GetComponent<TcpNet::Updater>(), nullptr);
    // Id 0 is the id in closeBytes, so this counts close frames: two calls to CloseAll() must send
    // just one.
    ASSERT_TRUE(StepUntil([&] { return server->CountFrames(0) == 1 && server->ClientCount() == 0; }));
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty());
}

TEST_F(TcpNetTest, OversizedFrameClosesTheConnectionWithAnError) {
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    // Only the header is sent. The announced length alone must end the connection, because a frame
    // of 4 + BufferLength bytes could never be completed in the buffer.
    Bytes header(8, 0);
    NetFrame::WriteInt32(TcpNet::BufferLength, header.data());  // 4 + length > buffer
    server->SendRaw(header);
    ASSERT_TRUE(StepUntil([&] { return disconnected > 0; }));
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
}

// A connect that cannot start is reported like one the server refuses, never thrown: the same
// behaviour as the KCP client's for a host that does not resolve.
TEST_F(TcpNetTest, AnAddressOrPortItCannotUseIsLoggedReportedAndClosed) {
    struct Case {
        std::string addr;
        int port;
    };
    // Covers a host name where an IP address is needed, a port above 65535 and a negative port.
    for (const Case& c : {Case{"game.example", 4000}, Case{"127.0.0.1", 70000}, Case{"127.0.0.1", -1}}) {
        SCOPED_TRACE(c.addr + ":" + std::to_string(c.port));
        log->Clear();
        // Built directly, because Connect() would replace the port -1 with the server's own port.
        client = std::make_unique<TcpNet>();
        int disconnected = 0;
        // The handler has to be in place before ConnectToServer, which reports the failure before
        // it returns: the count is checked without stepping a frame.
        client->OnDisconnected([&] { ++disconnected; });
        client->Addr = c.addr;
        client->Port = c.port;
        EXPECT_NO_THROW(client->ConnectToServer({}));
        EXPECT_EQ(disconnected, 1);
        EXPECT_FALSE(client->HasSocket());
        // The port is kept as it was given, so 70000 is not cut down to 16 bits.
        EXPECT_EQ(client->GetNetPort(), c.port);
        ASSERT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
        EXPECT_NE(log->Lines(engine::LogLevel::Error)[0].find("\n连接超时，服务器没有响应！线程终结\n" + c.addr + ":" +
                                                              std::to_string(c.port)),
                  std::string::npos);
    }
}

TEST_F(TcpNetTest, ASendOnALostConnectionDoesNotRaiseAndDisconnectedFiresOnce) {
    ASSERT_TRUE(ConnectAndWait());
    int disconnected = 0;
    client->OnDisconnected([&] { ++disconnected; });
    server->CloseClients();
    // Waits until the client itself knows of the loss, so that the send below meets a connection
    // already marked as gone.
    ASSERT_TRUE(StepUntil([&] { return client->GetSocketState() != TcpNet::SocketState::Connected; }));
    EXPECT_NO_THROW(client->SendDataToServer(MakeFrame(5, {})));
    ASSERT_TRUE(StepUntil([&] { return disconnected > 0; }));
    Frame();
    EXPECT_EQ(disconnected, 1);
    client->CloseAll();
    // Covers the other state: after CloseAll() there is no socket at all.
    EXPECT_NO_THROW(client->SendDataToServer(MakeFrame(5, {})));
}

TEST_F(TcpNetTest, ConnectsOverIpv6) {
    // Takes the place of the IPv4 server from SetUp(); Connect() then reads its default port from
    // this one.
    server = std::make_unique<gameserver::TcpGameServer>(Script(), "::1");
    Connect("::1");
    ASSERT_TRUE(StepUntil([&] { return connectedCalls == 1; }));
    // endPoint puts the IPv6 address in brackets, while GetNetUrl() joins address and port as they
    // are.
    EXPECT_EQ(client->endPoint, "[::1]:" + std::to_string(server->Port()));
    EXPECT_EQ(client->GetNetUrl(), "::1:" + std::to_string(server->Port()));
}

TEST_F(TcpNetTest, DestroyingAConnectedClientWhileDataFlowsIsSafe) {
    ASSERT_TRUE(ConnectAndWait());
    Bytes burst;
    for (int i = 0; i < 2000; ++i) {
        const Bytes f = MakeFrame(80, Encipher(Bytes(64, static_cast<uint8_t>(i))));
        burst.insert(burst.end(), f.begin(), f.end());
    }
    int received = 0;
    client->RegistFunc(80, [&](std::optional<Bytes>) { ++received; });
    server->SendRaw(burst);
    // Stops after the first frame that dispatches anything, so that the client is destroyed while
    // the rest of the burst may still be arriving or queued.
    ASSERT_TRUE(StepUntil([&] { return received > 0; }));
    client.reset();
    EXPECT_TRUE(StepUntil([&] { return server->ClientCount() == 0; }));
}

}  // namespace
}  // namespace keel::test

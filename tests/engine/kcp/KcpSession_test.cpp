// KcpSession against a KcpListener on loopback: real UDP sockets, real engines at both ends.
// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include "engine/kcp/KcpSession.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "engine/kcp/KcpListener.h"
#include "tests/engine/kcp/KcpTestBytes.h"
#include "tests/support/WaitFor.h"

namespace keel::test {
namespace {

using engine::KcpListener;
using engine::KcpSession;
using namespace std::chrono_literals;

// A listener that echoes every byte back and records what each conversation sent.
class EchoServer {
public:
    // The opened callback records an empty span, so a conversation is listed by Convs() even
    // before any of its bytes arrive.
    EchoServer()
        : listener_({}, {.opened = [this](KcpListener::Peer& p) { Record(p.Conv(), {}); },
                         .received =
                             [this](KcpListener::Peer& p, std::span<const uint8_t> bytes) {
                                 Record(p.Conv(), bytes);
                                 if (echo) p.Send(bytes);
                             },
                         .closed = {}}) {}

    uint16_t Port() const { return listener_.Port(); }
    KcpListener& Listener() { return listener_; }
    // Returns a copy made under the lock, so the caller can compare it while the callbacks go on
    // appending. A conversation not seen yet gives empty bytes, but the lookup also creates its
    // entry, which Convs() then lists.
    Bytes From(uint32_t conv) {
        std::lock_guard lock(mutex_);
        return got_[conv];
    }
    // For polling large transfers: reads the length without copying the bytes on each try.
    size_t SizeFrom(uint32_t conv) {
        std::lock_guard lock(mutex_);
        return got_[conv].size();
    }
    std::set<uint32_t> Convs() {
        std::lock_guard lock(mutex_);
        std::set<uint32_t> convs;
        for (const auto& [conv, bytes] : got_) convs.insert(conv);
        return convs;
    }
    std::atomic<bool> echo{true};

private:
    void Record(uint32_t conv, std::span<const uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        auto& all = got_[conv];
        all.insert(all.end(), bytes.begin(), bytes.end());
    }

    std::mutex mutex_;
    std::map<uint32_t, Bytes> got_;
    // Declared last, so it is constructed after the mutex, map and flag its callbacks use, and
    // destroyed before them.
    KcpListener listener_;
};

// Steps the session and reads it with the client's 1200-byte reads until `size` bytes are in.
Bytes ReadAll(KcpSession& session, size_t size, std::vector<int>* counts = nullptr) {
    Bytes got;
    std::array<uint8_t, 1200> cache{};
    // The result of the wait is not passed on: if time runs out, the bytes read so far are
    // returned and the caller's comparison fails.
    WaitFor([&] {
        session.Step();
        // Drains everything ready after each step; zero (nothing there) or a negative result ends
        // the inner loop and leaves the outer wait to try again.
        for (int n; (n = session.Receive(cache)) > 0;) {
            if (counts) counts->push_back(n);
            got.insert(got.end(), cache.begin(), cache.begin() + n);
        }
        return got.size() >= size;
    });
    return got;
}

TEST(KcpSession, StreamEchoesBackIntactInReadsOfAtMost1200Bytes) {
    EchoServer server;
    KcpSession session;
    session.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(session.IsConnected());
    const Bytes data = Pattern(200'000);
    // 200,000 is an exact multiple of 5,000, giving 40 sends. subspan needs the full count to be
    // available, so a size that leaves a remainder would break the last one.
    for (size_t at = 0; at < data.size(); at += 5000) session.Send(std::span(data).subspan(at, 5000));
    std::vector<int> counts;
    const Bytes got = ReadAll(session, data.size(), &counts);
    EXPECT_TRUE(got == data);
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 1200);
    EXPECT_TRUE(server.From(session.Conv()) == data);
}

TEST(KcpSession, SendLeavesAtOnceWithoutAStep) {
    EchoServer server;
    // With no echo and no Step call, the three bytes can reach the server only through what Send
    // itself does.
    server.echo = false;
    KcpSession session;
    session.Connect("localhost", server.Port());
    session.Send(Bytes{1, 2, 3});
    EXPECT_TRUE(WaitFor([&] { return server.From(session.Conv()) == Bytes{1, 2, 3}; }));
}

TEST(KcpSession, DataBeyondTheSendWindowFollowsTheAcknowledgementsWithoutAStep) {
    EchoServer server;
    server.echo = false;
    KcpSession session;
    session.Connect("127.0.0.1", server.Port());
    // 1,500 segments through a send window of 32: waiting for the 30 ms flush after each window
    // would take 1.4 s.
    const Bytes data = Pattern(1500 * 1376);
    session.Send(data);
    std::array<uint8_t, 1200> cache{};
    // Receive only takes in the acknowledgements; the timers never run.
    EXPECT_TRUE(WaitFor(
        [&] {
            // Has to be called on each try: it reads the acknowledgements that open the window for
            // the next segments. Only the size is compared while polling; the 2,064,000 bytes are
            // compared once, after the wait.
            session.Receive(cache);
            return server.SizeFrom(session.Conv()) == data.size();
        },
        2s));
    EXPECT_TRUE(server.From(session.Conv()) == data);
}

TEST(KcpSession, ReaderFallingBehindHoldsThePeerBackAndLosesNothing) {
    // Declared before the listener, whose callback refers to it, so it outlives the listener.
    const Bytes data = Pattern(2 * 1024 * 1024);
    KcpListener listener({}, {.opened = {},
                              .received = [&](KcpListener::Peer& p, std::span<const uint8_t>) { p.Send(data); },
                              .closed = {}});
    KcpSession session;
    session.Connect("127.0.0.1", listener.Port());
    session.Send(Bytes{1});  // asks for the data
    // Only the timers run: what the reader has not taken stays bounded.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until) {
        session.Step();
        std::this_thread::sleep_for(1ms);
    }
    // Shows that data did arrive during the 300 ms, without which the upper bound below would hold
    // trivially.
    EXPECT_GT(session.Buffered(), 0U);
    // 262,144 bytes plus one segment of 1,376 makes 263,520, about an eighth of the 2,097,152
    // bytes the peer was given to send.
    EXPECT_LE(session.Buffered(), 256U * 1024 + 1376);
    // Reading now has to set the held-back peer going again, and the bytes must join up with no
    // gap or repeat.
    EXPECT_TRUE(ReadAll(session, data.size()) == data);
}

TEST(KcpSession, EachSessionHasItsOwnConversationInRange) {
    EchoServer server;
    // Keeps all five sessions alive until the end, so that the peer count is taken while none of
    // them has closed.
    std::vector<std::unique_ptr<KcpSession>> sessions;
    std::set<uint32_t> convs;
    for (int i = 0; i < 5; ++i) {
        sessions.push_back(std::make_unique<KcpSession>());
        sessions.back()->Connect("127.0.0.1", server.Port());
        // The listener learns of a conversation from its datagrams, so each session must send
        // something to be counted.
        sessions.back()->Send(Bytes{static_cast<uint8_t>(i)});
        const uint32_t conv = sessions.back()->Conv();
        EXPECT_GE(conv, static_cast<uint32_t>(KcpSession::MinConv));
        EXPECT_LE(conv, static_cast<uint32_t>(KcpSession::MaxConv));
        convs.insert(conv);
    }
    EXPECT_TRUE(WaitFor([&] { return server.Convs() == convs && server.Listener().PeerCount() == 5; }));
}

// Follows one session through its states: negative before Connect, zero while connected with
// nothing to read, negative again after Close. Callers can thus tell "nothing yet" from "no
// connection", while Send reports the latter by throwing.
TEST(KcpSession, ReceiveGivesZeroWhenIdleAndNegativeWhenNotConnected) {
    EchoServer server;
    KcpSession session;
    std::array<uint8_t, 1200> cache{};
    EXPECT_LT(session.Receive(cache), 0);
    session.Connect("127.0.0.1", server.Port());
    EXPECT_EQ(session.Receive(cache), 0);
    session.Close();
    EXPECT_FALSE(session.IsConnected());
    EXPECT_LT(session.Receive(cache), 0);
    EXPECT_THROW(session.Send(Bytes{1}), std::system_error);
}

TEST(KcpSession, SocketFailureReadsAsNegativeOnceThenPollingGoesOn) {
    uint16_t closedPort;
    {
        // Yields a port that was just in use and is closed again when the scope ends.
        EchoServer gone;
        closedPort = gone.Port();
    }
    KcpSession session;
    session.Connect("127.0.0.1", closedPort);
    session.Send(Bytes{1});  // answered by "port unreachable"
    std::array<uint8_t, 1200> cache{};
    EXPECT_TRUE(WaitFor([&] { return session.Receive(cache) < 0; }));
    // The failed read has used up the pending socket error. Step is never called here, so the
    // timers do not resend the byte and provoke another one.
    EXPECT_EQ(session.Receive(cache), 0);
    EXPECT_TRUE(session.IsConnected());
}

TEST(KcpSession, NameThatDoesNotResolveThrows) {
    KcpSession session;
    // The .invalid top-level domain is reserved and never resolves, so the outcome does not depend
    // on the network the test runs in.
    EXPECT_THROW(session.Connect("no-such-host.invalid", 4444), std::system_error);
    EXPECT_FALSE(session.IsConnected());
}

TEST(KcpListener, ASecondConversationFromAKnownAddressIsServedBesideTheFirst) {
    EchoServer server;
    // An echo would put push segments into the replies, and the check below that each header is an
    // acknowledgement would fail.
    server.echo = false;
    asio::io_context context;
    // One raw socket with hand-made segments lets two conversation ids share a source address and
    // port, which two KcpSession objects with their own sockets would not do.
    asio::ip::udp::socket raw(context);
    raw.open(asio::ip::udp::v4());
    raw.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
    auto push = [](uint32_t conv, std::string_view text) {
        engine::kcp::Header h;
        h.conv = conv;
        h.cmd = engine::kcp::CmdPush;
        h.wnd = 128;
        return Segment(h, text);
    };
    raw.send(asio::buffer(push(1234, "mine")));
    raw.send(asio::buffer(push(999, "other")));
    ASSERT_TRUE(WaitFor([&] {
        return server.From(1234) == Bytes{'m', 'i', 'n', 'e'} && server.From(999) == Bytes{'o', 't', 'h', 'e', 'r'};
    }));
    // Each conversation acknowledges its own sn 0, to the one address both came from.
    std::set<uint32_t> acked;
    for (int i = 0; i < 2; ++i) {
        // Collecting the ids in a set makes the order in which the two replies arrive irrelevant.
        // The receive blocks, so it relies on one reply datagram coming for each conversation.
        std::array<uint8_t, 100> reply{};
        const size_t n = raw.receive(asio::buffer(reply));
        for (const auto& h : Headers(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n)))) {
            EXPECT_EQ(h.cmd, engine::kcp::CmdAck);
            acked.insert(h.conv);
        }
    }
    EXPECT_EQ(acked, (std::set<uint32_t>{1234, 999}));
    EXPECT_EQ(server.Listener().PeerCount(), 2U);
}

TEST(KcpListener, ClosedConversationStaysClosed) {
    // Declared before the listener because its callbacks count into them by reference.
    std::atomic<int> opened{0}, closed{0};
    KcpListener listener({}, {.opened = [&](KcpListener::Peer&) { ++opened; },
                              .received = [](KcpListener::Peer& p, std::span<const uint8_t>) { p.Close(); },
                              .closed = [&](KcpListener::Peer&) { ++closed; }});
    KcpSession session;
    session.Connect("127.0.0.1", listener.Port());
    session.Send(Bytes{1});
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }));
    // Carries the same conversation id from the same port as the one just closed, so a listener
    // that had forgotten the close would open it afresh.
    session.Send(Bytes{2});
    // A second session from another port, sent after: once the listener has opened and closed
    // it, it has read the datagram before it, which must have opened nothing.
    KcpSession marker;
    marker.Connect("127.0.0.1", listener.Port());
    marker.Send(Bytes{3});
    ASSERT_TRUE(WaitFor([&] { return closed == 2; }));
    // One for the session and one for the marker; a third would mean the late datagram had
    // reopened the closed conversation.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(listener.PeerCount(), 0U);
}

}  // namespace
}  // namespace keel::test

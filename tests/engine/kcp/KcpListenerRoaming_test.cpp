// KCP conversations that outlive their addresses: a listener behind a relay that rebinds, two
// clients behind one relay, a restarted client, idle and surplus conversations, forged moves, and
// a client session whose socket breaks. Real UDP sockets on loopback, real engines at both ends.
// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/kcp/KcpListener.h"
#include "engine/kcp/KcpSession.h"
#include "tests/engine/kcp/KcpRelay.h"
#include "tests/engine/kcp/KcpTestBytes.h"
#include "tests/support/WaitFor.h"

namespace keel::test {
namespace {

using engine::KcpListener;
using engine::KcpSession;
using namespace std::chrono_literals;
using Ending = KcpListener::Ending;

// An echo listener that records, per conversation id, how often it opened, where it was last
// answered and how it ended.
class Echo {
public:
    explicit Echo(KcpListener::Limits limits = {})
        : listener_({},
                    {.opened =
                         [this](KcpListener::Peer& p) {
                             std::lock_guard lock(mutex_);
                             ++opened_[p.Conv()];
                         },
                     .received =
                         [this](KcpListener::Peer& p, std::span<const uint8_t> bytes) {
                             {
                                 std::lock_guard lock(mutex_);
                                 at_[p.Conv()] = p.EndPoint();
                             }
                             p.Send(bytes);
                         },
                     .closed =
                         [this](KcpListener::Peer& p) {
                             std::lock_guard lock(mutex_);
                             ended_[p.Conv()] = p.Ended();
                         }},
                    "127.0.0.1", 0, limits) {}

    uint16_t Port() const { return listener_.Port(); }
    KcpListener& Listener() { return listener_; }
    int Opened(uint32_t conv) {
        std::lock_guard lock(mutex_);
        return opened_[conv];
    }
    std::string At(uint32_t conv) {
        std::lock_guard lock(mutex_);
        return at_[conv];
    }
    std::optional<Ending> Ended(uint32_t conv) {
        std::lock_guard lock(mutex_);
        const auto it = ended_.find(conv);
        return it == ended_.end() ? std::nullopt : std::optional(it->second);
    }

private:
    std::mutex mutex_;
    std::map<uint32_t, int> opened_;
    std::map<uint32_t, std::string> at_;
    std::map<uint32_t, Ending> ended_;
    KcpListener listener_;
};

// A client session with what has come back so far.
struct Client {
    KcpSession session;
    Bytes got;

    explicit Client(uint16_t port) { session.Connect("127.0.0.1", port); }
    void Pump() {
        std::array<uint8_t, 1200> cache{};
        session.Step();
        for (int n; (n = session.Receive(cache)) > 0;) got.insert(got.end(), cache.begin(), cache.begin() + n);
    }
};

// Steps every client until each has `size` bytes back.
bool EchoedBack(std::initializer_list<Client*> clients, size_t size) {
    return WaitFor([&] {
        bool all = true;
        for (Client* c : clients) {
            c->Pump();
            all = all && c->got.size() >= size;
        }
        return all;
    });
}

std::string Loopback(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

TEST(KcpListenerRoaming, ConversationFollowsItsClientWhenTheRelayRebindsMidStream) {
    Echo server;
    KcpRelay relay(server.Port());
    Client client(relay.Port());
    const Bytes data = Pattern(300'000);
    const uint32_t conv = client.session.Conv();
    client.session.Send(std::span(data).first(100'000));
    ASSERT_TRUE(EchoedBack({&client}, 50'000));
    EXPECT_EQ(server.At(conv), Loopback(relay.UpstreamPort()));

    const uint16_t before = relay.UpstreamPort();
    relay.Rebind();
    ASSERT_NE(relay.UpstreamPort(), before);
    client.session.Send(std::span(data).subspan(100'000));
    ASSERT_TRUE(EchoedBack({&client}, data.size()));
    EXPECT_TRUE(client.got == data);
    EXPECT_EQ(server.Opened(conv), 1) << "the same conversation, moved";
    EXPECT_EQ(server.At(conv), Loopback(relay.UpstreamPort()));
    EXPECT_EQ(server.Listener().PeerCount(), 1U);
    EXPECT_FALSE(client.session.Engine()->IsDeadLink());
}

TEST(KcpListenerRoaming, TwoClientsBehindOneRelayAreServedSideBySide) {
    Echo server(KcpListener::Limits{.idleTimeout = 60s, .retiredTimeout = 300ms, .maxSessions = 16});
    KcpRelay relay(server.Port());
    Client first(relay.Port()), second(relay.Port());
    const Bytes a = Pattern(200'000, 1), b = Pattern(200'000, 2);
    // Both keep sending for longer than the retirement each one's arrival gives the other.
    const auto until = std::chrono::steady_clock::now() + 800ms;
    for (size_t at = 0; at < a.size(); at += 10'000) {
        first.session.Send(std::span(a).subspan(at, 10'000));
        second.session.Send(std::span(b).subspan(at, 10'000));
        const auto slot = std::chrono::steady_clock::now() + 40ms;
        while (std::chrono::steady_clock::now() < slot) {
            first.Pump();
            second.Pump();
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now(), until);
    ASSERT_TRUE(EchoedBack({&first, &second}, a.size()));
    EXPECT_TRUE(first.got == a);
    EXPECT_TRUE(second.got == b);
    EXPECT_EQ(server.At(first.session.Conv()), server.At(second.session.Conv())) << "one source address";
    EXPECT_EQ(server.Listener().PeerCount(), 2U);
    EXPECT_EQ(server.Ended(first.session.Conv()), std::nullopt);
    EXPECT_EQ(server.Ended(second.session.Conv()), std::nullopt);
}

TEST(KcpListenerRoaming, ARestartedClientIsServedAndItsOldConversationRetired) {
    Echo server(KcpListener::Limits{.idleTimeout = 60s, .retiredTimeout = 200ms, .maxSessions = 16});
    KcpRelay relay(server.Port());
    uint32_t oldConv;
    {
        Client killed(relay.Port());  // goes away without a word, as a killed process does
        oldConv = killed.session.Conv();
        killed.session.Send(Pattern(1000));
        ASSERT_TRUE(EchoedBack({&killed}, 1000));
        killed.session.Send(Pattern(5000));  // left unacknowledged at the server's end
    }
    Client restarted(relay.Port());
    ASSERT_NE(restarted.session.Conv(), oldConv);
    const Bytes data = Pattern(100'000, 3);
    restarted.session.Send(data);
    ASSERT_TRUE(EchoedBack({&restarted}, data.size()));
    EXPECT_TRUE(restarted.got == data);
    // The closed handler runs on the listener's thread before the conversation leaves the count.
    EXPECT_TRUE(WaitFor([&] { return server.Ended(oldConv) == Ending::Retired; }, 5s));
    EXPECT_TRUE(WaitFor([&] { return server.Listener().PeerCount() == 1U; }, 5s));
    EXPECT_EQ(server.Ended(restarted.session.Conv()), std::nullopt);
}

// Raw datagrams to a listener, for what no well-behaved session sends.
struct Raw {
    asio::io_context context;
    asio::ip::udp::socket socket{context};

    explicit Raw(uint16_t port) {
        socket.open(asio::ip::udp::v4());
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
        socket.non_blocking(true);
    }
    void Push(uint32_t conv, uint32_t sn, std::string_view text = "x", uint32_t una = 0) {
        engine::kcp::Header h;
        h.conv = conv;
        h.cmd = engine::kcp::CmdPush;
        h.wnd = 128;
        h.sn = sn;
        h.una = una;
        socket.send(asio::buffer(Segment(h, text)));
    }
    // The conversation ids of the acknowledgements that arrive within `wait`.
    std::vector<uint32_t> Acks(std::chrono::milliseconds wait) {
        std::vector<uint32_t> convs;
        const auto end = std::chrono::steady_clock::now() + wait;
        std::array<uint8_t, 2000> reply{};
        while (std::chrono::steady_clock::now() < end) {
            asio::error_code ec;
            const size_t n = socket.receive(asio::buffer(reply), 0, ec);
            if (ec) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            for (const auto& h : Headers(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(n))))
                if (h.cmd == engine::kcp::CmdAck) convs.push_back(h.conv);
        }
        return convs;
    }
};

TEST(KcpListenerRoaming, ImplausibleSegmentsFromANewAddressDoNotMoveTheConversation) {
    Echo server;
    Raw owner(server.Port()), other(server.Port());
    owner.Push(77, 0);
    ASSERT_EQ(owner.Acks(200ms), std::vector<uint32_t>{77});
    const std::string home = Loopback(owner.socket.local_endpoint().port());
    struct Case {
        const char* what;
        uint32_t sn, una;
    };
    const Case forged[] = {{"sn beyond the receive window", 1 + 128, 0},
                           {"sn far behind", 0xFFFFFF00, 0},
                           {"una beyond what was sent", 1, 5}};
    for (const Case& c : forged) {
        other.Push(77, c.sn, "x", c.una);
        EXPECT_TRUE(other.Acks(100ms).empty()) << c.what;
    }
    owner.Push(77, 1);
    EXPECT_EQ(owner.Acks(200ms), std::vector<uint32_t>{77}) << "still answered at its own address";
    EXPECT_EQ(server.At(77), home);
    // A segment that fits the conversation moves it: what an attacker on the path can do.
    other.Push(77, 2);
    EXPECT_EQ(other.Acks(200ms), std::vector<uint32_t>{77});
    EXPECT_EQ(server.At(77), Loopback(other.socket.local_endpoint().port()));
    EXPECT_EQ(server.Opened(77), 1);
}

TEST(KcpListenerRoaming, AConversationThatHearsNothingEndsAsIdle) {
    // The margins are wide (0.6 s either way) so that a slow or loaded machine keeps the order.
    Echo server(KcpListener::Limits{.idleTimeout = 1500ms, .retiredTimeout = 10s, .maxSessions = 16});
    Raw raw(server.Port());
    raw.Push(5, 0);
    ASSERT_TRUE(WaitFor([&] { return server.Listener().PeerCount() == 1; }));
    // Heard from again within the timeout, it outlives its first timeout.
    std::this_thread::sleep_for(900ms);
    raw.Push(5, 1);
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(server.Ended(5), std::nullopt);
    EXPECT_TRUE(WaitFor([&] { return server.Ended(5) == Ending::Idle; }, 5s));
    // The ending is reported before the conversation leaves the table.
    EXPECT_TRUE(WaitFor([&] { return server.Listener().PeerCount() == 0; }, 5s));
    (void)raw.Acks(50ms);  // the acknowledgements of the open conversation
    raw.Push(5, 2);        // an ended conversation does not come back
    EXPECT_TRUE(raw.Acks(100ms).empty());
    EXPECT_EQ(server.Opened(5), 1);
}

TEST(KcpListenerRoaming, NewConversationsBeyondTheCapAreRefusedUntilOneEnds) {
    Echo server(KcpListener::Limits{.idleTimeout = 300ms, .retiredTimeout = 10s, .maxSessions = 2});
    Raw one(server.Port()), two(server.Port()), three(server.Port());
    one.Push(1, 0);
    two.Push(2, 0);
    ASSERT_TRUE(WaitFor([&] { return server.Listener().PeerCount() == 2; }));
    three.Push(3, 0);
    EXPECT_TRUE(three.Acks(100ms).empty());
    EXPECT_EQ(server.Listener().Refused(), 1U);
    EXPECT_EQ(server.Opened(3), 0);
    // Once the first two have timed out, there is room again.
    ASSERT_TRUE(WaitFor([&] { return server.Listener().PeerCount() == 0; }, 5s));
    three.Push(3, 0);
    EXPECT_EQ(three.Acks(200ms), std::vector<uint32_t>{3});
}

TEST(KcpSessionReopen, ABrokenSocketIsReopenedAndTheConversationGoesOn) {
    Echo server;
    Client client(server.Port());
    const Bytes data = Pattern(60'000);
    client.session.Send(std::span(data).first(20'000));
    ASSERT_TRUE(EchoedBack({&client}, 20'000));
    const uint16_t before = client.session.LocalPort();
    // A socket that can no longer send, as one whose local address went away.
    ASSERT_EQ(::shutdown(client.session.NativeHandle(), SHUT_WR), 0);
    client.session.Send(std::span(data).subspan(20'000));
    EXPECT_EQ(client.session.Reopens(), 1U);
    EXPECT_NE(client.session.LocalPort(), before);
    ASSERT_TRUE(EchoedBack({&client}, data.size()));
    EXPECT_TRUE(client.got == data);
    EXPECT_EQ(server.Opened(client.session.Conv()), 1);
    EXPECT_EQ(server.At(client.session.Conv()), Loopback(client.session.LocalPort()));
}

}  // namespace
}  // namespace keel::test

// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include "engine/kcp/KcpListener.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/kcp/KcpStream.h"

namespace keel::engine {
namespace {

constexpr auto Tick = std::chrono::milliseconds(10);
constexpr size_t MaxDatagram = 65536;

std::string EndPointText(const asio::ip::udp::endpoint& ep) {
    const auto address = ep.address().to_string();
    return (ep.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(ep.port());
}

uint32_t Ms(std::chrono::milliseconds d) { return static_cast<uint32_t>(std::max<int64_t>(d.count(), 0)); }

// Whether every segment of the datagram could belong to the engine's conversation as it stands:
// the same id, a length inside the datagram, una within what was sent, and a pushed sn within a
// receive window of the next expected one (duplicates of recent segments included).
bool Plausible(const KcpEngine& engine, std::span<const uint8_t> datagram) {
    const auto window = static_cast<int32_t>(engine.ReceiveWindow());
    size_t at = 0;
    while (datagram.size() - at >= kcp::Overhead) {
        const kcp::Header h = kcp::Decode(datagram.data() + at);
        if (h.conv != engine.Conv() || h.len > datagram.size() - at - kcp::Overhead) return false;
        if (kcp::Diff(h.una, engine.SndUna()) < 0 || kcp::Diff(engine.SndNxt(), h.una) < 0) return false;
        if (h.cmd == kcp::CmdPush &&
            (kcp::Diff(h.sn, engine.RcvNxt()) >= window || kcp::Diff(engine.RcvNxt(), h.sn) > window))
            return false;
        at += kcp::Overhead + h.len;
    }
    return at > 0;
}

}  // namespace

struct KcpListener::State {
    // A conversation with what the listener keeps beside its peer: where it is answered, when it
    // was last heard from, and when it ends if it was retired.
    struct Conversation {
        std::unique_ptr<Peer> peer;
        asio::ip::udp::endpoint at;
        uint32_t heardAt = 0;
        std::optional<uint32_t> retiredUntil;
    };

    asio::io_context context;
    asio::ip::udp::socket socket{context};
    asio::steady_timer ticker{context};
    std::thread thread;
    KcpListener* owner = nullptr;  // set before the thread starts
    KcpSettings settings;
    Handlers handlers;
    Limits limits;

    // The listener thread's own; peerCount and refused are read by other threads.
    std::map<uint32_t, std::unique_ptr<Conversation>> conversations;  // by conversation id
    // Ended conversation ids, ignored for an idle timeout after they ended (oldest first).
    std::unordered_set<uint32_t> ended;
    std::deque<std::pair<uint32_t, uint32_t>> endedOrder;  // (forgotten at, id)
    std::vector<uint8_t> datagram = std::vector<uint8_t>(MaxDatagram);
    asio::ip::udp::endpoint from;
    std::vector<uint8_t> scratch;
    uint64_t nextId = 1;
    std::atomic<size_t> peerCount{0};
    std::atomic<uint64_t> refused{0};

    void Receive();
    void OnDatagram(size_t size);
    std::unique_ptr<Conversation> Make(uint32_t conv);
    void Heard(Conversation& c, uint32_t now, bool newAddress);
    void Answer(Conversation& c, uint32_t unaBefore);
    void Deliver(Peer& peer);
    void End(std::map<uint32_t, std::unique_ptr<Conversation>>::iterator it, Ending why, uint32_t now);
    void Sweep();
    void StartTicking();
};

void KcpListener::State::Receive() {
    socket.async_receive_from(asio::buffer(datagram), from, [this](const asio::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) OnDatagram(n);  // other errors (an ICMP report for an earlier send) are not fatal
        Receive();
    });
}

void KcpListener::State::OnDatagram(size_t size) {
    if (size < kcp::Overhead) return;
    const std::span<const uint8_t> bytes(datagram.data(), size);
    const uint32_t conv = kcp::Read32(datagram.data());
    const uint32_t now = KcpNowMs();
    if (const auto it = conversations.find(conv); it != conversations.end()) {
        Conversation& c = *it->second;
        KcpEngine& engine = *c.peer->engine_;
        if (c.peer->closing_) return;
        const bool moved = c.at != from;
        if (moved && !Plausible(engine, bytes)) return;
        engine.Update(now);
        const uint32_t unaBefore = engine.SndUna();
        if (engine.Input(bytes) < 0) return;
        if (moved) {
            c.at = from;
            c.peer->endPointText_ = EndPointText(from);
        }
        Heard(c, now, moved);
        Answer(c, unaBefore);
    } else {
        if (ended.contains(conv)) return;
        if (conversations.size() >= limits.maxSessions) {
            ++refused;
            return;
        }
        auto made = Make(conv);
        if (made->peer->engine_->Input(bytes) < 0) return;  // not a KCP datagram after all
        Conversation& c = *made;
        conversations.emplace(conv, std::move(made));
        peerCount = conversations.size();
        Heard(c, now, true);
        if (handlers.opened) handlers.opened(*c.peer);
        Answer(c, 0);
    }
    Sweep();
}

std::unique_ptr<KcpListener::State::Conversation> KcpListener::State::Make(uint32_t conv) {
    auto c = std::make_unique<Conversation>();
    c->at = from;
    c->peer = std::make_unique<Peer>();
    Peer& peer = *c->peer;
    peer.id_ = nextId++;
    peer.listener_ = owner;
    peer.endPointText_ = EndPointText(from);
    peer.engine_ = std::make_unique<KcpEngine>(conv, [this, to = c.get()](std::span<const uint8_t> d) {
        asio::error_code ignored;  // a refused datagram is lost like any other; the engine resends it
        socket.send_to(asio::buffer(d.data(), d.size()), to->at, 0, ignored);
    });
    settings.Apply(*peer.engine_);
    peer.engine_->Update(KcpNowMs());
    return c;
}

void KcpListener::State::Heard(Conversation& c, uint32_t now, bool newAddress) {
    c.heardAt = now;
    c.retiredUntil.reset();
    if (!newAddress) return;
    // A conversation is new at this address: whoever else was answered there may have gone (a
    // restarted client, a reused mapping). Each keeps its conversation only by being heard again.
    for (auto& [conv, other] : conversations)
        if (other.get() != &c && other->at == c.at && !other->retiredUntil)
            other->retiredUntil = now + Ms(limits.retiredTimeout);
}

void KcpListener::State::Answer(Conversation& c, uint32_t unaBefore) {
    KcpEngine& engine = *c.peer->engine_;
    if (engine.SndUna() != unaBefore && engine.WaitSnd() > engine.InFlight())
        engine.Flush();  // the window slid and data is waiting: send it now, acknowledgements with it
    else if (engine.PendingAcks() > 0)
        engine.FlushAcks();
    Deliver(*c.peer);
}

void KcpListener::State::Deliver(Peer& peer) {
    DrainMessages(*peer.engine_, scratch, [&](std::span<const uint8_t> bytes) {
        if (handlers.received && !peer.closing_) handlers.received(peer, bytes);
    });
}

void KcpListener::State::End(std::map<uint32_t, std::unique_ptr<Conversation>>::iterator it, Ending why, uint32_t now) {
    Peer& peer = *it->second->peer;
    peer.ending_ = why;
    if (handlers.closed) handlers.closed(peer);
    ended.insert(it->first);
    endedOrder.emplace_back(now + Ms(limits.idleTimeout), it->first);
    conversations.erase(it);
}

void KcpListener::State::Sweep() {
    const uint32_t now = KcpNowMs();
    for (auto it = conversations.begin(); it != conversations.end();) {
        const Conversation& c = *it->second;
        std::optional<Ending> why;
        if (c.peer->closing_)
            why = Ending::Closed;
        else if (c.peer->engine_->IsDeadLink())
            why = Ending::DeadLink;
        else if (c.retiredUntil && kcp::Diff(now, *c.retiredUntil) >= 0)
            why = Ending::Retired;
        else if (kcp::Diff(now, c.heardAt) >= static_cast<int32_t>(Ms(limits.idleTimeout)))
            why = Ending::Idle;
        if (why)
            End(it++, *why, now);
        else
            ++it;
    }
    // An ended id is remembered for an idle timeout, and for at most a few times the open
    // conversations, so a flood of short conversations cannot grow it without bound.
    while (!endedOrder.empty() &&
           (kcp::Diff(now, endedOrder.front().first) >= 0 || endedOrder.size() > 4 * limits.maxSessions + 64)) {
        ended.erase(endedOrder.front().second);
        endedOrder.pop_front();
    }
    peerCount = conversations.size();
}

void KcpListener::State::StartTicking() {
    ticker.expires_after(Tick);
    ticker.async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        const uint32_t now = KcpNowMs();
        for (auto& [conv, c] : conversations) c->peer->engine_->Update(now);
        Sweep();
        StartTicking();
    });
}

void KcpListener::Peer::Send(std::span<const uint8_t> bytes) {
    WriteStream(*engine_, bytes);
    engine_->Update(KcpNowMs());
    engine_->Flush();
}

KcpListener::KcpListener(KcpSettings settings, Handlers handlers, const std::string& address, uint16_t port,
                         Limits limits)
    : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->settings = settings;
    state_->handlers = std::move(handlers);
    state_->limits = limits;
    const asio::ip::udp::endpoint ep(asio::ip::make_address(address), port);
    state_->socket.open(ep.protocol());
    state_->socket.bind(ep);
    port_ = state_->socket.local_endpoint().port();
    state_->Receive();
    state_->StartTicking();
    state_->thread = std::thread([s = state_.get()] { s->context.run(); });
}

KcpListener::~KcpListener() {
    asio::post(state_->context, [s = state_.get()] {
        asio::error_code ignored;
        s->socket.close(ignored);
        s->ticker.cancel();
        s->conversations.clear();
        s->context.stop();
    });
    state_->thread.join();
}

void KcpListener::Post(std::function<void()> task, std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        asio::post(state_->context, [s = state_.get(), task = std::move(task)] {
            task();
            s->Sweep();
        });
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(state_->context, delay);
    timer->async_wait([s = state_.get(), timer, task = std::move(task)](const asio::error_code& ec) {
        if (ec) return;
        task();
        s->Sweep();
    });
}

void KcpListener::ForEachPeer(std::function<void(Peer&)> visit) {
    Post([s = state_.get(), visit = std::move(visit)] {
        for (auto& [conv, c] : s->conversations) visit(*c->peer);
    });
}

KcpListener::Peer* KcpListener::Find(uint64_t id) {
    for (auto& [conv, c] : state_->conversations)
        if (c->peer->Id() == id && !c->peer->closing_) return c->peer.get();
    return nullptr;
}

size_t KcpListener::PeerCount() const { return state_->peerCount.load(); }

uint64_t KcpListener::Refused() const { return state_->refused.load(); }

}  // namespace keel::engine

// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include "engine/kcp/KcpListener.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <set>
#include <thread>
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

}  // namespace

struct KcpListener::State {
    asio::io_context context;
    asio::ip::udp::socket socket{context};
    asio::steady_timer ticker{context};
    std::thread thread;
    KcpListener* owner = nullptr;  // set before the thread starts
    KcpSettings settings;
    Handlers handlers;

    // The listener thread's own; peerCount is read by other threads.
    std::map<asio::ip::udp::endpoint, std::unique_ptr<Peer>> peers;
    std::set<std::pair<asio::ip::udp::endpoint, uint32_t>> ended;  // closed conversations
    std::vector<uint8_t> datagram = std::vector<uint8_t>(MaxDatagram);
    asio::ip::udp::endpoint from;
    std::vector<uint8_t> scratch;
    uint64_t nextId = 1;
    std::atomic<size_t> peerCount{0};

    void Receive();
    void OnDatagram(size_t size);
    Peer* Open(uint32_t conv);
    void Deliver(Peer& peer);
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
    Peer* peer = nullptr;
    if (const auto it = peers.find(from); it != peers.end()) {
        peer = it->second.get();
    } else {
        if (size < kcp::Overhead) return;
        const uint32_t conv = kcp::Read32(datagram.data());
        if (ended.contains({from, conv})) return;
        peer = Open(conv);
    }
    KcpEngine& engine = *peer->engine_;
    engine.Update(KcpNowMs());
    const uint32_t unaBefore = engine.SndUna();
    engine.Input(std::span(datagram.data(), size));
    if (engine.SndUna() != unaBefore && engine.WaitSnd() > engine.InFlight())
        engine.Flush();  // the window slid and data is waiting: send it now, acknowledgements with it
    else if (engine.PendingAcks() > 0)
        engine.FlushAcks();
    Deliver(*peer);
    Sweep();
}

KcpListener::Peer* KcpListener::State::Open(uint32_t conv) {
    auto peer = std::make_unique<Peer>();
    peer->id_ = nextId++;
    peer->listener_ = owner;
    peer->endPointText_ = EndPointText(from);
    peer->engine_ = std::make_unique<KcpEngine>(conv, [this, to = from](std::span<const uint8_t> d) {
        asio::error_code ignored;  // a refused datagram is lost like any other; the engine resends it
        socket.send_to(asio::buffer(d.data(), d.size()), to, 0, ignored);
    });
    settings.Apply(*peer->engine_);
    peer->engine_->Update(KcpNowMs());
    Peer* raw = peer.get();
    peers.emplace(from, std::move(peer));
    peerCount = peers.size();
    if (handlers.opened) handlers.opened(*raw);
    return raw;
}

void KcpListener::State::Deliver(Peer& peer) {
    DrainMessages(*peer.engine_, scratch, [&](std::span<const uint8_t> bytes) {
        if (handlers.received && !peer.closing_) handlers.received(peer, bytes);
    });
}

void KcpListener::State::Sweep() {
    for (auto it = peers.begin(); it != peers.end();) {
        Peer& peer = *it->second;
        if (!peer.closing_ && !peer.engine_->IsDeadLink()) {
            ++it;
            continue;
        }
        if (handlers.closed) handlers.closed(peer);
        ended.insert({it->first, peer.Conv()});
        it = peers.erase(it);
    }
    peerCount = peers.size();
}

void KcpListener::State::StartTicking() {
    ticker.expires_after(Tick);
    ticker.async_wait([this](const asio::error_code& ec) {
        if (ec) return;
        const uint32_t now = KcpNowMs();
        for (auto& [endpoint, peer] : peers) peer->engine_->Update(now);
        Sweep();
        StartTicking();
    });
}

void KcpListener::Peer::Send(std::span<const uint8_t> bytes) {
    WriteStream(*engine_, bytes);
    engine_->Update(KcpNowMs());
    engine_->Flush();
}

KcpListener::KcpListener(KcpSettings settings, Handlers handlers, const std::string& address, uint16_t port)
    : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->settings = settings;
    state_->handlers = std::move(handlers);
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
        s->peers.clear();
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
        for (auto& [endpoint, peer] : s->peers) visit(*peer);
    });
}

KcpListener::Peer* KcpListener::Find(uint64_t id) {
    for (auto& [endpoint, peer] : state_->peers)
        if (peer->Id() == id && !peer->closing_) return peer.get();
    return nullptr;
}

size_t KcpListener::PeerCount() const { return state_->peerCount.load(); }

}  // namespace keel::engine

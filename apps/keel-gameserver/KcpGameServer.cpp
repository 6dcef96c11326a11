#include "apps/keel-gameserver/KcpGameServer.h"

#include <chrono>
#include <deque>
#include <map>

#include "engine/kcp/KcpListener.h"

namespace keel::gameserver {
namespace {

constexpr auto PieceGap = std::chrono::milliseconds(15);

using engine::KcpListener;

}  // namespace

struct KcpGameServer::State {
    struct Piece {
        Bytes bytes;
        bool pauseBefore;
    };
    // One conversation's script state and write queue (listener thread only).
    struct Client {
        explicit Client(GameServerScript script) : session(std::move(script)) {}
        GameServerSession session;
        std::deque<Piece> queue;
        bool writing = false;
        bool closeAfterWrites = false;
    };

    explicit State(std::shared_ptr<GameServerLedger> l) : ledger(std::move(l)) {}

    std::shared_ptr<GameServerLedger> ledger;
    std::unique_ptr<KcpListener> server;  // the callers' (the listener thread reaches it through its peers)
    bool rawEcho = false;
    std::map<uint64_t, Client> clients;  // by peer id; listener thread only

    void Opened(KcpListener::Peer& peer) { clients.emplace(peer.Id(), Client(ledger->Accept())); }

    void Received(KcpListener::Peer& peer, std::span<const uint8_t> bytes) {
        if (rawEcho) return peer.Send(bytes);
        auto it = clients.find(peer.Id());
        if (it == clients.end()) return;
        Client& client = it->second;
        auto out = ledger->Receive(client.session, bytes);
        for (auto& w : out.writes) Queue(peer.Listener(), peer.Id(), std::move(w.pieces));
        if (out.close) {
            client.closeAfterWrites = true;
            if (!client.writing) peer.Close();
        }
    }

    void Queue(KcpListener& listener, uint64_t id, std::vector<Bytes> pieces) {
        auto it = clients.find(id);
        if (it == clients.end()) return;
        for (size_t i = 0; i < pieces.size(); ++i) it->second.queue.push_back({std::move(pieces[i]), i > 0});
        if (!it->second.writing) WriteNext(listener, id);
    }

    void WriteNext(KcpListener& listener, uint64_t id) {
        auto it = clients.find(id);
        KcpListener::Peer* peer = listener.Find(id);
        if (it == clients.end() || !peer) return;
        Client& client = it->second;
        while (!client.queue.empty()) {
            if (client.queue.front().pauseBefore) {
                client.queue.front().pauseBefore = false;
                client.writing = true;
                listener.Post([this, &listener, id] { WriteNext(listener, id); }, PieceGap);
                return;
            }
            peer->Send(client.queue.front().bytes);
            client.queue.pop_front();
        }
        client.writing = false;
        if (client.closeAfterWrites) peer->Close();
    }
};

KcpGameServer::KcpGameServer(GameServerScript script, const std::string& address, uint16_t port,
                             engine::KcpSettings settings, bool rawEcho)
    : GameServerBase(std::move(script)), state_(std::make_shared<State>(ledger_)) {
    state_->rawEcho = rawEcho;
    State* s = state_.get();
    state_->server = std::make_unique<KcpListener>(
        settings,
        KcpListener::Handlers{.opened = [s](KcpListener::Peer& p) { s->Opened(p); },
                              .received = [s](KcpListener::Peer& p, std::span<const uint8_t> b) { s->Received(p, b); },
                              .closed = [s](KcpListener::Peer& p) { s->clients.erase(p.Id()); }},
        address, port);
}

KcpGameServer::~KcpGameServer() { state_->server.reset(); }

uint16_t KcpGameServer::Port() const { return state_->server->Port(); }

void KcpGameServer::SendPieces(std::vector<Bytes> pieces) {
    KcpListener& listener = *state_->server;
    listener.Post([s = state_.get(), &listener, pieces = std::move(pieces)] {
        for (auto& [id, client] : s->clients) s->Queue(listener, id, pieces);
    });
}

void KcpGameServer::CloseClients() {
    state_->server->ForEachPeer([](KcpListener::Peer& p) { p.Close(); });
}

size_t KcpGameServer::ClientCount() const { return state_->server->PeerCount(); }

}  // namespace keel::gameserver

// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include "apps/keel-gameserver/TcpGameServer.h"

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace keel::gameserver {
namespace {

constexpr auto PieceGap = std::chrono::milliseconds(15);

}  // namespace

class Connection;

struct TcpGameServer::State {
    explicit State(std::shared_ptr<GameServerLedger> l) : ledger(std::move(l)) {}

    std::shared_ptr<GameServerLedger> ledger;
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor{context};
    std::thread thread;

    mutable std::mutex mutex;                            // guards connectionCount (the I/O thread and callers share it)
    std::list<std::shared_ptr<Connection>> connections;  // I/O thread only
    size_t connectionCount = 0;
    std::atomic<size_t> unsent{0};
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, TcpGameServer::State& server, GameServerScript script)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server), session_(std::move(script)) {}

    void Start() { Read(); }

    void Send(std::vector<Bytes> pieces) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            Count(pieces[i].size());
            queue_.push_back({std::move(pieces[i]), i > 0});
        }
        if (!writing_) WriteNext();
    }

    void Close() {
        Uncount(unsent_);
        asio::error_code ignored;
        socket_.shutdown(asio::socket_base::shutdown_both, ignored);
        socket_.close(ignored);
        timer_.cancel();
    }

private:
    struct Piece {
        Bytes bytes;
        bool pauseBefore;
    };

    void Count(size_t bytes) {
        unsent_ += bytes;
        server_.unsent += bytes;
    }
    void Uncount(size_t bytes) {
        bytes = std::min(bytes, unsent_);
        unsent_ -= bytes;
        server_.unsent -= bytes;
    }

    void Read() {
        socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](asio::error_code ec, size_t n) {
            if (ec) return self->Drop();
            self->OnBytes(n);
        });
    }

    void OnBytes(size_t n) {
        auto out = server_.ledger->Receive(session_, std::span<const uint8_t>(readBuffer_.data(), n));
        for (auto& w : out.writes) Send(std::move(w.pieces));
        if (out.close) {
            closeAfterWrites_ = true;
            if (!writing_) return Drop();
        }
        Read();
    }

    void WriteNext() {
        if (queue_.empty()) {
            writing_ = false;
            if (closeAfterWrites_) Drop();
            return;
        }
        writing_ = true;
        if (queue_.front().pauseBefore) {
            queue_.front().pauseBefore = false;
            timer_.expires_after(PieceGap);
            timer_.async_wait([self = shared_from_this()](asio::error_code ec) {
                if (ec) return;
                self->WriteNext();
            });
            return;
        }
        asio::async_write(socket_, asio::buffer(queue_.front().bytes),
                          [self = shared_from_this()](asio::error_code ec, size_t) {
                              if (ec) return self->Drop();
                              self->Uncount(self->queue_.front().bytes.size());
                              self->queue_.pop_front();
                              self->WriteNext();
                          });
    }

    void Drop() {
        Close();
        auto& list = server_.connections;
        const auto it = std::find(list.begin(), list.end(), shared_from_this());
        if (it == list.end()) return;
        list.erase(it);
        std::lock_guard lock(server_.mutex);
        server_.connectionCount = list.size();
    }

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    TcpGameServer::State& server_;
    GameServerSession session_;
    std::array<uint8_t, 65536> readBuffer_{};
    std::deque<Piece> queue_;
    size_t unsent_ = 0;  // this connection's share of server_.unsent
    bool writing_ = false;
    bool closeAfterWrites_ = false;
};

namespace {

void Accept(const std::shared_ptr<TcpGameServer::State>& state) {
    state->acceptor.async_accept([weak = std::weak_ptr(state)](asio::error_code ec, asio::ip::tcp::socket socket) {
        auto s = weak.lock();
        if (!s || ec) return;
        asio::error_code ignored;
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(std::move(socket), *s, s->ledger->Accept());
        s->connections.push_back(connection);
        {
            std::lock_guard lock(s->mutex);
            s->connectionCount = s->connections.size();
        }
        connection->Start();
        Accept(s);
    });
}

}  // namespace

TcpGameServer::TcpGameServer(GameServerScript script, const std::string& address, uint16_t port)
    : GameServerBase(std::move(script)), state_(std::make_shared<State>(ledger_)) {
    const asio::ip::tcp::endpoint ep(asio::ip::make_address(address), port);
    state_->acceptor.open(ep.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(ep);
    state_->acceptor.listen();
    Accept(state_);
    state_->thread = std::thread([s = state_.get()] { s->context.run(); });
}

TcpGameServer::~TcpGameServer() {
    asio::post(state_->context, [s = state_.get()] {
        asio::error_code ignored;
        s->acceptor.close(ignored);
        for (auto& c : s->connections) c->Close();
        s->connections.clear();
        s->context.stop();
    });
    state_->thread.join();
}

uint16_t TcpGameServer::Port() const { return state_->acceptor.local_endpoint().port(); }

void TcpGameServer::SendPieces(std::vector<Bytes> pieces) {
    asio::post(state_->context, [s = state_.get(), pieces = std::move(pieces)] {
        for (auto& c : s->connections) c->Send(pieces);
    });
}

void TcpGameServer::CloseClients() {
    asio::post(state_->context, [s = state_.get()] {
        for (auto& c : s->connections) c->Close();
        s->connections.clear();
        std::lock_guard lock(s->mutex);
        s->connectionCount = 0;
    });
}

size_t TcpGameServer::ClientCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->connectionCount;
}

size_t TcpGameServer::UnsentBytes() const { return state_->unsent.load(); }

}  // namespace keel::gameserver

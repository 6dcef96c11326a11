#pragma once
// The sample game server's TCP transport: accepts clients on its own I/O thread and runs one
// GameServerSession per connection. Usable in-process (tests, benchmarks) and by the program.
// Every public call is thread-safe; the script, the heartbeat switch and the frames received
// are GameServerBase's.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/keel-gameserver/GameServerLedger.h"
#include "apps/keel-gameserver/GameServerSession.h"

namespace keel::gameserver {

class TcpGameServer : public GameServerBase {
public:
    // Listens on address:port (port 0 = a free port, see Port()). Throws std::system_error when
    // the address cannot be bound.
    TcpGameServer(GameServerScript script, const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~TcpGameServer();
    TcpGameServer(const TcpGameServer&) = delete;
    TcpGameServer& operator=(const TcpGameServer&) = delete;

    uint16_t Port() const;

    // Sends raw bytes to every connected client, cut at the given offsets with a pause between
    // the pieces.
    void SendRaw(std::span<const uint8_t> bytes, std::vector<size_t> splitOffsets = {});
    // Closes every client connection (the server keeps listening).
    void CloseClients();

    size_t ClientCount() const;
    // Bytes queued for clients that their sockets have not taken yet (a client that does not
    // read holds them back).
    size_t UnsentBytes() const;

    struct State;  // the transport's internals, shared with its I/O thread

private:
    std::shared_ptr<State> state_;
};

}  // namespace keel::gameserver

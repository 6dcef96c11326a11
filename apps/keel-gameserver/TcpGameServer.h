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

class TcpGameServer final : public GameServerBase {
public:
    // Listens on address:port (port 0 = a free port, see Port()). Throws std::system_error when
    // the address cannot be bound.
    TcpGameServer(GameServerScript script, const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~TcpGameServer() override;

    uint16_t Port() const override;
    // Bytes queued for clients that their sockets have not taken yet (a client that does not
    // read holds them back).
    size_t UnsentBytes() const;
    void CloseClients() override;
    size_t ClientCount() const override;

    struct State;  // the transport's internals, shared with its I/O thread

private:
    void SendPieces(std::vector<Bytes> pieces) override;

    std::shared_ptr<State> state_;
};

}  // namespace keel::gameserver

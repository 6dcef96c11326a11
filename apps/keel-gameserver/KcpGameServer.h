#pragma once
// The sample game server's KCP transport: a KcpListener on its own thread, one GameServerSession
// per conversation, with the TCP side's behaviour (heartbeat replies, enciphered echoes, the test
// script). Usable in-process (tests, benchmarks) and by the program. Every public call is
// thread-safe; the script, the heartbeat switch and the frames received are GameServerBase's.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "apps/keel-gameserver/GameServerLedger.h"
#include "apps/keel-gameserver/GameServerSession.h"
#include "engine/kcp/KcpSettings.h"

namespace keel::gameserver {

class KcpGameServer final : public GameServerBase {
public:
    // Listens on address:port (port 0 = a free port, see Port()). Throws std::system_error when
    // the address cannot be bound. rawEcho: send every byte back as it came, frames or not.
    KcpGameServer(GameServerScript script, const std::string& address = "127.0.0.1", uint16_t port = 0,
                  engine::KcpSettings settings = {}, bool rawEcho = false);
    ~KcpGameServer() override;

    uint16_t Port() const override;
    void CloseClients() override;  // ends every conversation
    size_t ClientCount() const override;

    struct State;  // the transport's internals, shared with its listener thread

private:
    void SendPieces(std::vector<Bytes> pieces) override;

    std::shared_ptr<State> state_;
};

}  // namespace keel::gameserver

#pragma once
// What both transports of the sample game server keep for their callers, whatever carries the
// frames: the script for connections accepted from now on, the heartbeat switch, every frame a
// client sent and the count of connections accepted. TcpGameServer and KcpGameServer derive
// from GameServerBase; their transport threads reach the ledger through a shared pointer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "apps/keel-gameserver/GameServerSession.h"

namespace keel::gameserver {

// Thread-safe: callers and the transport thread share it.
class GameServerLedger {
public:
    explicit GameServerLedger(GameServerScript script);

    void SetScript(GameServerScript script);
    void SetAnswerHeartbeats(bool answer);
    // A connection was accepted: the script it follows.
    GameServerScript Accept();
    // What one read on a connection gives back; the frames the client sent are recorded.
    GameServerSession::Output Receive(GameServerSession& session, std::span<const uint8_t> bytes);

    size_t ConnectionsAccepted() const;
    std::vector<ReceivedFrame> Frames() const;
    size_t CountFrames(int32_t id) const;

private:
    mutable std::mutex mutex_;
    GameServerScript script_;
    bool answerHeartbeats_;
    std::vector<ReceivedFrame> frames_;
    size_t accepted_ = 0;
};

// What a caller can do with either server.
class GameServerBase {
public:
    virtual ~GameServerBase() = default;
    GameServerBase(const GameServerBase&) = delete;
    GameServerBase& operator=(const GameServerBase&) = delete;

    // The port it listens on.
    virtual uint16_t Port() const = 0;
    // Sends raw bytes to every client, cut at the given offsets with a pause between the pieces.
    void SendRaw(std::span<const uint8_t> bytes, std::vector<size_t> splitOffsets = {}) {
        SendPieces(SplitAt(bytes, splitOffsets));
    }
    // Ends every client connection (the server keeps listening).
    virtual void CloseClients() = 0;
    virtual size_t ClientCount() const = 0;

    // The script for connections accepted from now on, and the heartbeat switch for all.
    void SetScript(GameServerScript script) { ledger_->SetScript(std::move(script)); }
    void SetAnswerHeartbeats(bool answer) { ledger_->SetAnswerHeartbeats(answer); }
    size_t ConnectionsAccepted() const { return ledger_->ConnectionsAccepted(); }
    // Every frame any client has sent so far, in arrival order.
    std::vector<ReceivedFrame> Frames() const { return ledger_->Frames(); }
    size_t CountFrames(int32_t id) const { return ledger_->CountFrames(id); }

protected:
    explicit GameServerBase(GameServerScript script) : ledger_(std::make_shared<GameServerLedger>(std::move(script))) {}
    // The pieces of one write, to every client.
    virtual void SendPieces(std::vector<Bytes> pieces) = 0;

    std::shared_ptr<GameServerLedger> ledger_;
};

}  // namespace keel::gameserver

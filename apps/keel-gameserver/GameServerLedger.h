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

class GameServerBase {
public:
    // The script for connections accepted from now on, and the heartbeat switch for all.
    void SetScript(GameServerScript script) { ledger_->SetScript(std::move(script)); }
    void SetAnswerHeartbeats(bool answer) { ledger_->SetAnswerHeartbeats(answer); }
    size_t ConnectionsAccepted() const { return ledger_->ConnectionsAccepted(); }
    // Every frame any client has sent so far, in arrival order.
    std::vector<ReceivedFrame> Frames() const { return ledger_->Frames(); }
    size_t CountFrames(int32_t id) const { return ledger_->CountFrames(id); }

protected:
    explicit GameServerBase(GameServerScript script) : ledger_(std::make_shared<GameServerLedger>(std::move(script))) {}
    ~GameServerBase() = default;
    GameServerBase(const GameServerBase&) = delete;
    GameServerBase& operator=(const GameServerBase&) = delete;

    std::shared_ptr<GameServerLedger> ledger_;
};

}  // namespace keel::gameserver

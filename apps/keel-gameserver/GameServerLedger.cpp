#include "apps/keel-gameserver/GameServerLedger.h"

#include <algorithm>
#include <iterator>

namespace keel::gameserver {

GameServerLedger::GameServerLedger(GameServerScript script)
    : script_(std::move(script)), answerHeartbeats_(script_.answerHeartbeats) {}

void GameServerLedger::SetScript(GameServerScript script) {
    std::lock_guard lock(mutex_);
    answerHeartbeats_ = script.answerHeartbeats;
    script_ = std::move(script);
}

void GameServerLedger::SetAnswerHeartbeats(bool answer) {
    std::lock_guard lock(mutex_);
    answerHeartbeats_ = answer;
}

GameServerScript GameServerLedger::Accept() {
    std::lock_guard lock(mutex_);
    ++accepted_;
    return script_;
}

GameServerSession::Output GameServerLedger::Receive(GameServerSession& session, std::span<const uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        session.SetAnswerHeartbeats(answerHeartbeats_);
    }
    auto out = session.Receive(bytes);
    std::lock_guard lock(mutex_);
    frames_.insert(frames_.end(), std::make_move_iterator(out.frames.begin()),
                   std::make_move_iterator(out.frames.end()));
    out.frames.clear();
    return out;
}

size_t GameServerLedger::ConnectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::vector<ReceivedFrame> GameServerLedger::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

size_t GameServerLedger::CountFrames(int32_t id) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(frames_.begin(), frames_.end(), [id](const auto& f) { return f.id == id; }));
}

}  // namespace keel::gameserver

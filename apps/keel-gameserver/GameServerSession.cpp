#include "apps/keel-gameserver/GameServerSession.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Log.h"
#include "shell/net/NetFrame.h"
#include "shell/net/PayloadCipher.h"

namespace keel::gameserver {
namespace {

constexpr int32_t HeartBeatId = 10;
constexpr int32_t CloseId = 0;

std::span<const uint8_t> Text(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Made-up players: two syllables each, scores falling with the rank, the same on every run.
nlohmann::json MadeUpBoard() {
    static const char* const kFirst[] = {"Ash", "Birch", "Cedar", "Dusk", "Elm", "Fern", "Gale", "Hazel"};
    static const char* const kSecond[] = {"wood", "fall", "brook", "stone", "field", "crest", "vale", "ridge", "moor"};
    nlohmann::json board = nlohmann::json::array();
    for (int i = 0; i < kBoardSize; ++i) {
        const std::string name = std::string(kFirst[(i * 5) % 8]) + kSecond[(i * 7) % 9];
        board.push_back({{"name", name}, {"score", 2'000'000 / (i + 1) + 37 * (kBoardSize - i)}});
    }
    return board;
}

}  // namespace

Bytes LeaderboardReply(std::span<const uint8_t> request) {
    nlohmann::json board = MadeUpBoard();
    const auto sender = nlohmann::json::parse(request.begin(), request.end(), nullptr, false);
    if (sender.is_object() && sender.value("name", nlohmann::json()).is_string() &&
        sender.value("score", nlohmann::json()).is_number_integer()) {
        const nlohmann::json entry{{"name", sender["name"]}, {"score", sender["score"]}, {"you", true}};
        const auto at = std::find_if(board.begin(), board.end(), [&](const nlohmann::json& e) {
            return e["score"].get<int64_t>() < entry["score"].get<int64_t>();
        });
        board.insert(at, entry);
    }
    for (size_t i = 0; i < board.size(); ++i) board[i]["rank"] = i + 1;
    const std::string text = nlohmann::json{{"board", board}}.dump();
    return Bytes(text.begin(), text.end());
}

Bytes MakeFrame(int32_t id, std::span<const uint8_t> payload) {
    Bytes frame(NetFrame::HeaderWidth + payload.size());
    NetFrame::WriteInt32(static_cast<int32_t>(NetFrame::IdWidth + payload.size()), frame.data());
    NetFrame::WriteInt32(id, frame.data() + NetFrame::LengthWidth);
    std::copy(payload.begin(), payload.end(), frame.begin() + NetFrame::HeaderWidth);
    return frame;
}

std::vector<Bytes> SplitAt(std::span<const uint8_t> bytes, std::span<const size_t> offsets) {
    std::vector<Bytes> pieces;
    size_t start = 0;
    for (size_t cut : offsets) {
        if (cut <= start || cut >= bytes.size()) continue;
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                            bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        start = cut;
    }
    pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return pieces;
}

GameServerSession::Output GameServerSession::Receive(std::span<const uint8_t> bytes) {
    Output out;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    std::vector<ReceivedFrame> frames;
    const int tail = NetFrame::CutFrames(pending_, static_cast<int>(pending_.size()),
                                         [&](int32_t id, std::span<const uint8_t> payload) {
                                             frames.push_back({id, Bytes(payload.begin(), payload.end())});
                                         });
    pending_.resize(static_cast<size_t>(tail));
    for (auto& frame : frames) {
        if (out.close) break;
        Handle(std::move(frame), out);
    }
    return out;
}

void GameServerSession::Handle(ReceivedFrame frame, Output& out) {
    ++frames_;
    out.frames.push_back(frame);
    if (frame.id == HeartBeatId) {
        if (script_.answerHeartbeats) out.writes.push_back({{MakeFrame(HeartBeatId, {})}});
    } else if (frame.id == CloseId) {
        out.close = true;
        return;
    } else if (frame.id == LeaderboardId) {
        if (auto cipher = PayloadCipher::Encrypt(LeaderboardReply(frame.payload), Text(script_.key), Text(script_.iv)))
            Queue(MakeFrame(frame.id, *cipher), out);
    } else if (frame.payload.empty()) {
        Queue(MakeFrame(frame.id, {}), out);
    } else if (auto cipher = PayloadCipher::Encrypt(frame.payload, Text(script_.key), Text(script_.iv))) {
        Queue(MakeFrame(frame.id, *cipher), out);
    }
    if (script_.closeAfterFrames > 0 && frames_ >= script_.closeAfterFrames) out.close = true;
}

void GameServerSession::Queue(Bytes frame, Output& out) {
    gathered_.insert(gathered_.end(), frame.begin(), frame.end());
    if (++gatheredCount_ < std::max(script_.coalesce, 1)) return;
    out.writes.push_back({SplitAt(gathered_, script_.splitOffsets)});
    gathered_.clear();
    gatheredCount_ = 0;
}

}  // namespace keel::gameserver

// The sample game server's leaderboard: asked with the player's name and score, a session sends
// back, enciphered, the made-up players with the sender ranked among them by its score.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/keel-gameserver/GameServerSession.h"
#include "shell/net/NetFrame.h"
#include "shell/net/PayloadCipher.h"

namespace keel::gameserver {
namespace {

const std::string kKey = "boardKey";
const std::string kIv = "boardIv1";

std::span<const uint8_t> Text(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The leaderboard a session sends for one request frame (nullopt: no such reply).
std::optional<nlohmann::json> Ask(const std::string& request) {
    GameServerScript script;
    script.key = kKey;
    script.iv = kIv;
    GameServerSession session(script);
    auto out = session.Receive(MakeFrame(LeaderboardId, Text(request)));
    if (out.writes.size() != 1 || out.writes[0].pieces.size() != 1) return std::nullopt;
    Bytes frame = out.writes[0].pieces[0];
    std::optional<nlohmann::json> board;
    NetFrame::CutFrames(frame, static_cast<int>(frame.size()), [&](int32_t id, std::span<const uint8_t> payload) {
        if (id != LeaderboardId) return;
        const auto plain = PayloadCipher::Decrypt(payload, Text(kKey), Text(kIv));
        if (plain) board = nlohmann::json::parse(plain->begin(), plain->end());
    });
    return board;
}

TEST(Leaderboard, TheSenderIsRankedByItsScoreAmongTheMadeUpPlayers) {
    const auto reply = Ask(R"({"name": "Ann", "score": 300000})");
    ASSERT_TRUE(reply.has_value());
    const auto& board = (*reply)["board"];
    ASSERT_EQ(board.size(), static_cast<size_t>(kBoardSize + 1));
    size_t ann = board.size();
    for (size_t i = 0; i < board.size(); ++i) {
        EXPECT_EQ(board[i]["rank"], i + 1);
        if (i > 0) {
            EXPECT_GE(board[i - 1]["score"].get<int64_t>(), board[i]["score"].get<int64_t>()) << i;
        }
        if (board[i].value("you", false)) ann = i;
    }
    ASSERT_LT(ann, board.size());
    EXPECT_EQ(board[ann]["name"], "Ann");
    EXPECT_EQ(board[ann]["score"], 300000);
    EXPECT_GT(ann, 0U);  // the best made-up players score more
}

TEST(Leaderboard, ARequestWithoutAUsableSenderGetsTheMadeUpPlayersAlone) {
    for (const std::string request : {"", "not json", R"({"name": 5, "score": 1})", R"({"name": "x"})"}) {
        SCOPED_TRACE(request);
        const auto reply = Ask(request);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ((*reply)["board"].size(), static_cast<size_t>(kBoardSize));
    }
}

}  // namespace
}  // namespace keel::gameserver

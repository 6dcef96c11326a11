#pragma once
// What the sample game server says on one connection, whatever the transport: it cuts the frames
// a client sends, answers heartbeats with heartbeats, echoes every other frame with its payload
// enciphered by the payload cipher, and follows the test script (stop answering heartbeats,
// close after N frames, send replies cut at chosen offsets or several replies in one write).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keel::gameserver {

using Bytes = std::vector<uint8_t>;

struct GameServerScript {
    std::string key;  // payload cipher key and IV: 8-character texts, the clients' settings
    std::string iv;
    bool answerHeartbeats = true;
    int closeAfterFrames = 0;          // close the connection after this many frames; 0 = never
    std::vector<size_t> splitOffsets;  // cut every echo write at these offsets
    int coalesce = 1;                  // echo replies gathered into one write
};

// The sample game's leaderboard request: the client sends {"name": ..., "score": ...} (or an
// empty payload) and gets back, enciphered like every reply, {"board": [{"rank", "name",
// "score"}...]}: kBoardSize made-up players with the sender placed among them by its score.
inline constexpr int32_t LeaderboardId = 21;
inline constexpr int kBoardSize = 120;
Bytes LeaderboardReply(std::span<const uint8_t> request);

struct ReceivedFrame {
    int32_t id = 0;
    Bytes payload;
};

// A frame as it goes on the wire.
Bytes MakeFrame(int32_t id, std::span<const uint8_t> payload);

class GameServerSession {
public:
    // One transport write: its pieces go out one after the other with a short pause between them,
    // so that the client receives them separately.
    struct Write {
        std::vector<Bytes> pieces;
    };
    struct Output {
        std::vector<Write> writes;
        std::vector<ReceivedFrame> frames;  // what the client sent
        bool close = false;                 // close the connection once the writes are out
    };

    explicit GameServerSession(GameServerScript script) : script_(std::move(script)) {}

    Output Receive(std::span<const uint8_t> bytes);
    void SetAnswerHeartbeats(bool answer) { script_.answerHeartbeats = answer; }

private:
    void Handle(ReceivedFrame frame, Output& out);
    void Queue(Bytes frame, Output& out);

    GameServerScript script_;
    Bytes pending_;
    Bytes gathered_;
    int gatheredCount_ = 0;
    int frames_ = 0;
};

// Cuts bytes at the given offsets (ignoring offsets outside it or out of order).
std::vector<Bytes> SplitAt(std::span<const uint8_t> bytes, std::span<const size_t> offsets);

}  // namespace keel::gameserver

// Frame reassembly on its own: what is queued and what tail is kept.
#include <gtest/gtest.h>

#include <vector>

#include "apps/keel-gameserver/GameServerSession.h"
#include "shell/net/TcpNet.h"

namespace keel {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs frame reassembly without a socket: each case hands a byte stream to ReadBuffer on a fresh
// TcpNet, then compares the ids it queued and the bytes it left at the front of the buffer. A
// frame is a four-byte little-endian length counting id and payload, a four-byte id, then the
// payload. Streams are built by joining whole and cut frames in order. A separate test pins the
// integer helpers and the fixed heartbeat and close frames.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case {
    const char* name;
    Bytes stream;
    std::vector<int> ids;  // frames expected in order
    int tail;              // bytes left at the buffer's start
};

// A case prints as its name: CTest then names each test by it (".../two_frames"), stable across
// builds, instead of by a dump of the case's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TcpReadBufferTest : public ::testing::TestWithParam<Case> {};

TEST_P(TcpReadBufferTest, QueuesCompleteFramesAndKeepsTail) {
    const Case& c = GetParam();
    TcpNet tcp;
    tcp.needCode = false;
    Bytes buffer = c.stream;
    // Filler follows the stream, and ReadBuffer is told the length without it, so reading too far
    // would show up in the ids or the tail.
    buffer.resize(buffer.size() + 16, 0xEE);
    const int len = tcp.ReadBuffer(buffer, static_cast<int>(c.stream.size()));
    EXPECT_EQ(len, c.tail);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + len, c.stream.end() - len));
    std::vector<int> ids;
    while (auto record = tcp.receiveQueue.TryDequeue()) ids.push_back(record->MsgId);
    EXPECT_EQ(ids, c.ids);
}

// 11 bytes: 4 for the length, 4 for the id and 3 of payload. A cut at 9 therefore leaves one
// payload byte.
const Bytes frameA = gameserver::MakeFrame(21, Bytes{1, 2, 3});
const Bytes frameB = gameserver::MakeFrame(22, Bytes{});

// A length below 4 cannot cover the id, so one byte is dropped and parsing tries again. Eight zero
// bytes shrink to 7, too few for a header, and stay as the tail; nine after a whole frame lose two
// and also end at 7.
INSTANTIATE_TEST_SUITE_P(
    Streams, TcpReadBufferTest,
    ::testing::Values(Case{"two_frames", Cat({frameA, frameB}), {21, 22}, 0},
                      Case{"split_after_3", Bytes(frameA.begin(), frameA.begin() + 3), {}, 3},
                      Case{"split_after_7", Bytes(frameA.begin(), frameA.begin() + 7), {}, 7},
                      Case{"split_mid_payload", Bytes(frameA.begin(), frameA.begin() + 9), {}, 9},
                      Case{"single_leftover_byte", Cat({frameA, Bytes{4}}), {21}, 1},
                      Case{"zero_length_skips_one_byte", Bytes(8, 0), {}, 7},
                      Case{"negative_length_skips_one_byte", Bytes(8, 0xFF), {}, 7},
                      Case{"length_below_id_width_skips", Cat({Bytes{3, 0, 0, 0}, Bytes(4, 0x80)}), {}, 7},
                      Case{"frame_then_zero_lengths", Cat({frameB, Bytes(9, 0)}), {22}, 7}));

TEST(TcpNetBytes, LittleEndianDespiteTheNames) {
    // The lowest byte comes first, so 04 03 02 81 reads as 0x81020304, a negative int.
    EXPECT_EQ(TcpNet::BytesToIntBigEnd(Bytes{0x04, 0x03, 0x02, 0x81}), static_cast<int>(0x81020304));
    EXPECT_EQ(TcpNet::IntoBytesBigEnd(-2), (std::array<uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_THROW(TcpNet::BytesToIntBigEnd(Bytes{1, 2, 3}), std::out_of_range);
    EXPECT_EQ(TcpNet::heartBeatBytes, (std::array<uint8_t, 8>{4, 0, 0, 0, 10, 0, 0, 0}));
    EXPECT_EQ(TcpNet::closeBytes, (std::array<uint8_t, 8>{4, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace keel

// KcpEngine on the wire: exact bytes of a segment and its acknowledgement, and what Input does
// with foreign, short and malformed datagrams.
#include <gtest/gtest.h>

#include "engine/kcp/KcpEngine.h"
#include "tests/engine/kcp/KcpTestBytes.h"

namespace keel::test {
namespace {

using engine::KcpEngine;
namespace kcp = engine::kcp;

// Checks the bytes an engine emits and the way it treats bytes handed to it, with no link between.
// Recorder collects an engine's output, while Push and Segment build input that WithLength,
// WithCommand and Truncated then damage. An engine sends nothing until its first Update has
// started the clock, so the tests call Update before they expect output. Input only queues
// acknowledgements; an explicit Flush brings them out without waiting for the next interval.
constexpr uint32_t Conv = 0x11223344;

struct Recorder {
    std::vector<Bytes> datagrams;
    // The callback holds a pointer to this Recorder, so it must stay in place and outlive the
    // engine. The tests declare it first, which destroys it last.
    KcpEngine::Output Output() {
        return [this](std::span<const uint8_t> d) { datagrams.emplace_back(d.begin(), d.end()); };
    }
};

// Written out by hand instead of built with Segment, so a mistake shared by encoder and decoder
// cannot hide. It serves both as the sender's expected output and as the receiver's input.
const Bytes GoldenPush = {0x44, 0x33, 0x22, 0x11, 0x51, 0x00, 0x80, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x68, 0x65, 0x6C, 0x6C, 0x6F};
const Bytes GoldenAck = {0x44, 0x33, 0x22, 0x11, 0x52, 0x00, 0x7F, 0x00, 0xE8, 0x03, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(KcpEngineWire, PushAndItsAckHaveTheReferenceBytes) {
    Recorder sent, acked;
    KcpEngine sender(Conv, sent.Output());
    // With nc on, the congestion window does not hold the data back, so the first Update already
    // sends it.
    sender.SetNoDelay(-1, -1, -1, 1);
    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(sender.Send(hello), 5);
    sender.Update(1000);
    ASSERT_EQ(sent.datagrams.size(), 1U);
    EXPECT_EQ(sent.datagrams[0], GoldenPush);

    KcpEngine receiver(Conv, acked.Output());
    receiver.Update(1000);
    EXPECT_EQ(receiver.Input(GoldenPush), 0);
    receiver.Flush();
    ASSERT_EQ(acked.datagrams.size(), 1U);
    EXPECT_EQ(acked.datagrams[0], GoldenAck);
    Bytes got(16);
    ASSERT_EQ(receiver.Recv(got), 5);
    got.resize(5);
    EXPECT_EQ(got, hello);
}

TEST(KcpEngineWire, CongestionWindowHoldsDataBackUntilTheSecondFlush) {
    Recorder sent;
    KcpEngine sender(Conv, sent.Output());
    sender.Send(Bytes{1, 2, 3});
    // The first flush finds the congestion window still closed; the window has opened by the time
    // of the next one, at 100 ms.
    sender.Update(0);
    EXPECT_TRUE(sent.datagrams.empty());
    sender.Update(100);
    ASSERT_EQ(sent.datagrams.size(), 1U);
    EXPECT_EQ(Headers(sent.datagrams[0]).at(0).cmd, kcp::CmdPush);
}

TEST(KcpEngineWire, NothingIsSentBeforeTheFirstUpdate) {
    Recorder sent;
    KcpEngine sender(Conv, sent.Output());
    sender.SetNoDelay(-1, -1, -1, 1);
    sender.Send(Bytes{1});
    sender.Flush();
    EXPECT_TRUE(sent.datagrams.empty());
}

kcp::Header Push(uint32_t sn, uint32_t conv = Conv) {
    kcp::Header h;
    h.conv = conv;
    h.cmd = kcp::CmdPush;
    h.wnd = 128;
    h.ts = 5;
    h.sn = sn;
    return h;
}

Bytes WithLength(Bytes segment, uint32_t len) {
    // The length field sits at offset 20, lowest byte first: 4 becomes 04 00 00 00. The payload
    // keeps its size, so the header no longer matches it.
    for (int i = 0; i < 4; ++i) segment[20 + i] = static_cast<uint8_t>(len >> (8 * i));
    return segment;
}

Bytes Truncated(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes WithCommand(Bytes segment, uint8_t cmd) {
    segment[4] = cmd;
    return segment;
}

// Expected outcome of one Input call on a fresh engine. Since at most one segment takes effect,
// rcvNxtAfter is also the number of datagrams the flush must produce.
struct InputCase {
    const char* name;
    Bytes datagram;
    int result;
    uint32_t rcvNxtAfter;  // 1 when the first segment took effect
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class KcpEngineInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(KcpEngineInput, ReturnsItsCodeAndKeepsStateConsistent) {
    Recorder out;
    KcpEngine engine(Conv, out.Output());
    engine.Update(10);
    EXPECT_EQ(engine.Input(GetParam().datagram), GetParam().result);
    EXPECT_EQ(engine.RcvNxt(), GetParam().rcvNxtAfter);
    engine.Flush();
    // Only a segment that took effect is acknowledged.
    EXPECT_EQ(out.datagrams.size(), GetParam().rcvNxtAfter);
}

// Segments are handled one by one, so an error further on does not undo an earlier segment:
// SegmentThenForeign returns -1 with RcvNxt at 1. Ten trailing bytes are too few for a header and
// are ignored. With a window of 128, sn 0 to 127 fit, so sn 128 is dropped without an error or an
// acknowledgement.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, KcpEngineInput,
    ::testing::Values(InputCase{"ForeignConversation", Segment(Push(0, 0x55667788), "x"), -1, 0},
                      InputCase{"TwentyThreeBytes", Truncated(Segment(Push(0)), 23), -1, 0},
                      InputCase{"LengthBeyondTheDatagram", WithLength(Segment(Push(0), "abc"), 4), -2, 0},
                      InputCase{"NegativeLength", WithLength(Segment(Push(0), "abc"), 0x80000000U), -2, 0},
                      InputCase{"CommandBelowTheRange", WithCommand(Segment(Push(0)), 80), -3, 0},
                      InputCase{"CommandAboveTheRange", WithCommand(Segment(Push(0)), 85), -3, 0},
                      InputCase{"SegmentThenGarbage", Join(Segment(Push(0), "ok"), Bytes(10, 0xAB)), 0, 1},
                      InputCase{"SegmentThenForeign", Join(Segment(Push(0), "ok"), Segment(Push(1, 9), "no")), -1, 1},
                      InputCase{"BeyondTheReceiveWindow", Segment(Push(128), "far"), 0, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KcpEngineWire, DuplicatePushIsAcknowledgedAgainButDeliveredOnce) {
    Recorder out;
    KcpEngine engine(Conv, out.Output());
    engine.Update(10);
    const Bytes push = Segment(Push(0), "once");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.Input(push), 0);
    engine.Flush();
    ASSERT_EQ(out.datagrams.size(), 1U);
    // Each copy is acknowledged, since an earlier acknowledgement may have been lost, and the
    // three share a single datagram.
    EXPECT_EQ(Headers(out.datagrams[0]).size(), 3U);
    EXPECT_EQ(engine.ReceiveQueued(), 1U);
    EXPECT_EQ(engine.PeekSize(), 4);
}

TEST(KcpEngineWire, EveryDatagramStaysWithinTheMtuAndParsesIntoWholeSegments) {
    Recorder out;
    KcpEngine engine(Conv, out.Output());
    engine.SetNoDelay(-1, -1, -1, 1);
    engine.SetMtu(200);
    engine.Update(0);
    // Forty 24-byte acknowledgements make 960 bytes, far over the MTU, so they have to be split:
    // eight fit in 200 bytes.
    for (uint32_t sn = 0; sn < 40; ++sn) engine.Input(Segment(Push(sn), "p"));  // 40 ACKs to send
    engine.Send(Pattern(2000));
    engine.Flush();
    size_t acks = 0, pushes = 0;
    for (const auto& d : out.datagrams) {
        EXPECT_LE(d.size(), 200U);
        size_t parsed = 0;
        for (const auto& h : Headers(d)) {
            parsed += kcp::Overhead + h.len;
            acks += h.cmd == kcp::CmdAck;
            pushes += h.cmd == kcp::CmdPush;
        }
        // Equality shows that no segment is cut at a datagram's end and no stray bytes follow the
        // last one.
        EXPECT_EQ(parsed, d.size());
    }
    EXPECT_EQ(acks, 40U);
    // An MTU of 200 leaves 176 bytes of payload; rounding 2000/176 up gives 12 segments.
    EXPECT_EQ(pushes, (2000U + 175) / 176);
}

}  // namespace
}  // namespace keel::test

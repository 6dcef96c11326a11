// Two KcpEngines over a simulated link: whole streams and messages arrive intact and in order
// through loss, duplication, reordering, tiny MTUs and sequence numbers that wrap.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/kcp/KcpSimLink.h"
#include "tests/engine/kcp/KcpTestBytes.h"

namespace keel::test {
namespace {

using engine::KcpEngine;

// Runs two engines against each other over KcpSimLink, with side 0 sending and side 1 receiving,
// and compares what comes out with what went in. Stream tests share StreamPump, which RunUntil
// calls as the simulation advances; message tests call Send and Recv directly. Link filters drop
// chosen segments where a test needs one particular loss instead of random faults. A few tests
// need no peer and look only at how Send queues data.
constexpr uint32_t Conv = 77;
// In simulated milliseconds, the unit of the link's clock; used as a limit for RunUntil.
constexpr uint32_t Minute = 60'000;

// Writes `data` into side 0 in pieces while its send queue is short, reads side 1 into `got`.
class StreamPump {
public:
    // Keeps references to both arguments, so the link and the data must outlive the pump.
    StreamPump(KcpSimLink& link, const Bytes& data) : link_(link), data_(data) {}

    void operator()() {
        // The cap of 256 waiting segments feeds the data gradually, as acknowledgements make room,
        // instead of queuing it all at the start.
        while (written_ < data_.size() && link_[0].WaitSnd() < 256) {
            const size_t piece = std::min<size_t>(4096, data_.size() - written_);
            const int accepted = link_[0].Send(std::span(data_).subspan(written_, piece));
            // A fatal assertion returns from this function only; the test itself goes on and then
            // fails at its RunUntil limit.
            ASSERT_EQ(accepted, static_cast<int>(piece));
            written_ += piece;
        }
        // The read loop stops at any negative code, so a buffer smaller than the next message (-3)
        // would look just like an empty queue. Hence the generous size.
        Bytes buffer(64 * 1024);
        int n;
        while ((n = link_[1].Recv(buffer)) >= 0) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }

    // Compares sizes only, so the tests must still check the content. Surplus bytes also count as
    // done and then fail that comparison.
    bool Done() const { return got.size() >= data_.size(); }

    Bytes got;

private:
    KcpSimLink& link_;
    const Bytes& data_;
    size_t written_ = 0;
};

void Configure(KcpSimLink& link, int nodelay, int interval, int resend, int nc, bool stream = true) {
    for (int side = 0; side < 2; ++side) {
        link[side].SetNoDelay(nodelay, interval, resend, nc);
        link[side].SetStreamMode(stream);
    }
}

struct BulkCase {
    int nodelay;
    int nc;
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const BulkCase& c, std::ostream* out) { *out << "nodelay " << c.nodelay << ", nc " << c.nc; }

class KcpBulkStream : public ::testing::TestWithParam<BulkCase> {};

TEST_P(KcpBulkStream, OneMebibyteArrivesIntactThroughLossDuplicationAndReordering) {
    const LinkFaults faults{.loss = 0.10, .duplicate = 0.05, .minDelay = 30, .maxDelay = 60};
    KcpSimLink link(Conv, faults, 11);
    Configure(link, GetParam().nodelay, 20, 2, GetParam().nc);
    link[0].SetWindowSize(128, 128);
    const Bytes data = Pattern(1 << 20);
    StreamPump pump(link, data);
    // std::ref keeps one pump in use: a copy would collect the bytes in its own got and leave this
    // one empty.
    ASSERT_TRUE(link.RunUntil([&] { return pump.Done(); }, 20 * Minute, std::ref(pump)));
    // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print a mebibyte of bytes on
    // failure.
    EXPECT_TRUE(pump.got == data);
    EXPECT_FALSE(link[0].IsDeadLink());
    EXPECT_FALSE(link[1].IsDeadLink());
    // Which recovery path repairs a loss depends on the mode and on timing, so only the sum is
    // checked. Zero would mean the faults never put retransmission to the test.
    EXPECT_GT(link[0].Timeouts() + link[0].FastResends(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Modes, KcpBulkStream,
                         ::testing::Values(BulkCase{0, 0}, BulkCase{0, 1}, BulkCase{1, 0}, BulkCase{1, 1},
                                           BulkCase{2, 0}, BulkCase{2, 1}),
                         [](const auto& param_info) {
                             return "NoDelay" + std::to_string(param_info.param.nodelay) + "Nc" +
                                    std::to_string(param_info.param.nc);
                         });

TEST(KcpEngineTransfer, StreamSurvivesSequenceAndClockWrapAround) {
    const uint32_t start = 0xFFFFFC00;  // one second before the clock wraps
    const LinkFaults faults{.loss = 0.10, .duplicate = 0.05, .minDelay = 30, .maxDelay = 60};
    KcpSimLink link(Conv, faults, 5, start);
    Configure(link, 1, 10, 2, 1);
    // Sixteen numbers before the wrap. Both ends need the same start, since the receiver waits for
    // exactly the sender's first sn.
    link[0].StartSequenceAt(0xFFFFFFF0);
    link[1].StartSequenceAt(0xFFFFFFF0);
    const Bytes data = Pattern(256 * 1024);
    StreamPump pump(link, data);
    // Waiting for WaitSnd to reach 0 lets the last acknowledgements return; otherwise SndUna could
    // still trail RcvNxt in the final check.
    ASSERT_TRUE(link.RunUntil([&] { return pump.Done() && link[0].WaitSnd() == 0; }, 10 * Minute, std::ref(pump)));
    EXPECT_TRUE(pump.got == data);
    EXPECT_LT(link.Now(), start);        // the clock wrapped
    // At 1376 bytes a segment, 256 KiB takes at least 191 segments, so RcvNxt passes zero and ends
    // at 175 or somewhat above.
    EXPECT_LT(link[1].RcvNxt(), 1000U);  // so did the sequence numbers
    EXPECT_EQ(link[0].SndUna(), link[1].RcvNxt());
}

TEST(KcpEngineTransfer, ClockJumpFlushesOnceAtOnceAndDoesNotStall) {
    KcpSimLink link(Conv, LinkFaults{.minDelay = 5, .maxDelay = 5});
    Configure(link, 0, 30, 2, 1);
    link.RunTo(1000);
    const Bytes data = Pattern(20'000);
    StreamPump pump(link, data);
    // Called directly to queue data without moving the link's clock, so the flush below has
    // something to send.
    pump();
    const uint64_t before = link.Datagrams();
    link[0].Update(link.Now() + 25'000);  // the caller's clock leapt 25 s forward
    EXPECT_GT(link.Datagrams(), before);
    const uint64_t afterJump = link.Datagrams();
    // At a 30 ms interval the jump spans about 833 flushes. The engine must drop the missed ones,
    // not catch up with one on each following Update.
    link[0].Update(link.Now() + 25'001);  // a millisecond later: no second flush
    EXPECT_EQ(link.Datagrams(), afterJump);
    // Both ends carry on, the receiver still at the old clock.
    ASSERT_TRUE(link.RunUntil([&] { return pump.Done(); }, Minute, std::ref(pump)));
    EXPECT_TRUE(pump.got == data);
}

struct MessageCase {
    const char* name;
    size_t mssMultiple;
    int extra;
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class KcpMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(KcpMessages, EachMessageIsOneRecvOfExactlyItsSize) {
    KcpSimLink link(Conv, LinkFaults{.loss = 0.05, .minDelay = 10, .maxDelay = 40});
    Configure(link, 1, 10, 2, 1, false);
    // An extra of -1 converts to the largest size_t, and the unsigned sum wraps back to the
    // intended value: 1376 - 1 = 1375.
    const size_t size = GetParam().mssMultiple * link[0].Mss() + static_cast<size_t>(GetParam().extra);
    const Bytes message = Pattern(size, static_cast<uint32_t>(size));
    ASSERT_EQ(link[0].Send(message), static_cast<int>(size));
    Bytes got;
    int received = -1;
    // The test is >= 0 because an empty message is a real one with size 0; -1 means that nothing
    // complete is waiting.
    ASSERT_TRUE(link.RunUntil([&] { return link[1].PeekSize() >= 0; }, Minute));
    got.resize(static_cast<size_t>(link[1].PeekSize()));
    received = link[1].Recv(got);
    EXPECT_EQ(received, static_cast<int>(size));
    EXPECT_TRUE(got == message);
    EXPECT_EQ(link[1].Recv(got), -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KcpMessages,
                         ::testing::Values(MessageCase{"Empty", 0, 0}, MessageCase{"OneByte", 0, 1},
                                           MessageCase{"MssLessOne", 1, -1}, MessageCase{"Mss", 1, 0},
                                           MessageCase{"MssPlusOne", 1, 1}, MessageCase{"TenMss", 10, 0},
                                           MessageCase{"MaximumMessage", 127, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KcpEngineTransfer, MessageOfOneHundredTwentyEightSegmentsIsRefused) {
    KcpEngine engine(Conv, [](std::span<const uint8_t>) {});
    // One segment more than the largest message accepted in the MaximumMessage case. The refusal
    // is all or nothing: no fragment stays queued.
    EXPECT_EQ(engine.Send(Bytes(128 * engine.Mss())), -2);
    EXPECT_EQ(engine.WaitSnd(), 0U);
}

TEST(KcpEngineTransfer, StreamModeAppendsToTheLastQueuedSegment) {
    KcpEngine engine(Conv, [](std::span<const uint8_t>) {});
    engine.SetStreamMode(true);
    EXPECT_EQ(engine.Send(Bytes(1000)), 1000);
    EXPECT_EQ(engine.Send(Bytes(1000)), 1000);  // 376 fill the first segment, 624 start a second
    EXPECT_EQ(engine.WaitSnd(), 2U);
    // In stream mode an empty write adds nothing, whereas in message mode it travels as a message
    // of its own.
    EXPECT_EQ(engine.Send({}), 0);
    EXPECT_EQ(engine.WaitSnd(), 2U);
    // Too big for one call: the room left in the last segment is still taken.
    EXPECT_EQ(engine.Send(Bytes(200 * engine.Mss())), static_cast<int>(engine.Mss() - 624));
}

TEST(KcpEngineTransfer, RecvReportsEmptyIncompleteAndTooSmall) {
    KcpSimLink link(Conv, LinkFaults{.minDelay = 5, .maxDelay = 5});
    Configure(link, 1, 10, 0, 1, false);
    // Drop the last fragment's first transmissions so the message is seen half-arrived.
    bool dropTail = true;
    // Fragments count down, so frg 0 marks the last one. The message is exactly three full
    // segments, each filling a datagram, so dropping the tail loses no other fragment.
    link.SetFilter([&](int from, const Bytes& d) {
        if (from != 0 || !dropTail) return true;
        for (const auto& h : Headers(d))
            if (h.cmd == engine::kcp::CmdPush && h.frg == 0) return false;
        return true;
    });
    Bytes buffer(10'000);
    EXPECT_EQ(link[1].Recv(buffer), -1);
    link[0].Send(Pattern(3 * link[0].Mss()));
    ASSERT_TRUE(link.RunUntil([&] { return link[1].ReceiveQueued() == 2; }, Minute));
    // PeekSize answers -1 for an empty queue and for an incomplete message alike; Recv tells them
    // apart as -1 and -2.
    EXPECT_EQ(link[1].PeekSize(), -1);
    EXPECT_EQ(link[1].Recv(buffer), -2);
    dropTail = false;
    ASSERT_TRUE(link.RunUntil([&] { return link[1].PeekSize() > 0; }, Minute));
    Bytes small(100);
    // A buffer that is too small leaves the message queued, and so does Peek; the full-sized Recv
    // below still gets it whole.
    EXPECT_EQ(link[1].Recv(small), -3);
    EXPECT_EQ(link[1].Peek(buffer), static_cast<int>(3 * link[0].Mss()));
    EXPECT_EQ(link[1].Recv(buffer), static_cast<int>(3 * link[0].Mss()));
    EXPECT_EQ(link[1].Recv(buffer), -1);
}

TEST(KcpEngineTransfer, ReorderedAndDuplicatedMessagesArriveOnceInOrder) {
    KcpSimLink link(Conv, LinkFaults{.duplicate = 1.0, .minDelay = 0, .maxDelay = 100});
    Configure(link, 1, 10, 2, 1, false);
    link[0].SetWindowSize(128, 128);
    // Size and content both depend on i, so a swapped or repeated message cannot pass for its
    // neighbour. Each fits in one segment, and all 100 fit in the window of 128.
    for (uint32_t i = 0; i < 100; ++i) link[0].Send(Pattern(100 + i, i));
    std::vector<Bytes> got;
    auto read = [&] {
        Bytes buffer(1000);
        int n;
        while ((n = link[1].Recv(buffer)) >= 0) got.emplace_back(buffer.begin(), buffer.begin() + n);
    };
    ASSERT_TRUE(link.RunUntil([&] { return got.size() >= 100 && link[0].WaitSnd() == 0; }, Minute, read));
    ASSERT_EQ(got.size(), 100U);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_TRUE(got[i] == Pattern(100 + i, i)) << i;
    EXPECT_EQ(link[0].SndUna(), link[0].SndNxt());
    EXPECT_EQ(link[0].InFlight(), 0U);
}

TEST(KcpEngineTransfer, FastResendRecoversOneLostSegmentBeforeItsTimeout) {
    KcpSimLink link(Conv, LinkFaults{.minDelay = 20, .maxDelay = 20});
    Configure(link, 1, 10, 2, 1, false);
    bool dropped = false;
    // Loses the datagram with sn 3 once: the assignment inside the return sets dropped and yields
    // false, and later copies pass.
    link.SetFilter([&](int from, const Bytes& d) {
        if (from != 0 || dropped) return true;
        for (const auto& h : Headers(d))
            if (h.cmd == engine::kcp::CmdPush && h.sn == 3) return !(dropped = true);
        return true;
    });
    int read = 0;
    auto reader = [&] {
        Bytes buffer(100);
        while (link[1].Recv(buffer) >= 0) ++read;
    };
    // One message every 10 ms: the later ones' acknowledgements skip sn 3.
    for (int i = 0; i < 10; ++i) {
        // Spacing the sends by one flush interval puts each message in its own datagram.
        // Acknowledgements for sn 4 and 5 then pass over sn 3 twice, which reaches the resend
        // setting of 2.
        link[0].Send(Bytes(50, static_cast<uint8_t>(i)));
        link.RunTo(link.Now() + 10, reader);
    }
    ASSERT_TRUE(link.RunUntil([&] { return read == 10; }, Minute, reader));
    EXPECT_TRUE(dropped);
    EXPECT_GE(link[0].FastResends(), 1U);
    // Rules out the retransmission timer as the thing that repaired the loss.
    EXPECT_EQ(link[0].Timeouts(), 0U);
}

TEST(KcpEngineTransfer, TinyMtuCarriesManyFragmentsInSmallDatagrams) {
    KcpSimLink link(Conv, LinkFaults{.loss = 0.05, .minDelay = 5, .maxDelay = 15});
    Configure(link, 1, 10, 2, 1, false);
    EXPECT_EQ(link[0].SetMtu(49), -1);
    for (int side = 0; side < 2; ++side) ASSERT_EQ(link[side].SetMtu(50), 0);
    // The segment header takes 24 bytes, so an MTU of 50 leaves 26 for payload: 3000 bytes need
    // 116 fragments, under the limit of 127, and 10,240 need 394.
    ASSERT_EQ(link[0].Mss(), 26U);
    const Bytes message = Pattern(3000);  // 116 fragments
    ASSERT_EQ(link[0].Send(message), 3000);
    EXPECT_EQ(link[0].Send(Pattern(10'240)), -2);  // 394 fragments
    Bytes got(3000);
    ASSERT_TRUE(link.RunUntil([&] { return link[1].PeekSize() == 3000; }, Minute));
    EXPECT_EQ(link[1].Recv(got), 3000);
    EXPECT_TRUE(got == message);

    // In stream mode the same 10,240 bytes go through when written a segment at a time.
    for (int side = 0; side < 2; ++side) link[side].SetStreamMode(true);
    const Bytes data = Pattern(10'240, 3);
    // The fragment limit applies to each call, so writes of at most one segment never meet it,
    // however long the stream.
    for (size_t at = 0; at < data.size(); at += link[0].Mss())
        ASSERT_GT(link[0].Send(std::span(data).subspan(at, std::min<size_t>(link[0].Mss(), data.size() - at))), 0);
    Bytes stream;
    auto read = [&] {
        Bytes buffer(100);
        int n;
        while ((n = link[1].Recv(buffer)) >= 0) stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
    };
    ASSERT_TRUE(link.RunUntil([&] { return stream.size() == data.size(); }, Minute, read));
    EXPECT_TRUE(stream == data);
    // Covers the whole run, in both modes and both directions, acknowledgements included.
    EXPECT_LE(link.LargestDatagram(), 50U);
}

}  // namespace
}  // namespace keel::test

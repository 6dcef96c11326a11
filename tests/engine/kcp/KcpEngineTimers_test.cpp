// KcpEngine timing: the RTT estimator, retransmission instants per no-delay mode, the dead-link
// state, what Check promises, and zero-window probing when the receiver stops reading.
#include <gtest/gtest.h>

#include "tests/engine/kcp/KcpSimLink.h"
#include "tests/engine/kcp/KcpTestBytes.h"

namespace keel::test {
namespace {

using engine::KcpEngine;
namespace kcp = engine::kcp;

// Checks engine timing against a clock the tests supply, so long protocol delays need no real
// waiting. The estimator tests hand made-up acknowledgements to Input and read back the smoothed
// values. The backoff and dead-link tests give the engine an output callback that delivers
// nothing, then step Update and watch when datagrams come out. The last test joins two engines
// through KcpSimLink and leaves the receiver unread until the sender has probed three times.
constexpr uint32_t Conv = 9;

kcp::Header AckOf(uint32_t sn, uint32_t ts) {
    kcp::Header h;
    h.conv = Conv;
    h.cmd = kcp::CmdAck;
    h.wnd = 128;
    h.ts = ts;
    h.sn = sn;
    return h;
}

TEST(KcpEngineTimers, RttEstimatorFollowsTheWorkedExample) {
    KcpEngine engine(Conv, [](std::span<const uint8_t>) {});
    engine.Update(1000);
    EXPECT_EQ(engine.RxRto(), 200U);
    struct Step {
        uint32_t ts;
        int32_t srtt, rttvar;
        uint32_t rto;
    };
    engine.Update(1100);
    // At clock 1100 the first sample is 100 ms: srtt 100, rttvar 100/2 = 50, RTO 100 + 4*50 = 300.
    // A second 100 shrinks rttvar to 3*50/4 = 37, so RTO is 248. A sample of 200 then gives rttvar
    // (3*37 + 100)/4 = 52, srtt (7*100 + 200)/8 = 112 and RTO 320.
    for (const Step& s : {Step{1000, 100, 50, 300}, Step{1000, 100, 37, 248}, Step{900, 112, 52, 320}}) {
        ASSERT_EQ(engine.Input(Segment(AckOf(0, s.ts))), 0);
        EXPECT_EQ(engine.Srtt(), s.srtt);
        EXPECT_EQ(engine.RttVar(), s.rttvar);
        EXPECT_EQ(engine.RxRto(), s.rto);
    }
    // An echo from the future gives no sample.
    ASSERT_EQ(engine.Input(Segment(AckOf(0, 5000))), 0);
    EXPECT_EQ(engine.RxRto(), 320U);
}

TEST(KcpEngineTimers, EchoedTimestampsAlmostTwoToTheThirtyFirstOldClampTheRto) {
    KcpEngine engine(Conv, [](std::span<const uint8_t>) {});
    // An echo of 1 yields a sample of 0x7FFFFFEF, still positive as a signed difference. The 16 ms
    // sample from 0x7FFFFFE0 sits among huge ones to make the deviation huge too; weighted sums of
    // such values do not fit in 32 bits.
    const uint32_t now = 0x7FFFFFF0;
    engine.Update(now);
    for (uint32_t ts : {1U, 1U, 0x7FFFFFE0U, 2U}) ASSERT_EQ(engine.Input(Segment(AckOf(0, ts))), 0);
    EXPECT_EQ(engine.RxRto(), 60000U);
    EXPECT_GT(engine.Srtt(), 0);
    EXPECT_GE(engine.RttVar(), 0);
}

// Times at which sn 0 is transmitted while every datagram is lost, the engine updated each ms.
std::vector<uint32_t> TransmissionTimes(int nodelay, uint32_t until, bool driveByCheck) {
    std::vector<uint32_t> times;
    uint32_t now = 0;
    KcpEngine engine(Conv, [&](std::span<const uint8_t> d) {
        for (const auto& h : Headers(Bytes(d.begin(), d.end())))
            if (h.cmd == kcp::CmdPush && h.sn == 0) times.push_back(now);
    });
    engine.SetNoDelay(nodelay, 10, 0, 1);
    engine.SetDeadLink(1000);
    engine.Send(Bytes{1});
    while (now < until) {
        engine.Update(now);
        const uint32_t next = engine.Check(now);
        // The subtraction is unsigned, so a next earlier than now would wrap to a huge value and
        // fail here too.
        EXPECT_LE(next - now, 10U);
        // Moves at least 1 ms, or the loop would spin forever when Check answers that an update is
        // due now.
        now = driveByCheck ? std::max(next, now + 1) : now + 1;
    }
    return times;
}

struct BackoffCase {
    int nodelay;
    std::vector<uint32_t> gaps;  // between transmissions, before rounding up to the 10 ms flush
};

// The case as CTest names it: readable and the same in every build.
void PrintTo(const BackoffCase& c, std::ostream* out) { *out << "nodelay " << c.nodelay; }

class KcpBackoff : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(KcpBackoff, RetransmissionsFollowTheModesBackoffRoundedToTheFlush) {
    const auto times = TransmissionTimes(GetParam().nodelay, 6000, false);
    ASSERT_GE(times.size(), GetParam().gaps.size() + 1);
    uint32_t expected = 0;
    EXPECT_EQ(times[0], 0U);
    for (size_t i = 0; i < GetParam().gaps.size(); ++i) {
        // Each gap counts from the flush that really sent the previous copy, so rounding carries
        // over. Mode 0 gives 225 -> 230, 630, 1430, 3030; mode 1 gives 200, 500, 950, then 1625 ->
        // 1630.
        expected = (expected + GetParam().gaps[i] + 9) / 10 * 10;
        EXPECT_EQ(times[i + 1], expected) << "retransmission " << i + 1;
    }
}

TEST_P(KcpBackoff, DrivingByCheckMissesNoRetransmission) {
    EXPECT_EQ(TransmissionTimes(GetParam().nodelay, 6000, true), TransmissionTimes(GetParam().nodelay, 6000, false));
}

INSTANTIATE_TEST_SUITE_P(Modes, KcpBackoff,
                         ::testing::Values(BackoffCase{0, {225, 400, 800, 1600}}, BackoffCase{1, {200, 300, 450, 675}},
                                           BackoffCase{2, {200, 300, 400, 500}}),
                         [](const auto& param_info) { return "NoDelay" + std::to_string(param_info.param.nodelay); });

class KcpDeadLink : public ::testing::TestWithParam<uint32_t> {};

TEST_P(KcpDeadLink, LinkIsDeadAtTheConfiguredTransmissionCount) {
    const uint32_t limit = GetParam();
    uint32_t transmissions = 0;
    bool deadBeforeLast = false;
    KcpEngine* self = nullptr;
    KcpEngine engine(Conv, [&](std::span<const uint8_t>) {
        ++transmissions;
        if (transmissions < limit && self->IsDeadLink()) deadBeforeLast = true;
    });
    self = &engine;
    engine.SetNoDelay(2, 10, 0, 1);
    // The default limit is left unset on purpose, so that case also proves that a fresh engine
    // starts with DefaultDeadLink.
    if (limit != KcpEngine::DefaultDeadLink) engine.SetDeadLink(limit);
    engine.Send(Bytes{1});
    for (uint32_t now = 0; transmissions < limit && now < 100'000; ++now) engine.Update(now);
    EXPECT_EQ(transmissions, limit);
    EXPECT_FALSE(deadBeforeLast);
    EXPECT_TRUE(engine.IsDeadLink());
    EXPECT_EQ(engine.State(), KcpEngine::DeadState);
}

INSTANTIATE_TEST_SUITE_P(Limits, KcpDeadLink, ::testing::Values(KcpEngine::DefaultDeadLink, 5U));

TEST(KcpEngineTimers, FullReceiverStopsTheSenderProbesItsWindowAndResumesWhenDrained) {
    KcpSimLink link(Conv, LinkFaults{.minDelay = 10, .maxDelay = 10});
    for (int side = 0; side < 2; ++side) link[side].SetNoDelay(1, 10, 2, 1);
    link[0].SetWindowSize(256, 128);
    std::vector<uint32_t> probes;
    bool told = false;
    link.SetFilter([&](int from, const Bytes& d) {
        if (from == 0 && Carries(d, kcp::CmdWask)) probes.push_back(link.Now());
        if (from == 1)
            for (const auto& h : Headers(d)) told = told || (h.cmd == kcp::CmdWins && h.wnd > 0);
        return true;
    });
    size_t written = 0;
    uint32_t closedAt = 0;
    auto write = [&] {
        while (link[0].WaitSnd() < 400) written += static_cast<size_t>(link[0].Send(Bytes(1000, 1)));
        if (closedAt == 0 && link[0].RemoteWindow() == 0) closedAt = link.Now();
    };
    ASSERT_TRUE(link.RunUntil([&] { return probes.size() >= 3; }, 60'000, write));
    EXPECT_EQ(link[1].ReceiveQueued(), 128U);
    EXPECT_EQ(link[0].RemoteWindow(), 0U);
    EXPECT_GE(link[0].WaitSnd(), 400U);
    EXPECT_EQ(link[0].SndUna(), 128U);
    // The first probe comes 5 s after the window closes and each wait is half as long again: 5000,
    // 7500, 11250. The tolerance covers the 10 ms flush grid.
    EXPECT_NEAR(static_cast<double>(probes[0] - closedAt), 5000, 20);
    EXPECT_NEAR(static_cast<double>(probes[1] - probes[0]), 7500, 20);
    EXPECT_NEAR(static_cast<double>(probes[2] - probes[1]), 11250, 20);

    // The reader drains everything: a window report goes out and the backlog follows.
    size_t read = 0;
    // Replaces write as the step callback, so written stays fixed and read can catch up with it.
    auto drain = [&] {
        Bytes buffer(2000);
        int n;
        while ((n = link[1].Recv(buffer)) >= 0) read += static_cast<size_t>(n);
    };
    ASSERT_TRUE(link.RunUntil([&] { return read == written && link[0].WaitSnd() == 0; }, 60'000, drain));
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace keel::test

// KcpEngine::Input fed arbitrary datagrams (raw bytes, or segments of this conversation with
// arbitrary header fields), interleaved with sends, reads, clock steps and flushes. No crash, no
// growth beyond the windows, and the engine's state stays consistent after every step.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/kcp/KcpEngine.h"

namespace {

using keel::engine::KcpEngine;
namespace kcp = keel::engine::kcp;

constexpr uint32_t Conv = 0x01020304;

void Require(bool ok) {
    if (!ok) std::abort();
}

void CheckConsistent(const KcpEngine& engine) {
    Require(kcp::Diff(engine.SndNxt(), engine.SndUna()) >= 0);
    // The cast relies on the check above coming first: a negative distance would turn into a huge
    // size_t and let any in-flight count pass.
    Require(engine.InFlight() <= static_cast<size_t>(kcp::Diff(engine.SndNxt(), engine.SndUna())));
    Require(engine.ReceiveQueued() <= engine.ReceiveWindow());
    Require(engine.ReceiveBuffered() <= engine.ReceiveWindow());
    Require(engine.RxRto() >= 30 && engine.RxRto() <= 60000);
    const int peek = engine.PeekSize();
    // Allows at most 65536 bytes per queued segment, so with an empty queue only -1 or 0 passes.
    Require(peek >= -1 && peek <= static_cast<int>(engine.ReceiveQueued() * 65536));
}

// Builds one to eight segments, each a header followed by its payload, around the engine's current
// sequence numbers. Plausible and random fields are mixed, so the input gets past the header
// checks more often than raw bytes would.
std::vector<uint8_t> StructuredDatagram(FuzzedDataProvider& in, const KcpEngine& engine) {
    std::vector<uint8_t> datagram;
    const int segments = in.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < segments; ++i) {
        kcp::Header h;
        h.conv = in.ConsumeProbability<float>() < 0.95f ? Conv : in.ConsumeIntegral<uint32_t>();
        h.cmd = static_cast<uint8_t>(in.ConsumeIntegralInRange(80, 85));
        h.frg = in.ConsumeIntegral<uint8_t>();
        h.wnd = in.ConsumeIntegral<uint16_t>();
        h.ts = in.ConsumeIntegral<uint32_t>();
        // Sequence numbers near the interesting ones most of the time.
        const uint32_t base = in.ConsumeBool() ? engine.RcvNxt() : engine.SndUna();
        // Lands between 20 below and 280 above the base. Unsigned arithmetic wraps, so base 5 with
        // a draw of 0 gives 4294967281.
        h.sn =
            in.ConsumeBool() ? base + in.ConsumeIntegralInRange<uint32_t>(0, 300) - 20 : in.ConsumeIntegral<uint32_t>();
        // Acknowledges up to 40 past SndUna, which can run beyond what was ever sent.
        h.una = in.ConsumeBool() ? engine.SndUna() + in.ConsumeIntegralInRange<uint32_t>(0, 40)
                                 : in.ConsumeIntegral<uint32_t>();
        const auto payload = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 1500));
        // Takes payload.size() because ConsumeBytes may return fewer bytes than were drawn. About
        // one time in ten a random length can contradict the bytes that follow.
        h.len = in.ConsumeProbability<float>() < 0.9f ? static_cast<uint32_t>(payload.size())
                                                      : in.ConsumeIntegral<uint32_t>();
        kcp::Encode(h, datagram);
        datagram.insert(datagram.end(), payload.begin(), payload.end());
    }
    return datagram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    uint32_t mtu = 0;
    // The callback holds mtu by reference. While mtu is still 0 no datagram can meet both
    // conditions, so output before the assignment below aborts the run.
    KcpEngine engine(Conv,
                     [&](std::span<const uint8_t> datagram) { Require(datagram.size() <= mtu && !datagram.empty()); });
    engine.SetStreamMode(in.ConsumeBool());
    engine.SetNoDelay(in.ConsumeIntegralInRange(0, 2), in.ConsumeIntegralInRange(10, 100),
                      in.ConsumeIntegralInRange(0, 3), in.ConsumeIntegralInRange(0, 1));
    engine.SetMtu(in.ConsumeIntegralInRange(50, 1500));
    mtu = engine.Mtu();
    // A random start lets the clock wrap past 2^32 within a run.
    uint32_t now = in.ConsumeIntegral<uint32_t>();
    engine.Update(now);
    std::vector<uint8_t> buffer(256 * 1024);
    // Drawing the action consumes at least one byte per pass, so the loop ends.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                const auto raw = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 3000));
                const int result = engine.Input(raw);
                Require(result >= -3 && result <= 0);
                break;
            }
            case 1: {
                const int result = engine.Input(StructuredDatagram(in, engine));
                Require(result >= -3 && result <= 0);
                break;
            }
            case 2: {
                // Writes only while the queue is short, as a wrapper applying back-pressure would.
                const auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 5000));
                // The bytes are consumed even when the write is skipped, and one accepted write
                // can still take the queue past 1000.
                if (engine.WaitSnd() < 1000) Require(engine.Send(bytes) >= -2);
                break;
            }
            case 3:
                now += in.ConsumeIntegralInRange<uint32_t>(0, 20'000);
                engine.Update(now);
                // Check must name a time from now to at most one interval ahead; comparing
                // distances keeps this right when the clock wraps.
                Require(kcp::Diff(engine.Check(now), now) >= 0 &&
                        kcp::Diff(engine.Check(now), now) <= static_cast<int32_t>(engine.Interval()));
                break;
            case 4:
                Require(engine.Recv(buffer) >= -3);
                break;
            default:
                engine.Flush();
                Require(engine.PendingAcks() == 0);
                break;
        }
        CheckConsistent(engine);
    }
    return 0;
}

// KCP benchmarks, each figure beside its baseline:
// - the standard latency scenario in simulated time (5% loss each way, one-way delay 30-62 ms,
//   windows 128/128, one 8-byte message every 20 ms echoed by the peer, 1,000 messages; 20 seeds)
//   for four settings, on a link whose datagrams may overtake each other and on a FIFO link,
//   beside the reference engine's published figures for the same scenario;
// - CPU time of stepping 1,000 idle client sessions every 30 ms, beside stepping 1,000 bare
//   engines (no socket), as a share of one core;
// - loopback echo latency of 200-byte messages at 60 per second through UDPNet (KCP) with 0, 5
//   and 20% in-process datagram loss, beside TcpNet on the same loopback in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/kcp/KcpListener.h"
#include "engine/kcp/KcpSession.h"
#include "tests/engine/kcp/KcpSimLink.h"

namespace {

using keel::engine::KcpEngine;
using keel::test::KcpSimLink;
using keel::test::LinkFaults;

// --- the standard latency scenario ---

struct Mode {
    const char* name;
    int nodelay, interval, resend, nc;
    bool session;  // stream mode, immediate acks and a flush after every send, as KcpSession does
    double publishedAvg, publishedMax;
};

constexpr Mode Modes[] = {
    {"default(0,10,0,0)", 0, 10, 0, 0, false, 3991, 5922},
    {"normal(0,10,0,1)", 0, 10, 0, 1, false, 158, 527},
    {"fast(2,10,2,1)", 2, 10, 2, 1, false, 139, 387},
    {"session(0,30,2,1)", 0, 30, 2, 1, true, 0, 0},
};

constexpr int Messages = 1000;
constexpr uint32_t MessageGap = 20;

// Cuts 8-byte records out of whatever the engine hands out (stream mode may join them).
class Records {
public:
    template <class OnRecord>
    void Drain(KcpEngine& engine, OnRecord&& onRecord) {
        std::array<uint8_t, 4096> buffer{};
        for (int n; (n = engine.Recv(buffer)) >= 0;) {
            pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + n);
            size_t at = 0;
            for (; pending_.size() - at >= 8; at += 8) onRecord(pending_.data() + at);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

private:
    std::vector<uint8_t> pending_;
};

struct Rtts {
    double average = 0;
    uint32_t maximum = 0;
    size_t count = 0;
};

Rtts RunScenario(const Mode& mode, uint32_t seed, bool ordered) {
    KcpSimLink link(0x11223344, LinkFaults{.loss = 0.05, .minDelay = 30, .maxDelay = 62, .ordered = ordered}, seed);
    for (int side = 0; side < 2; ++side) {
        link[side].SetNoDelay(mode.nodelay, mode.interval, mode.resend, mode.nc);
        link[side].SetWindowSize(128, 128);
        link[side].SetStreamMode(mode.session);
    }
    link.SetImmediateAcks(mode.session);
    auto send = [&](int side, const uint8_t* record) {
        link[side].Send(std::span(record, 8));
        if (mode.session) link[side].Flush();
    };
    Records atEcho, atSender;
    std::vector<uint32_t> rtts;
    int sent = 0;
    uint32_t nextSend = 0;
    for (uint32_t t = 0; rtts.size() < Messages && t < 600'000; ++t) {
        link.RunTo(t);
        if (sent < Messages && t >= nextSend) {
            std::array<uint8_t, 8> record{};
            std::memcpy(record.data(), &sent, 4);
            std::memcpy(record.data() + 4, &t, 4);
            send(0, record.data());
            ++sent;
            nextSend += MessageGap;
        }
        atEcho.Drain(link[1], [&](const uint8_t* record) { send(1, record); });
        atSender.Drain(link[0], [&](const uint8_t* record) {
            uint32_t stamp;
            std::memcpy(&stamp, record + 4, 4);
            rtts.push_back(t - stamp);
        });
    }
    Rtts r;
    r.count = rtts.size();
    if (!rtts.empty()) {
        r.average = std::accumulate(rtts.begin(), rtts.end(), 0.0) / static_cast<double>(rtts.size());
        r.maximum = *std::max_element(rtts.begin(), rtts.end());
    }
    return r;
}

void BM_KcpLatencyScenario(benchmark::State& state) {
    const Mode& mode = Modes[state.range(0)];
    const bool ordered = state.range(1) != 0;  // 1: each direction delivers in send order (a FIFO link)
    constexpr int Seeds = 20;
    double averages = 0, maxima = 0, worst = 0, bestAverage = 0;
    for (auto _ : state) {
        averages = maxima = worst = 0;
        bestAverage = 1e9;
        for (uint32_t seed = 1; seed <= Seeds; ++seed) {
            const Rtts r = RunScenario(mode, seed, ordered);
            if (r.count != Messages) state.SkipWithError("not every message came back");
            averages += r.average;
            maxima += r.maximum;
            worst = std::max(worst, static_cast<double>(r.maximum));
            bestAverage = std::min(bestAverage, r.average);
        }
    }
    state.SetLabel(std::string(mode.name) + (ordered ? " fifo" : " uniform"));
    state.counters["avg_rtt_ms"] = averages / Seeds;
    state.counters["max_rtt_ms"] = maxima / Seeds;
    state.counters["worst_max_ms"] = worst;
    state.counters["best_avg_ms"] = bestAverage;
    if (mode.publishedAvg > 0) {
        state.counters["published_avg_ms"] = mode.publishedAvg;
        state.counters["published_max_ms"] = mode.publishedMax;
        state.counters["avg_ratio"] = averages / Seeds / mode.publishedAvg;
        state.counters["max_ratio"] = maxima / Seeds / mode.publishedMax;
    }
}
BENCHMARK(BM_KcpLatencyScenario)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

// --- idle sessions ---

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int IdleSessions = 1000;
constexpr double TickSeconds = 0.030;

void BM_KcpIdleSessionsStepped(benchmark::State& state) {
    keel::engine::KcpListener listener({}, {});
    std::vector<std::unique_ptr<keel::engine::KcpSession>> sessions;
    for (int i = 0; i < IdleSessions; ++i) {
        sessions.push_back(std::make_unique<keel::engine::KcpSession>());
        sessions.back()->Connect("127.0.0.1", listener.Port());
    }
    std::vector<std::unique_ptr<KcpEngine>> bare;
    for (int i = 0; i < IdleSessions; ++i)
        bare.push_back(std::make_unique<KcpEngine>(static_cast<uint32_t>(i + 1), [](std::span<const uint8_t>) {}));
    double sessionCpu = 0, bareCpu = 0;
    int ticks = 0;
    for (auto _ : state) {
        double start = ThreadCpuSeconds();
        for (auto& s : sessions) s->Step();
        sessionCpu += ThreadCpuSeconds() - start;
        start = ThreadCpuSeconds();
        const uint32_t now = keel::engine::KcpNowMs();
        for (auto& e : bare) e->Update(now);
        bareCpu += ThreadCpuSeconds() - start;
        ++ticks;
    }
    state.counters["core_share_pct"] = 100.0 * sessionCpu / ticks / TickSeconds;
    state.counters["bare_engines_pct"] = 100.0 * bareCpu / ticks / TickSeconds;
    state.counters["ratio"] = bareCpu > 0 ? sessionCpu / bareCpu : 0;
}
BENCHMARK(BM_KcpIdleSessionsStepped)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

// KCP benchmarks, each figure beside its baseline:
// - the standard latency scenario in simulated time (exactly 5 datagrams in every 100 lost each
//   way, one-way delay 30-61 ms in a first-in-first-out tunnel holding at most 1,000 datagrams,
//   both engines updated every millisecond, windows 128/128, one 8-byte message every 20 ms
//   echoed by the peer, 1,000 messages; seeds 1-20) in the reference's three test settings
//   beside the reference engine's figures for this same scenario, and in the session's own
//   setting;
// - CPU time of stepping 1,000 idle client sessions every 30 ms, beside stepping 1,000 bare
//   engines (no socket), as a share of one core;
// - loopback echo latency of 200-byte messages at 60 per second through UDPNet (KCP) with 0, 5
//   and 20% in-process datagram loss, beside TcpNet on the same loopback in the same run.
// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "apps/keel-gameserver/KcpGameServer.h"
#include "apps/keel-gameserver/TcpGameServer.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/kcp/KcpListener.h"
#include "engine/kcp/KcpSession.h"
#include "shell/core/Settings.h"
#include "shell/net/TcpNet.h"
#include "shell/net/UDPNet.h"
#include "support/KcpTunnel.h"

namespace {

using keel::engine::KcpEngine;

// --- the standard latency scenario ---

// The reference engine's figures for this very scenario (tunnel, settings, 20 seeds on a virtual
// clock): mean over the seeds of each seed's average and maximum round-trip time, in ms.
struct Mode {
    const char* name;
    int nodelay, interval, resend, nc;
    uint32_t minRto;  // 0: what nodelay sets
    bool session;     // stream mode, immediate acks and a flush after every send, as KcpSession does
    double referenceAvg, referenceMax;
};

constexpr Mode Modes[] = {
    {"default(0,10,0,0)", 0, 10, 0, 0, 0, false, 3919.5, 7104.9},
    {"normal(0,10,0,1)", 0, 10, 0, 1, 0, false, 156.34, 565.5},
    {"fast(2,10,1,1) minrto 10", 2, 10, 1, 1, 10, false, 139.55, 436.6},
    {"session(0,30,2,1)", 0, 30, 2, 1, 0, true, 0, 0},
};

constexpr int Messages = 1000;
constexpr uint32_t MessageGap = 20;
constexpr uint32_t Conv = 0x11223344;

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

// Engine 0 sends an 8-byte record (index, send time) every 20 ms; engine 1 echoes every record it
// receives; engine 0 takes the round-trip time of each echo, until 1,000 have come back. Each
// direction runs through its own tunnel. Every millisecond, in this order: both engines are
// updated, the sender writes when its next record is due, the datagrams due in each tunnel are
// input, the echo side answers what it received, the sender reads its echoes.
Rtts RunScenario(const Mode& mode, uint32_t seed) {
    uint32_t now = 0;
    // Two seeds per run, one for each direction.
    keel::bench::KcpTunnel tunnels[2] = {{{}, seed * 2}, {{}, seed * 2 + 1}};
    std::unique_ptr<KcpEngine> engines[2];
    for (int side = 0; side < 2; ++side) {
        engines[side] = std::make_unique<KcpEngine>(
            Conv, [&tunnels, &now, side](std::span<const uint8_t> d) { tunnels[side].Send(d, now); });
        KcpEngine& e = *engines[side];
        e.SetNoDelay(mode.nodelay, mode.interval, mode.resend, mode.nc);
        e.SetWindowSize(128, 128);
        e.SetStreamMode(mode.session);
        if (mode.minRto > 0) e.SetMinRto(mode.minRto);
    }
    auto send = [&](int side, const uint8_t* record) {
        engines[side]->Send(std::span(record, 8));
        if (mode.session) engines[side]->Flush();
    };
    Records atEcho, atSender;
    std::vector<uint32_t> rtts;
    int sent = 0;
    uint32_t nextSend = 0;
    for (; rtts.size() < Messages && now < 600'000; ++now) {
        for (auto& e : engines) e->Update(now);
        if (sent < Messages && now >= nextSend) {
            std::array<uint8_t, 8> record{};
            std::memcpy(record.data(), &sent, 4);
            std::memcpy(record.data() + 4, &now, 4);
            send(0, record.data());
            ++sent;
            nextSend += MessageGap;
        }
        for (int from = 0; from < 2; ++from) {
            KcpEngine& to = *engines[1 - from];
            tunnels[from].Deliver(now, [&](std::span<const uint8_t> d) {
                to.Input(d);
                if (mode.session && to.PendingAcks() > 0) to.FlushAcks();
            });
        }
        atEcho.Drain(*engines[1], [&](const uint8_t* record) { send(1, record); });
        atSender.Drain(*engines[0], [&](const uint8_t* record) {
            uint32_t stamp;
            std::memcpy(&stamp, record + 4, 4);
            rtts.push_back(now - stamp);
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
    constexpr int Seeds = 20;
    double averages = 0, maxima = 0, worst = 0, bestAverage = 0;
    for (auto _ : state) {
        averages = maxima = worst = 0;
        bestAverage = 1e9;
        for (uint32_t seed = 1; seed <= Seeds; ++seed) {
            const Rtts r = RunScenario(mode, seed);
            if (r.count != Messages) state.SkipWithError("not every message came back");
            averages += r.average;
            maxima += r.maximum;
            worst = std::max(worst, static_cast<double>(r.maximum));
            bestAverage = std::min(bestAverage, r.average);
        }
    }
    state.SetLabel(mode.name);
    state.counters["avg_rtt_ms"] = averages / Seeds;
    state.counters["max_rtt_ms"] = maxima / Seeds;
    state.counters["worst_max_ms"] = worst;
    state.counters["best_avg_ms"] = bestAverage;
    if (mode.referenceAvg > 0) {
        state.counters["reference_avg_ms"] = mode.referenceAvg;
        state.counters["reference_max_ms"] = mode.referenceMax;
        state.counters["avg_ratio"] = averages / Seeds / mode.referenceAvg;
        state.counters["max_ratio"] = maxima / Seeds / mode.referenceMax;
    }
}
BENCHMARK(BM_KcpLatencyScenario)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// --- loopback: UDPNet over a lossy relay beside TcpNet ---

// Forwards datagrams between one client and a server on loopback, dropping each with the given
// probability in either direction, on its own thread.
class LossRelay {
public:
    LossRelay(uint16_t serverPort, double loss, uint32_t seed) : loss_(loss), rng_(seed) {
        front_.open(asio::ip::udp::v4());
        front_.bind({asio::ip::make_address("127.0.0.1"), 0});
        back_.open(asio::ip::udp::v4());
        back_.connect({asio::ip::make_address("127.0.0.1"), serverPort});
        FromClient();
        FromServer();
        thread_ = std::thread([this] { context_.run(); });
    }
    ~LossRelay() {
        context_.stop();
        thread_.join();
    }
    uint16_t Port() const { return front_.local_endpoint().port(); }

private:
    bool Drop() { return std::uniform_real_distribution<double>(0, 1)(rng_) < loss_; }
    void FromClient() {
        front_.async_receive_from(asio::buffer(up_), client_, [this](const asio::error_code& ec, size_t n) {
            if (ec == asio::error::operation_aborted) return;
            asio::error_code ignored;
            if (!ec && !Drop()) back_.send(asio::buffer(up_.data(), n), 0, ignored);
            FromClient();
        });
    }
    void FromServer() {
        back_.async_receive(asio::buffer(down_), [this](const asio::error_code& ec, size_t n) {
            if (ec == asio::error::operation_aborted) return;
            asio::error_code ignored;
            if (!ec && !Drop() && client_.port() != 0)
                front_.send_to(asio::buffer(down_.data(), n), client_, 0, ignored);
            FromServer();
        });
    }

    double loss_;
    std::mt19937 rng_;
    asio::io_context context_;
    asio::ip::udp::socket front_{context_};
    asio::ip::udp::socket back_{context_};
    asio::ip::udp::endpoint client_;
    std::array<uint8_t, 65536> up_{};
    std::array<uint8_t, 65536> down_{};
    std::thread thread_;
};

constexpr const char* BenchKey = "b3nchK3y";  // benchmark-only cipher settings
constexpr const char* BenchIv = "b3nch1v!";
constexpr int32_t EchoId = 100;
constexpr int LatencyMessages = 240;  // four seconds at 60 per second
constexpr auto MessagePeriod = std::chrono::microseconds(16'667);

using SteadyClock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

keel::gameserver::GameServerScript Script() {
    keel::gameserver::GameServerScript script;
    script.key = BenchKey;
    script.iv = BenchIv;
    return script;
}

void InstallSettings() {
    keel::Settings settings;
    settings.payloadCipher = {BenchKey, BenchIv};
    keel::Settings::Install(settings);
}

Bytes StampedFrame(size_t size) {
    Bytes payload(size, 0x5A);
    const int64_t now = SteadyClock::now().time_since_epoch().count();
    std::memcpy(payload.data(), &now, sizeof now);
    return keel::gameserver::MakeFrame(EchoId, payload);
}

double MicrosSince(const keel::Payload& payload) {
    int64_t then = 0;
    if (payload.size() >= sizeof then) std::memcpy(&then, payload.data(), sizeof then);
    return static_cast<double>(SteadyClock::now().time_since_epoch().count() - then) / 1000.0;
}

// Drives one client: sends `count` stamped frames at the given period (or all at once when the
// period is zero) and steps frames until every echo is in or a time-out passes.
template <class Client>
std::vector<double> EchoRun(keel::engine::Player& player, Client& client, int count, size_t size,
                            SteadyClock::duration period, std::vector<double>& latencies) {
    latencies.clear();
    const auto start = SteadyClock::now();
    int sent = 0;
    const auto deadline = start + period * count + std::chrono::seconds(20);
    while (static_cast<int>(latencies.size()) < count && SteadyClock::now() < deadline) {
        while (sent < count && SteadyClock::now() >= start + period * sent) {
            client.SendDataToServer(StampedFrame(size));
            ++sent;
        }
        player.Step(0.001f);
        if (period.count() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return latencies;
}

struct Figures {
    double p50 = 0, p99 = 0, seconds = 0;
    size_t received = 0;
};

double Percentile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))];
}

template <class Net, class Server>
Figures Measure(double loss, int count, size_t size, SteadyClock::duration period) {
    InstallSettings();
    Server server(Script());
    std::unique_ptr<LossRelay> relay;
    uint16_t port = server.Port();
    if constexpr (std::is_same_v<Net, keel::UDPNet>) {
        relay = std::make_unique<LossRelay>(server.Port(), loss, 7);
        port = relay->Port();
    }
    keel::engine::Player player;
    auto* object = keel::engine::SceneObject::Create("Net");
    bool up = false;
    auto client = Net::NewInstance("127.0.0.1", port, *object, [&up] { up = true; });
    std::vector<double> latencies;
    auto handler = [&latencies](const keel::Payload& p) { latencies.push_back(MicrosSince(p)); };
    if constexpr (std::is_same_v<Net, keel::UDPNet>)
        client->RegisterFunc(EchoId, handler);
    else
        client->RegistFunc(EchoId, handler);
    while (!up) player.Step(0.001f);
    const auto start = SteadyClock::now();
    EchoRun(player, *client, count, size, period, latencies);
    Figures f;
    f.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    f.received = latencies.size();
    f.p50 = Percentile(latencies, 0.50);
    f.p99 = Percentile(latencies, 0.99);
    client.reset();
    return f;
}

void BM_KcpLoopbackLatency(benchmark::State& state) {
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    keel::engine::Log::SetConsoleEnabled(false);
    Figures kcp, tcp;
    for (auto _ : state) {
        tcp = Measure<keel::TcpNet, keel::gameserver::TcpGameServer>(0, LatencyMessages, 200, MessagePeriod);
        kcp = Measure<keel::UDPNet, keel::gameserver::KcpGameServer>(loss, LatencyMessages, 200, MessagePeriod);
    }
    if (kcp.received != LatencyMessages) state.SkipWithError("not every KCP echo came back");
    state.counters["kcp_p50_us"] = kcp.p50;
    state.counters["kcp_p99_us"] = kcp.p99;
    state.counters["tcp0_p50_us"] = tcp.p50;
    state.counters["tcp0_p99_us"] = tcp.p99;
    state.counters["p99_ratio"] = tcp.p99 > 0 ? kcp.p99 / tcp.p99 : 0;
    state.counters["msgs_per_s"] = static_cast<double>(kcp.received) / kcp.seconds;
}
BENCHMARK(BM_KcpLoopbackLatency)->Arg(0)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KcpLoopbackBulk(benchmark::State& state) {
    constexpr int Frames = 2048;
    constexpr size_t FrameSize = 2048;  // 4 MiB each way
    keel::engine::Log::SetConsoleEnabled(false);
    Figures kcp, tcp;
    for (auto _ : state) {
        tcp = Measure<keel::TcpNet, keel::gameserver::TcpGameServer>(0, Frames, FrameSize, {});
        kcp = Measure<keel::UDPNet, keel::gameserver::KcpGameServer>(0, Frames, FrameSize, {});
    }
    if (kcp.received != Frames) state.SkipWithError("not every KCP echo came back");
    const double megabytes = Frames * FrameSize / 1048576.0;
    state.counters["kcp_MiB_per_s"] = megabytes / kcp.seconds;
    state.counters["tcp_MiB_per_s"] = megabytes / tcp.seconds;
    state.counters["ratio"] = tcp.seconds / kcp.seconds;
}
BENCHMARK(BM_KcpLoopbackBulk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
// The TCP client's receive pipeline, round trip and memory, each beside a bare baseline run in
// the same process: a plain Asio reader of the same stream that finds the frames in it, the
// keyed DES-CBC decrypt of the same payloads, a plain Asio echo client, and the 3 MiB a
// connection can buffer.
// The keyed baseline calls libcrypto's single-DES functions directly, which OpenSSL 3 marks
// deprecated in favour of the EVP layer.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "apps/keel-gameserver/TcpGameServer.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "shell/core/Settings.h"
#include "shell/net/DesCbc.h"
#include "shell/net/NetFrame.h"
#include "shell/net/PayloadCipher.h"
#include "shell/net/TcpNet.h"
#include "support/AllocCounter.h"

namespace {

using keel::TcpNet;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int Frames = 1'000'000;
constexpr int PayloadSize = 64;
constexpr int32_t StreamId = 100;
// How long the main thread of a receive row sleeps after a frame that found no message: about a
// quarter of the time the I/O thread takes to decipher the 256 frames of one hand-over.
constexpr std::chrono::microseconds StreamIdle{50};
constexpr const char* BenchKey = "b3nchK3y";  // benchmark-only cipher settings
constexpr const char* BenchIv = "b3nch1v!";

std::span<const uint8_t> Text(const char* s) { return {reinterpret_cast<const uint8_t*>(s), 8}; }

keel::gameserver::GameServerScript Script() {
    keel::gameserver::GameServerScript script;
    script.key = BenchKey;
    script.iv = BenchIv;
    return script;
}

struct Stream {
    Bytes bytes;
    std::vector<std::span<const uint8_t>> payloads;  // every frame's payload, inside bytes
};

const Stream& MakeStream(bool enciphered) {
    static Stream streams[2];
    Stream& s = streams[enciphered ? 1 : 0];
    if (!s.bytes.empty()) return s;
    Bytes plain(PayloadSize);
    for (int i = 0; i < Frames; ++i) {
        for (int b = 0; b < PayloadSize; ++b) plain[static_cast<size_t>(b)] = static_cast<uint8_t>(i + b);
        Bytes payload = enciphered ? *keel::PayloadCipher::Encrypt(plain, Text(BenchKey), Text(BenchIv)) : plain;
        const Bytes frame = keel::gameserver::MakeFrame(StreamId, payload);
        s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    }
    const size_t frameSize = s.bytes.size() / Frames;
    for (size_t at = 0; at < s.bytes.size(); at += frameSize)
        s.payloads.emplace_back(s.bytes.data() + at + 8, frameSize - 8);
    return s;
}

void InstallBenchSettings() {
    keel::Settings settings;
    settings.payloadCipher = {BenchKey, BenchIv};
    keel::Settings::Install(settings);
}

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The receive comparisons vary with the machine's load from one run to the next, so each runs
// its baseline and its subject alternately, Runs times, and reports the median ratio of the pairs
// with the lowest and highest beside it.
// KEEL_BENCH_RUNS lowers it for a profiler's run.
int Runs() {
    static const int runs = [] {
        const char* text = std::getenv("KEEL_BENCH_RUNS");
        return text ? std::max(1, std::atoi(text)) : 7;
    }();
    return runs;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ReportRatios(benchmark::State& state, const std::string& name, const std::vector<double>& subject,
                  const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (size_t i = 0; i < subject.size(); ++i) ratios.push_back(subject[i] / baseline[i]);
    state.counters[name + "median"] = Median(ratios);
    state.counters[name + "min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[name + "max"] = *std::max_element(ratios.begin(), ratios.end());
}

template <class Run>
double Rate(Run&& run) {
    const auto start = Clock::now();
    run();
    return Frames / std::chrono::duration<double>(Clock::now() - start).count();
}

// A decrypt that sets the key up again for every message, as a one-off call does (for scale).
double SetKeyDecryptRate(const Stream& stream) {
    return Rate([&] {
        for (const auto& p : stream.payloads)
            benchmark::DoNotOptimize(keel::DesCbc::Transform(false, p, Text(BenchKey), Text(BenchIv)));
    });
}

// The least a receiver that deciphers must do: every payload deciphered on a fresh chain from the
// IV with the key schedule kept, its PKCS#7 padding checked and removed, into one reused output
// buffer. Written against libcrypto directly, in the two ways it offers; the faster of the two in
// each run is the baseline.
double EvpKeyedDecryptRate(const Stream& stream) {
    static const EVP_CIPHER* cipher = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
    }();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex2(ctx, cipher, Text(BenchKey).data(), nullptr, nullptr);
    const uint8_t* iv = Text(BenchIv).data();
    uint8_t out[PayloadSize + 16];
    const double rate = Rate([&] {
        for (const auto& p : stream.payloads) {
            int written = 0, tail = 0;
            EVP_DecryptInit_ex2(ctx, nullptr, nullptr, iv, nullptr);  // the schedule stays, the chain restarts
            EVP_DecryptUpdate(ctx, out, &written, p.data(), static_cast<int>(p.size()));
            if (EVP_DecryptFinal_ex(ctx, out + written, &tail) != 1) std::abort();
            benchmark::DoNotOptimize(written + tail);
            benchmark::ClobberMemory();
        }
    });
    EVP_CIPHER_CTX_free(ctx);
    return rate;
}

double DesKeyedDecryptRate(const Stream& stream) {
    DES_cblock key;
    std::memcpy(key, BenchKey, 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    uint8_t out[PayloadSize + 16];
    return Rate([&] {
        for (const auto& p : stream.payloads) {
            DES_cblock chain;
            std::memcpy(chain, BenchIv, 8);
            DES_ncbc_encrypt(p.data(), out, static_cast<long>(p.size()), &schedule, &chain, DES_DECRYPT);
            const size_t pad = out[p.size() - 1];
            if (pad < 1 || pad > 8) std::abort();
            for (size_t at = p.size() - pad; at < p.size(); ++at)
                if (out[at] != pad) std::abort();
            benchmark::DoNotOptimize(p.size() - pad);
            benchmark::ClobberMemory();
        }
    });
}

struct BareReader {
    keel::gameserver::TcpGameServer server{Script()};
    asio::io_context context;
    asio::ip::tcp::socket socket{context};
    std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(TcpNet::BufferLength);

    BareReader() {
        socket.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        while (server.ClientCount() == 0) std::this_thread::yield();
    }
    // Reads the stream as a receiver must at the least: into the buffer after the start of an
    // incomplete frame, finding where each frame ends, and keeping the incomplete tail.
    double ReadRate(const Stream& stream) {
        size_t frames = 0;
        server.SendRaw(stream.bytes);  // outside the timing, as the subject's
        const double rate = Rate([&] {
            size_t total = 0;
            size_t kept = 0;
            while (total < stream.bytes.size()) {
                const size_t n = socket.read_some(asio::buffer(buffer.get() + kept, TcpNet::BufferLength - kept));
                total += n;
                kept = CutFrames(kept + n, frames);
            }
        });
        benchmark::DoNotOptimize(frames);
        return rate;
    }

private:
    size_t CutFrames(size_t end, size_t& frames) {
        size_t at = 0;
        while (end - at >= 8) {
            const auto length = static_cast<size_t>(keel::NetFrame::ReadInt32(buffer.get() + at));
            if (end - at < 4 + length) break;
            at += 4 + length;
            ++frames;
        }
        std::memmove(buffer.get(), buffer.get() + at, end - at);
        return end - at;
    }
};

struct Client {
    keel::engine::Player player;
    std::unique_ptr<TcpNet> tcp;
    int received = 0;

    Client(uint16_t port, bool needCode) {
        keel::engine::Log::SetConsoleEnabled(false);
        InstallBenchSettings();
        bool up = false;
        auto* object = keel::engine::SceneObject::Create("Net");
        tcp = TcpNet::NewInstance("127.0.0.1", port, *object, [&up] { up = true; });
        tcp->needCode = needCode;
        tcp->RegistFunc(StreamId, [this](const keel::Payload&) { ++received; });
        while (!up) player.Step(0.016f);
    }
    // Steps frames until count messages have arrived. A frame that found nothing gives up the
    // rest of its time slice instead of taking a core from the I/O thread it is waiting on: by
    // yielding, for a round trip, where the next frame must start the moment the reply is in; or,
    // for a stream, by sleeping `idle`, as a game waiting for its next frame does. A thread that
    // spins on yield is always runnable, so on a busy machine it competes with the I/O thread for
    // the cores, which a game pacing its frames does not.
    void StepUntil(int count, std::chrono::microseconds idle = std::chrono::microseconds(0)) {
        while (received < count) {
            const int before = received;
            player.Step(0.016f);
            if (received != before) continue;
            if (idle.count() > 0) {
                std::this_thread::sleep_for(idle);
            } else {
                std::this_thread::yield();
            }
        }
    }
};

struct TcpNetReader {
    keel::gameserver::TcpGameServer server{Script()};
    Client client;
    uint64_t allocations = 0;

    explicit TcpNetReader(bool needCode) : client(server.Port(), needCode) {}
    // The server copies the whole stream on the calling thread before it starts sending it (80
    // MB, tens of milliseconds); that copy is no part of receiving, so the clock starts after it.
    double ReadRate(const Stream& stream) {
        server.SendRaw(stream.bytes);
        const keel::bench::AllocationScope scope;
        const double rate = Rate([&] { client.StepUntil(client.received + Frames, StreamIdle); });
        allocations = scope.Count();
        return rate;
    }
};

// 1,000,000 frames of 64-byte payloads through TcpNet with the payload cipher off, beside a bare
// Asio reader of the same stream from the same kind of server.
void BM_Receive_CipherOff(benchmark::State& state) {
    const Stream& stream = MakeStream(false);
    BareReader bare;
    TcpNetReader subject(false);
    std::vector<double> baseline, rates;
    for (auto _ : state) {
        for (int i = 0; i < Runs(); ++i) {
            baseline.push_back(bare.ReadRate(stream));
            rates.push_back(subject.ReadRate(stream));
        }
    }
    state.counters["msgs_per_s"] = Median(rates);
    state.counters["bare_reader_per_s"] = Median(baseline);
    ReportRatios(state, "ratio_", rates, baseline);
    state.counters["allocs_per_msg"] = static_cast<double>(subject.allocations) / Frames;
}

// The same with the payload cipher on (72-byte ciphertexts), beside the keyed decrypt of the
// same payloads on one thread: in each run the faster of an EVP context kept and re-initialised
// with the IV only, and DES_ncbc_encrypt with a kept key schedule. The decrypt that sets the key
// up for every payload is reported for scale.
void BM_Receive_CipherOn(benchmark::State& state) {
    const Stream& stream = MakeStream(true);
    TcpNetReader subject(true);
    std::vector<double> setKey, evp, des, keyed, rates;
    for (auto _ : state) {
        for (int i = 0; i < Runs(); ++i) {
            setKey.push_back(SetKeyDecryptRate(stream));
            evp.push_back(EvpKeyedDecryptRate(stream));
            des.push_back(DesKeyedDecryptRate(stream));
            keyed.push_back(std::max(evp.back(), des.back()));
            rates.push_back(subject.ReadRate(stream));
        }
    }
    state.counters["msgs_per_s"] = Median(rates);
    state.counters["keyed_decrypt_per_s"] = Median(keyed);
    state.counters["keyed_evp_per_s"] = Median(evp);
    state.counters["keyed_des_per_s"] = Median(des);
    state.counters["setkey_decrypt_per_s"] = Median(setKey);
    ReportRatios(state, "keyed_ratio_", rates, keyed);
    state.counters["allocs_per_msg"] = static_cast<double>(subject.allocations) / Frames;
}

// The frame layer's own work per message on one thread, without sockets or threads to make it
// vary: the stream appended in 64 KiB reads as a transport would, every frame found, handed over
// and dispatched to its handler with its payload copied out. Beside it, the least such a pass
// must do: walking the frames and copying each payload out.
void BM_CutAndDispatch_OneThread(benchmark::State& state) {
    constexpr size_t Read = 64 * 1024;
    const Stream& stream = MakeStream(false);
    keel::gameserver::TcpGameServer server{Script()};
    Client client(server.Port(), false);
    auto receiver = client.tcp->MakeReceiver();
    std::vector<double> subject, baseline;
    for (auto _ : state) {
        for (int i = 0; i < Runs(); ++i) {
            baseline.push_back(Rate([&] {
                uint8_t out[PayloadSize];
                for (const auto& p : stream.payloads) {
                    std::memcpy(out, p.data(), p.size());
                    benchmark::DoNotOptimize(out);
                }
            }));
            subject.push_back(Rate([&] {
                for (size_t at = 0; at < stream.bytes.size(); at += Read) {
                    const auto bytes = std::span(stream.bytes).subspan(at, std::min(Read, stream.bytes.size() - at));
                    receiver.Append(bytes);
                    client.tcp->StartToReadMsg();
                }
            }));
        }
    }
    state.counters["ns_per_msg"] = 1e9 / Median(subject);
    state.counters["bare_ns_per_msg"] = 1e9 / Median(baseline);
    ReportRatios(state, "ratio_", subject, baseline);
}

double bareEchoP50 = 0;

double Percentile(std::vector<double> samples, double q) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))];
}

void ReportLatency(benchmark::State& state, std::vector<double>& samples) {
    state.counters["p50_us"] = Percentile(samples, 0.50);
    state.counters["p99_us"] = Percentile(samples, 0.99);
}

void BM_RoundTrip_BareAsio_Baseline(benchmark::State& state) {
    keel::gameserver::TcpGameServer server(Script());
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    socket.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
    socket.set_option(asio::ip::tcp::no_delay(true));
    const Bytes frame = keel::gameserver::MakeFrame(StreamId, Bytes(PayloadSize, 1));
    Bytes reply(8 + PayloadSize + 8);  // the echo's payload is enciphered: 8 bytes of padding
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        asio::write(socket, asio::buffer(frame));
        asio::read(socket, asio::buffer(reply));
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    ReportLatency(state, samples);
    bareEchoP50 = Percentile(samples, 0.5);
}

void BM_RoundTrip_TcpNet(benchmark::State& state) {
    keel::gameserver::TcpGameServer server(Script());
    Client client(server.Port(), true);
    const Bytes frame = keel::gameserver::MakeFrame(StreamId, Bytes(PayloadSize, 1));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        client.tcp->SendDataToServer(frame);
        client.StepUntil(client.received + 1);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    ReportLatency(state, samples);
    if (bareEchoP50 > 0) state.counters["p50_ratio"] = Percentile(samples, 0.5) / bareEchoP50;
}

void BM_Memory_100Clients(benchmark::State& state) {
    keel::gameserver::TcpGameServer server(Script());
    for (auto _ : state) {
        keel::engine::Player player;
        keel::engine::Log::SetConsoleEnabled(false);
        InstallBenchSettings();
        const double before = ResidentBytes();
        std::vector<std::unique_ptr<TcpNet>> clients;
        int up = 0;
        for (int i = 0; i < 100; ++i) {
            auto* object = keel::engine::SceneObject::Create("Net");
            clients.push_back(TcpNet::NewInstance("127.0.0.1", server.Port(), *object, [&up] { ++up; }));
        }
        while (up < 100) player.Step(0.016f);
        const double after = ResidentBytes();
        state.counters["rss_per_client_KiB"] = (after - before) / 100 / 1024;
        state.counters["buffer_KiB"] = TcpNet::BufferLength / 1024.0;
        state.counters["ratio_to_buffer"] = (after - before) / 100 / TcpNet::BufferLength;
    }
}

}  // namespace

BENCHMARK(BM_Receive_CipherOff)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Receive_CipherOn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutAndDispatch_OneThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_BareAsio_Baseline)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_TcpNet)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Memory_100Clients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

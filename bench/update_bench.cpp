// The update engine against keel-serve on loopback (the program built beside this benchmark):
// - a remote update of 200 bundles of 256 KiB, frames stepped back to back, paired in every
//   repetition with the curl tool fetching the same 200 URLs one after the other in one process
//   into files (the baseline); each reports the medians, the ratio of each pair's times and the
//   spread of those ratios, so one noisy pair cannot swing the figure;
// - the same with one transfer at a time, and with the bundle cache on a memory file system
//   (/dev/shm), which leaves out the cache's flush to disk;
// - the same update under a 60 fps frame cap, reporting frames per remote bundle;
// - 2,000 bundles of 8 KiB behind a 50 ms round trip (keel-serve --latency-ms 50) at 60 fps, one
//   transfer at a time against the default in the same run;
// - a start from the cache with 100 bundles, back to back and under the 60 fps cap (its frames);
// - the peak resident memory of an update of one 150 MB bundle over that of a 1 KiB one;
// - 206 bundles (200 of 256 KiB and a few larger and smaller) served by nginx (nginx-light, a
//   server we did not write) on a free loopback port, back to back and at 60 fps, and the same
//   files behind keel-serve --latency-ms 50 at 60 fps, each paired with curl --parallel
//   --parallel-immediate --parallel-max 4 fetching the same files into files on the same disk;
//   these also report the main thread's time per frame (the frame's share of the update); and
//   the peak resident memory of that update from nginx beside that of a 1 KiB one.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "support/Files.h"
#include "support/KeelServe.h"
#include "support/Spawn.h"
#include "support/UpdateWorkspace.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace keel;
using Clock = std::chrono::steady_clock;

constexpr int kRemoteBundles = 200;
constexpr size_t kRemotePayload = 256 * 1024;
constexpr int kSmallBundles = 2000;
constexpr size_t kSmallPayload = 8 * 1024;
constexpr int kSmallLatencyMs = 50;
constexpr int kCachedBundles = 100;
constexpr float k60fps = 1.0F / 60;

using keel::bench::Spawn;

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) { keel::test::WriteBytes(path, bytes); }
void WriteFile(const fs::path& path, std::string_view text) { keel::test::WriteText(path, text); }

std::string BundleName(size_t i) { return fmt::format("b{:04}_p", i); }

// Bundles of incompressible bytes, so each file is about the payload's size; built on all cores.
std::vector<std::vector<uint8_t>> MakeBundles(int count, size_t payloadSize) {
    std::vector<std::vector<uint8_t>> bundles(static_cast<size_t>(count));
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (size_t i = w; i < bundles.size(); i += workers) {
                std::mt19937_64 random(i);
                std::vector<uint8_t> payload(payloadSize);
                for (size_t j = 0; j + 8 <= payload.size(); j += 8) {
                    const uint64_t v = random();
                    std::memcpy(payload.data() + j, &v, 8);
                }
                const std::string name = BundleName(i);
                engine::AssetBundleWriter writer(name);
                writer.Add(name + "/data", engine::AssetType::TextAsset, "data", std::move(payload));
                bundles[i] = writer.Write();
            }
        });
    }
    for (auto& t : threads) t.join();
    return bundles;
}

UpdateManifest ManifestOf(int32_t version, const std::vector<std::vector<uint8_t>>& bundles, size_t count) {
    UpdateManifest manifest;
    manifest.Version = version;
    manifest.Items.emplace();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = BundleName(i);
        manifest.Items->insert_or_assign(name, UpdateItem{name, engine::Hash128::OfContent(bundles[i]).ToString(), 0,
                                                          static_cast<int64_t>(bundles[i].size())});
    }
    return manifest;
}

keel::bench::UpdateWorkspace& Space() {
    static keel::bench::UpdateWorkspace workspace("keel-update-bench");
    return workspace;
}

// nginx serving a folder at the root of a free loopback port, from a configuration it writes
// into a folder of its own; stopped with SIGQUIT (a graceful stop) and waited for when it goes.
class Nginx {
public:
    Nginx(const fs::path& root, const fs::path& work) {
        fs::create_directories(work / "temp");
        port_ = FreePort();
        const std::string temp = (work / "temp").string();
        WriteFile(work / "nginx.conf",
                  fmt::format("daemon off;\nmaster_process off;\nworker_processes 1;\npid {0}/nginx.pid;\n"
                              "error_log {0}/error.log warn;\nevents {{ worker_connections 1024; }}\n"
                              "http {{\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                              "  keepalive_requests 100000;\n  client_body_temp_path {1};\n"
                              "  proxy_temp_path {1};\n  fastcgi_temp_path {1};\n  uwsgi_temp_path {1};\n"
                              "  scgi_temp_path {1};\n  types {{ }}\n  default_type application/octet-stream;\n"
                              "  server {{ listen 127.0.0.1:{2}; root {3}; }}\n}}\n",
                              work.string(), temp, port_, root.string()));
        pid_ = Spawn({"/usr/sbin/nginx", "-p", work.string(), "-c", (work / "nginx.conf").string()}, -1);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!Accepts(port_)) {
            if (Clock::now() > deadline) throw std::runtime_error("nginx did not start: see " + work.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Nginx() {
        kill(pid_, SIGQUIT);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            throw std::runtime_error("no free loopback port");
        }
        close(fd);
        return ntohs(address.sin_port);
    }
    static bool Accepts(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return ok;
    }

    int port_ = 0;
    pid_t pid_ = 0;
};

// Which server a content set is served by.
enum class Server { KeelServe, Nginx };

// A content server's set (version 2, signed) of bundles, served by its own keel-serve (or nginx).
class ContentSet {
public:
    ContentSet(const std::string& tag, int count, size_t payloadSize, int latencyMs = 0)
        : ContentSet(tag, MakeBundles(count, payloadSize), Server::KeelServe, latencyMs) {}
    ContentSet(const std::string& tag, std::vector<std::vector<uint8_t>> bundles, Server server, int latencyMs = 0)
        : folder_(Space().Root() / tag), bundles_(std::move(bundles)) {
        const fs::path android = folder_ / "Android";
        for (size_t i = 0; i < bundles_.size(); ++i) WriteFile(android / "AssetBundles" / BundleName(i), bundles_[i]);
        const std::string text = ManifestOf(2, bundles_, bundles_.size()).ToJson();
        const auto keys = engine::ContentSignature::GenerateKeyPair();
        publicKey_ = keys.publicKeyPem;
        WriteFile(android / "UpdateManifest.txt", text);
        WriteFile(android / "UpdateManifest.txt.sig", engine::ContentSignature::Sign(keys.privateKeyPem, text));
        if (server == Server::Nginx)
            nginx_.emplace(folder_, Space().Root() / (tag + "-nginx"));
        else
            server_.emplace(folder_, std::vector<std::string>{"--latency-ms", std::to_string(latencyMs)});
    }

    std::string Address() const { return nginx_ ? nginx_->Address() : server_->Address(); }
    std::string BundleUrl(size_t i) const {
        return fmt::format("http://{}/Android/AssetBundles/{}", Address(), BundleName(i));
    }
    const std::string& PublicKey() const { return publicKey_; }
    const std::vector<std::vector<uint8_t>>& Bundles() const { return bundles_; }
    size_t TotalBytes() const {
        size_t total = 0;
        for (const auto& bundle : bundles_) total += bundle.size();
        return total;
    }

private:
    fs::path folder_;
    std::vector<std::vector<uint8_t>> bundles_;
    std::string publicKey_;
    std::optional<keel::bench::KeelServe> server_;
    std::optional<Nginx> nginx_;
};

ContentSet& Remote256KiB() {
    static ContentSet set("remote-256k", kRemoteBundles, kRemotePayload);
    return set;
}

ContentSet& Small8KiBBehindLatency() {
    static ContentSet set("small-8k", kSmallBundles, kSmallPayload, kSmallLatencyMs);
    return set;
}

struct UpdateRun {
    double seconds = 0;
    int64_t frames = 0;
    double longestFrameMs = 0;
    // The main thread's time in Step, summed over the frames.
    double stepMs = 0;
    // Frames whose Step took longer than the update's default frame budget (8 ms).
    int64_t framesOverBudget = 0;
    // Until the end of the Step in which the update ended (seconds counts on to the next frame's
    // start when frames are paced).
    double secondsToFrameEnd = 0;
};

// Runs one Start to its end against set; frames are paced to frameSeconds when it is positive,
// else back to back. transfers 0: the default of the settings.
UpdateRun RunUpdate(engine::Player& player, const ContentSet& set, float frameSeconds, int transfers) {
    AssetBundleUpdate update(set.Address(), (Space().Root() / "packaged").string());
    update.SetContentPublicKey(set.PublicKey());
    if (transfers > 0) update.SetParallelTransfers(transfers);
    bool failed = false;
    UpdateRun run;
    const auto began = Clock::now();
    const auto id = engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string&) { failed = true; }));
    auto next = began;
    while (engine::Routines::IsRunning(id) && !failed) {
        const auto frameBegan = Clock::now();
        player.Step(frameSeconds > 0 ? frameSeconds : k60fps);
        const std::chrono::duration<double, std::milli> took = Clock::now() - frameBegan;
        run.longestFrameMs = std::max(run.longestFrameMs, took.count());
        run.stepMs += took.count();
        if (took.count() > 8.0) ++run.framesOverBudget;
        ++run.frames;
        run.secondsToFrameEnd = std::chrono::duration<double>(Clock::now() - began).count();
        if (frameSeconds > 0) {
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(frameSeconds));
            std::this_thread::sleep_until(next);
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (failed) throw std::runtime_error("the update reported a failure");
    return run;
}

// An empty bundle cache in a new folder and a cache manifest that lists nothing, with R > C >= L:
// every bundle of the remote set is fetched. Nothing is deleted while a benchmark runs: a file
// system that has just freed many inodes takes longer to hand out new ones (ext4 skips recently
// freed inodes), a cost of the benchmark's clean-up, not of an update.
void PrepareRemoteUpdate(const fs::path& cache) {
    HUResources::RemoveAllAssetBundle(false);
    engine::Caching::SetRoot(cache);
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, R"({"Version":1,"Items":{}})");
}

// New folders below base, one per call, kept until the workspace goes at the end of the run (see
// PrepareRemoteUpdate); the cache goes back to the workspace's own when the benchmark ends.
class Scratch {
public:
    explicit Scratch(fs::path base) : base_(std::move(base)) {}
    ~Scratch() { engine::Caching::SetRoot(Space().Root() / "cache"); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path Next(const std::string& kind) { return base_ / fmt::format("{}-{}-{}", kind, id_, ++made_); }

private:
    static inline int scratches_ = 0;
    fs::path base_;
    int id_ = ++scratches_;
    int made_ = 0;
};

// curl fetching every bundle of the set in one process, into files in out, with the options given
// (none: one after the other); the whole process is timed.
double CurlSeconds(const ContentSet& set, const fs::path& out, std::vector<std::string> options = {}) {
    fs::create_directories(out);
    std::vector<std::string> args = {"curl", "-sf"};
    args.insert(args.end(), options.begin(), options.end());
    for (size_t i = 0; i < set.Bundles().size(); ++i) {
        args.push_back("-o");
        args.push_back((out / BundleName(i)).string());
        args.push_back(set.BundleUrl(i));
    }
    const auto began = Clock::now();
    const pid_t pid = Spawn(args, -1);
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every iteration is one pair: the update into a cache below cacheBase (its time is the
// iteration's) and curl over the same URLs into the workspace, in alternating order so that a
// drift of the machine weighs on both alike.
void PairedWithCurl(benchmark::State& state, const fs::path& cacheBase, int transfers, float frameSeconds = 0) {
    ContentSet& set = Remote256KiB();
    engine::Player player;
    Scratch caches(cacheBase);
    Scratch curlOutput(Space().Root());
    std::vector<double> updates;
    std::vector<double> curls;
    std::vector<double> ratios;
    int64_t frames = 0;
    for (auto _ : state) {
        PrepareRemoteUpdate(caches.Next("cache"));
        const fs::path out = curlOutput.Next("curl");
        const bool curlFirst = updates.size() % 2 == 1;
        const double curlBefore = curlFirst ? CurlSeconds(set, out) : 0;
        const UpdateRun run = RunUpdate(player, set, frameSeconds, transfers);
        const double curl = curlFirst ? curlBefore : CurlSeconds(set, out);
        state.SetIterationTime(run.seconds);
        updates.push_back(run.seconds);
        curls.push_back(curl);
        ratios.push_back(run.seconds / curl);
        frames += run.frames;
    }
    state.counters["update_ms"] = Median(updates) * 1000;
    state.counters["curl_ms"] = Median(curls) * 1000;
    state.counters["x_curl"] = Median(ratios);
    state.counters["x_curl_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["x_curl_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["frames_per_bundle"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations() * kRemoteBundles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.TotalBytes()));
}

constexpr int kPairs = 9;

void Update_Remote200x256KiB_VsCurl(benchmark::State& state) { PairedWithCurl(state, Space().Root(), 0); }
BENCHMARK(Update_Remote200x256KiB_VsCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void Update_Remote200x256KiB_OneAtATime_VsCurl(benchmark::State& state) { PairedWithCurl(state, Space().Root(), 1); }
BENCHMARK(Update_Remote200x256KiB_OneAtATime_VsCurl)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPairs);

void Update_Remote200x256KiB_CacheOnTmpfs_VsCurl(benchmark::State& state) {
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm)) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    std::string pattern = (shm / "keel-update-bench-XXXXXX").string();
    const fs::path caches = mkdtemp(pattern.data());
    PairedWithCurl(state, caches, 0);
    fs::remove_all(caches);
}
BENCHMARK(Update_Remote200x256KiB_CacheOnTmpfs_VsCurl)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kPairs);

void Update_Remote200x256KiB_60fps_VsCurl(benchmark::State& state) { PairedWithCurl(state, Space().Root(), 0, k60fps); }
BENCHMARK(Update_Remote200x256KiB_60fps_VsCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void Update_Remote200x256KiB_60fps_OneAtATime_VsCurl(benchmark::State& state) {
    PairedWithCurl(state, Space().Root(), 1, k60fps);
}
BENCHMARK(Update_Remote200x256KiB_60fps_OneAtATime_VsCurl)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// 2,000 small bundles behind a 50 ms round trip at 60 fps: one transfer at a time (the old path)
// and the default, one run each in the same iteration; the iteration's time is the default's.
void Update_Remote2000x8KiB_Latency50ms_60fps(benchmark::State& state) {
    ContentSet& set = Small8KiBBehindLatency();
    engine::Player player;
    Scratch caches(Space().Root());
    UpdateRun one;
    UpdateRun parallel;
    for (auto _ : state) {
        PrepareRemoteUpdate(caches.Next("cache"));
        one = RunUpdate(player, set, k60fps, 1);
        PrepareRemoteUpdate(caches.Next("cache"));
        parallel = RunUpdate(player, set, k60fps, 0);
        state.SetIterationTime(parallel.seconds);
    }
    state.counters["default_s"] = parallel.seconds;
    state.counters["one_at_a_time_s"] = one.seconds;
    state.counters["speedup"] = one.seconds / parallel.seconds;
    state.counters["frames_per_bundle"] = static_cast<double>(parallel.frames) / kSmallBundles;
    state.counters["one_frames_per_bundle"] = static_cast<double>(one.frames) / kSmallBundles;
}
BENCHMARK(Update_Remote2000x8KiB_Latency50ms_60fps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The first 100 bundles in the cache and a cache manifest with C = R: "Load From Cache".
void StartFromCache(benchmark::State& state, float frameSeconds) {
    ContentSet& set = Remote256KiB();
    engine::Player player;
    HUResources::RemoveAllAssetBundle(false);
    engine::Caching::ClearCache();
    for (size_t i = 0; i < kCachedBundles; ++i) {
        const auto stored = engine::Caching::Cache().Store(BundleName(i), engine::Hash128::OfContent(set.Bundles()[i]),
                                                           set.Bundles()[i]);
        if (!stored) state.SkipWithError(stored.Text().c_str());
    }
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey,
                                           ManifestOf(2, set.Bundles(), kCachedBundles).ToJson());
    int64_t frames = 0;
    double longestMs = 0;
    for (auto _ : state) {
        // As in a later run of the program: nothing of the cache is known good yet.
        state.PauseTiming();
        engine::Caching::SetRoot(engine::Caching::Cache().Root());
        state.ResumeTiming();
        const UpdateRun run = RunUpdate(player, set, frameSeconds, 0);
        frames += run.frames;
        longestMs = std::max(longestMs, run.longestFrameMs);
        HUResources::RemoveAllAssetBundle(false);
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["longest_frame_ms"] = longestMs;
}

void Update_StartFromCache100(benchmark::State& state) { StartFromCache(state, 0); }
BENCHMARK(Update_StartFromCache100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void Update_StartFromCache100_60fps(benchmark::State& state) { StartFromCache(state, k60fps); }
BENCHMARK(Update_StartFromCache100_60fps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Peak resident memory of keel-update-probe (built with the tests) updating one 150 MB bundle, over
// the same program updating a bundle of 1 KiB in the same run: what the size of a bundle costs.
long ProbePeakKiB(const ContentSet& set, const std::string& tag) {
    const fs::path probe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tests/keel-update-probe";
    if (!fs::exists(probe)) throw std::runtime_error("no " + probe.string() + " (built with the tests)");
    const fs::path work = Space().Root() / ("probe-" + tag);
    WriteFile(work / "content.pub", set.PublicKey());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid =
        Spawn({probe.string(), set.Address(), (work / "content.pub").string(), work.string()}, pipeFds[1]);
    close(pipeFds[1]);
    std::string output;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1) output += c;
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(work);
    constexpr std::string_view kLabel = "peak resident KiB: ";
    const size_t at = output.find(kLabel);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos)
        throw std::runtime_error("the probe failed: " + output);
    return std::stol(output.substr(at + kLabel.size()));
}

void Update_OneBundle150MB_PeakRss(benchmark::State& state) {
    const ContentSet tiny("rss-tiny", 1, 1024);
    const ContentSet big("rss-big", 1, size_t{150} * 1000 * 1000);
    long baseline = 0;
    long peak = 0;
    for (auto _ : state) {
        baseline = ProbePeakKiB(tiny, "tiny");
        peak = ProbePeakKiB(big, "big");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["baseline_1KiB_MiB"] = static_cast<double>(baseline) / 1024;
    state.counters["over_baseline_MiB"] = static_cast<double>(peak - baseline) / 1024;
}
BENCHMARK(Update_OneBundle150MB_PeakRss)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 200 bundles of 256 KiB and a few of other sizes, as an update of the demo's content brings.
std::vector<std::vector<uint8_t>> MixedBundles() {
    std::vector<std::vector<uint8_t>> bundles = MakeBundles(kRemoteBundles, kRemotePayload);
    const size_t extra[] = {3 << 20, 1 << 20, 512 << 10, 64 << 10, 16 << 10, 2 << 10};
    for (const size_t size : extra) {
        std::mt19937_64 random(size);
        std::vector<uint8_t> payload(size);
        for (auto& byte : payload) byte = static_cast<uint8_t>(random());
        const std::string name = BundleName(bundles.size());
        engine::AssetBundleWriter writer(name);
        writer.Add(name + "/data", engine::AssetType::TextAsset, "data", std::move(payload));
        bundles.push_back(writer.Write());
    }
    return bundles;
}

ContentSet& MixedOnNginx() {
    static ContentSet set("nginx-206", MixedBundles(), Server::Nginx);
    return set;
}

ContentSet& MixedBehindLatency() {
    static ContentSet set("latency-206", MixedBundles(), Server::KeelServe, kSmallLatencyMs);
    return set;
}

// curl fetching every bundle of the set four at a time, each transfer started as soon as a place
// is free, in one process, into files in out.
double CurlParallelSeconds(const ContentSet& set, const fs::path& out) {
    return CurlSeconds(set, out, {"--no-progress-meter", "--parallel", "--parallel-immediate", "--parallel-max", "4"});
}

// As PairedWithCurl, against curl --parallel over the set's files, with the frame's share: the
// main thread's time per frame (median over the runs of each run's mean), the longest frame and
// the frames over the 8 ms budget. With paced frames the update's time counts on to the start of
// the frame after the one it ended in (as before); x_frame_end is the ratio up to the end of that
// frame's work instead.
void PairedWithParallelCurl(benchmark::State& state, ContentSet& set, float frameSeconds) {
    engine::Player player;
    Scratch caches(Space().Root());
    Scratch curlOutput(Space().Root());
    std::vector<double> updates;
    std::vector<double> curls;
    std::vector<double> ratios;
    std::vector<double> frameMs;
    std::vector<double> frameEndRatios;
    double longestMs = 0;
    int64_t overBudget = 0;
    for (auto _ : state) {
        PrepareRemoteUpdate(caches.Next("cache"));
        const fs::path out = curlOutput.Next("curl");
        const bool curlFirst = updates.size() % 2 == 1;
        const double curlBefore = curlFirst ? CurlParallelSeconds(set, out) : 0;
        const UpdateRun run = RunUpdate(player, set, frameSeconds, 0);
        const double curl = curlFirst ? curlBefore : CurlParallelSeconds(set, out);
        state.SetIterationTime(run.seconds);
        updates.push_back(run.seconds);
        curls.push_back(curl);
        ratios.push_back(run.seconds / curl);
        frameMs.push_back(run.stepMs / static_cast<double>(std::max<int64_t>(run.frames, 1)));
        frameEndRatios.push_back(run.secondsToFrameEnd / curl);
        longestMs = std::max(longestMs, run.longestFrameMs);
        overBudget += run.framesOverBudget;
    }
    state.counters["update_ms"] = Median(updates) * 1000;
    state.counters["curl_par4_ms"] = Median(curls) * 1000;
    state.counters["x_curl_par4"] = Median(ratios);
    state.counters["x_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["x_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["frame_ms"] = Median(frameMs);
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["frames_over_8ms"] = static_cast<double>(overBudget);
    state.counters["x_frame_end"] = Median(frameEndRatios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(set.TotalBytes()));
}

void Update_Nginx206_VsCurlParallel4(benchmark::State& state) { PairedWithParallelCurl(state, MixedOnNginx(), 0); }
BENCHMARK(Update_Nginx206_VsCurlParallel4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void Update_Nginx206_60fps_VsCurlParallel4(benchmark::State& state) {
    PairedWithParallelCurl(state, MixedOnNginx(), k60fps);
}
BENCHMARK(Update_Nginx206_60fps_VsCurlParallel4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

void Update_Latency50ms206_60fps_VsCurlParallel4(benchmark::State& state) {
    PairedWithParallelCurl(state, MixedBehindLatency(), k60fps);
}
BENCHMARK(Update_Latency50ms206_60fps_VsCurlParallel4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Peak resident memory of keel-update-probe fetching the 206 bundles from nginx, beside the same
// program updating one bundle of 1 KiB in the same run.
void Update_Nginx206_PeakRss(benchmark::State& state) {
    const ContentSet tiny("rss-tiny-206", 1, 1024);
    long baseline = 0;
    long peak = 0;
    for (auto _ : state) {
        baseline = ProbePeakKiB(tiny, "tiny");
        peak = ProbePeakKiB(MixedOnNginx(), "nginx-206");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["baseline_1KiB_MiB"] = static_cast<double>(baseline) / 1024;
}
BENCHMARK(Update_Nginx206_PeakRss)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

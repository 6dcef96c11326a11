// A versioned 64 MiB bundle request from keel-serve on loopback, stored in a bundle cache, against the
// curl command-line tool fetching the same URL into a file in the same run (the baseline); and the
// same request resumed from a partial holding half of it, against the whole transfer. keel-serve is the program
// built beside this benchmark (../apps/keel-serve/keel-serve).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Caching.h"
#include "engine/web/WebRequest.h"
#include "support/Files.h"
#include "support/Spawn.h"

extern char** environ;

namespace {

using keel::engine::BundleStore;
using keel::engine::Hash128;
using keel::engine::WebRequest;

constexpr size_t kBundleSize = size_t{64} << 20;

using keel::bench::Spawn;

// keel-serve serving a folder with one bundle (64 MiB unless told), for the whole run.
class Server {
public:
    explicit Server(size_t size = kBundleSize, const std::string& tag = "") {
        root_ = std::filesystem::temp_directory_path() / ("keel-web-bench-" + tag + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "Android/AssetBundles");
        std::string bytes(size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        keel::test::WriteText(root_ / "Android/AssetBundles/big_p", bytes);
        hash_ = Hash128::OfContent(bytes);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        const auto serve =
            std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps/keel-serve/keel-serve";
        pid_ = Spawn({serve.string(), "--root", root_.string(), "--port", "0", "--quiet"}, pipeFds[1]);
        close(pipeFds[1]);
        std::string line;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
        close(pipeFds[0]);
        url_ = "http://127.0.0.1:" + line + "/download/ashgrove/Android/AssetBundles/big_p";
    }
    ~Server() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(root_);
    }
    const std::string& Url() const { return url_; }
    const Hash128& Hash() const { return hash_; }

private:
    std::filesystem::path root_;
    pid_t pid_ = 0;
    std::string url_;
    Hash128 hash_;
};

Server& SharedServer() {
    static Server server;
    return server;
}

// The bundle cache as the store, except that it never serves a find, so every request transfers:
// the body is hashed and written on its way in, flushed and renamed into place.
class CacheWithoutFinds final : public BundleStore {
public:
    explicit CacheWithoutFinds(std::filesystem::path root) : cache_(std::move(root)), store_(cache_) {}
    std::optional<std::filesystem::path> Find(std::string_view, const Hash128&) override { return std::nullopt; }
    std::unique_ptr<keel::engine::BundleSink> Begin(std::string_view name, const Hash128& hash) override {
        return store_.Begin(name, hash);
    }

private:
    keel::engine::BundleCache cache_;
    keel::engine::BundleCacheStore store_;
};

std::filesystem::path OutputFile(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
}

// Keeps the last bundle in memory and checks its hash at the commit; never serves a find.
class MemoryStore final : public BundleStore {
public:
    class Sink final : public keel::engine::BundleSink {
    public:
        Sink(std::vector<uint8_t>& kept, Hash128 hash) : kept_(kept), hash_(hash) { kept_.clear(); }
        keel::engine::Status Append(std::span<const uint8_t> bytes) override {
            kept_.insert(kept_.end(), bytes.begin(), bytes.end());
            return {};
        }
        keel::engine::Status Commit() override {
            received_ = Hash128::OfContent(kept_);
            if (received_ == hash_) return {};
            return keel::engine::Status::Fail(keel::engine::FailureCause::HashMismatch, "other bytes");
        }
        Hash128 Received() const override { return received_; }
        std::filesystem::path File() const override { return {}; }

    private:
        std::vector<uint8_t>& kept_;
        Hash128 hash_;
        Hash128 received_;
    };
    std::optional<std::filesystem::path> Find(std::string_view, const Hash128&) override { return std::nullopt; }
    std::unique_ptr<keel::engine::BundleSink> Begin(std::string_view, const Hash128& hash) override {
        return std::make_unique<Sink>(kept, hash);
    }
    std::vector<uint8_t> kept;
};

// Peak resident memory (KiB) of a child process that fetches one bundle from server into a bundle
// cache, or, without a server, of a child that starts the same way and fetches nothing.
long ChildPeakKiB(const Server* server, const std::filesystem::path& cache, bool inMemory = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        int code = 0;
        if (server != nullptr) {
            CacheWithoutFinds onDisk(cache);
            MemoryStore whole;
            BundleStore& store = inMemory ? static_cast<BundleStore&>(whole) : onDisk;
            auto request = WebRequest::GetAssetBundle(server->Url(), {"big_p", server->Hash()}, store);
            request.Send();
            while (!request.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            code = request.Result() == keel::engine::WebRequestResult::Success ? 0 : 1;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long peak = code == 0 ? usage.ru_maxrss : -1;
        if (write(pipeFds[1], &peak, sizeof peak) != sizeof peak) code = 1;
        _exit(code);
    }
    close(pipeFds[1]);
    long peak = -1;
    if (read(pipeFds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return peak;
}

// One 150 MB bundle streamed into the bundle cache: peak resident memory over the idle child's,
// beside the same bundle kept whole in memory, measured in the same run. Registered first, so its children fork before
// any transfer thread runs.
void WebRequest_VersionedBundle150MB_PeakRss(benchmark::State& state) {
    static Server big(150u * 1000 * 1000, "big-");
    const auto cache = OutputFile("keel-web-bench-rss");
    long idle = 0;
    long fetched = 0;
    long kept = 0;
    for (auto _ : state) {
        idle = ChildPeakKiB(nullptr, cache);
        fetched = ChildPeakKiB(&big, cache);
        kept = ChildPeakKiB(&big, cache, true);
    }
    std::filesystem::remove_all(cache);
    if (idle < 0 || fetched < 0 || kept < 0) state.SkipWithError("a child failed");
    state.counters["idle_MiB"] = static_cast<double>(idle) / 1024;
    state.counters["peak_over_idle_MiB"] = static_cast<double>(fetched - idle) / 1024;
    // The same bundle held whole in memory, as bundles were before they streamed to the cache.
    state.counters["whole_in_memory_over_idle_MiB"] = static_cast<double>(kept - idle) / 1024;
}
BENCHMARK(WebRequest_VersionedBundle150MB_PeakRss)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void Transfer(benchmark::State& state, BundleStore& store) {
    Server& server = SharedServer();
    for (auto _ : state) {
        auto request = WebRequest::GetAssetBundle(server.Url(), {"big_p", server.Hash()}, store);
        request.Send();
        while (!request.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (request.Result() != keel::engine::WebRequestResult::Success) state.SkipWithError(request.Error().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleSize));
}

void Curl(benchmark::State& state, const std::string& output) {
    Server& server = SharedServer();
    for (auto _ : state) {
        const pid_t pid = Spawn({"curl", "-sf", "-o", output, server.Url()}, -1);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleSize));
}

// Stored into the bundle cache (hashed, written, flushed), against curl writing a file.
void WebRequest_VersionedBundle64MiB_ToFile(benchmark::State& state) {
    const auto folder = OutputFile("keel-web-bench-store");
    {
        CacheWithoutFinds store(folder);
        Transfer(state, store);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(WebRequest_VersionedBundle64MiB_ToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Resumed from a partial that holds the first half (left by an attempt that was cut): the half is
// hashed again, the rest fetched with a range; against the whole transfer above in the same run.
void WebRequest_VersionedBundle64MiB_ResumedFromHalf(benchmark::State& state) {
    Server& server = SharedServer();
    const auto folder = OutputFile("keel-web-bench-resume");
    auto head = WebRequest::Head(server.Url());
    head.Send();
    while (!head.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string tag = head.GetResponseHeader("ETag").value_or("");
    std::string half(kBundleSize / 2, '\0');
    for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string hidden = "." + server.Hash().ToString();
    uint64_t wire = 0;
    {
        CacheWithoutFinds store(folder);
        for (auto _ : state) {
            state.PauseTiming();
            keel::test::WriteText(folder / "big_p" / (hidden + ".partial"), half);
            keel::test::WriteText(folder / "big_p" / (hidden + ".validator"), tag);
            state.ResumeTiming();
            auto request = WebRequest::GetAssetBundle(server.Url(), {"big_p", server.Hash()}, store);
            request.Send();
            while (!request.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (request.Result() != keel::engine::WebRequestResult::Success)
                state.SkipWithError(request.Error().c_str());
            wire = request.WireBytes();
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["wire_MiB"] = static_cast<double>(wire) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundleSize));
}
BENCHMARK(WebRequest_VersionedBundle64MiB_ResumedFromHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void CurlToFile_Baseline(benchmark::State& state) {
    const auto file = OutputFile("keel-web-bench-curl");
    Curl(state, file.string());
    std::filesystem::remove(file);
}
BENCHMARK(CurlToFile_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Kept in memory (hash check and a copy into the store) against curl discarding the body.
void WebRequest_VersionedBundle64MiB_InMemory(benchmark::State& state) {
    MemoryStore store;
    Transfer(state, store);
}
BENCHMARK(WebRequest_VersionedBundle64MiB_InMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void CurlToDevNull_Baseline(benchmark::State& state) { Curl(state, "/dev/null"); }
BENCHMARK(CurlToDevNull_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

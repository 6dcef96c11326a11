// Storing a 16 MiB bundle in the bundle cache (hash check, temporary file, rename, then a flush of
// the file and its folders) beside the baseline of writing the same bytes to a file and renaming
// it, unhashed and unflushed: the price of the cache's guarantees; 200 bundles of 256 KiB stored
// with one flush for all (as an update does) beside a flush after each (as the cache did); and a
// small entry written resumable or not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/BundleCache.h"
#include "engine/core/FileDescriptor.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kSize = 16 << 20;

const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kSize);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return b;
    }();
    return bytes;
}

fs::path Folder() {
    std::string pattern = (fs::temp_directory_path() / "keel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void BM_BundleCache_Store16MiB(benchmark::State& state) {
    const fs::path root = Folder();
    keel::engine::BundleCache cache(root);
    const auto hash = keel::engine::Hash128::OfContent(Payload());
    for (auto _ : state)
        if (!cache.Store("bench_p", hash, Payload()) || !cache.Flush()) state.SkipWithError("store failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    fs::remove_all(root);
}
BENCHMARK(BM_BundleCache_Store16MiB)->Unit(benchmark::kMillisecond);

void BM_BundleCache_Store16MiB_Baseline(benchmark::State& state) {
    const fs::path root = Folder();
    const fs::path temp = root / "entry.tmp", target = root / "entry";
    for (auto _ : state) {
        keel::engine::FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (!file.IsOpen() || ::write(file.Get(), Payload().data(), kSize) != static_cast<ssize_t>(kSize))
            state.SkipWithError("write");
        file.Close();
        fs::rename(temp, target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
    fs::remove_all(root);
}
BENCHMARK(BM_BundleCache_Store16MiB_Baseline)->Unit(benchmark::kMillisecond);

// 200 entries of 256 KiB under names of their own, each iteration into a new cache: flushed once
// after all of them, or after each one.
void Store200(benchmark::State& state, bool flushEach) {
    constexpr int kEntries = 200;
    const std::span<const uint8_t> bytes(Payload().data(), 256 << 10);
    const auto hash = keel::engine::Hash128::OfContent(bytes);
    const fs::path root = Folder();
    int round = 0;
    for (auto _ : state) {
        keel::engine::BundleCache cache(root / std::to_string(++round));
        for (int i = 0; i < kEntries; ++i) {
            if (!cache.Store("b" + std::to_string(i) + "_p", hash, bytes)) state.SkipWithError("store failed");
            if (flushEach && !cache.Flush()) state.SkipWithError("flush failed");
        }
        if (!cache.Flush()) state.SkipWithError("flush failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * static_cast<int64_t>(bytes.size()));
    fs::remove_all(root);
}

void BM_BundleCache_Store200x256KiB_OneFlush(benchmark::State& state) { Store200(state, false); }
BENCHMARK(BM_BundleCache_Store200x256KiB_OneFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BundleCache_Store200x256KiB_FlushEach(benchmark::State& state) { Store200(state, true); }
BENCHMARK(BM_BundleCache_Store200x256KiB_FlushEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// One small entry (8 KiB) through a resumable entry (the version's partial, locked, its folder
// searched for older partials) beside a plain one (a private temporary file): what making every
// bundle transfer resumable costs per bundle, rename included in both (the flush is once per update).
void SmallEntry(benchmark::State& state, bool resumable) {
    const fs::path root = Folder();
    keel::engine::BundleCache cache(root);
    const std::span<const uint8_t> bytes(Payload().data(), 8 << 10);
    const auto hash = keel::engine::Hash128::OfContent(bytes);
    for (auto _ : state) {
        auto entry = resumable ? cache.BeginResumable("bench_p", hash) : cache.BeginStore("bench_p", hash);
        if (!entry.Append(bytes) || !entry.Commit()) state.SkipWithError("store failed");
    }
    fs::remove_all(root);
}

void BM_BundleCache_Resumable8KiB(benchmark::State& state) { SmallEntry(state, true); }
BENCHMARK(BM_BundleCache_Resumable8KiB)->Unit(benchmark::kMicrosecond);

void BM_BundleCache_Resumable8KiB_Baseline(benchmark::State& state) { SmallEntry(state, false); }
BENCHMARK(BM_BundleCache_Resumable8KiB_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

// What the trust checks add to reading a remote manifest of 10,000 entries: the root-member read
// that finds the expiry and the carried key list, and the whole signature check under a key list
// (the carried list's root signature, the kept list's file and the manifest's signature), beside
// the manifest parse every update already does and the one-key signature check it replaces (the
// baselines). Goal: what the checks add (expiry, plus the key-list check beyond the one-key
// check) under a quarter of the parse.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/assets/ContentSignature.h"
#include "shell/startup/ContentKeyList.h"
#include "shell/startup/ManifestExpiry.h"
#include "shell/startup/ManifestMembers.h"
#include "shell/startup/ManifestVerifier.h"
#include "shell/startup/UpdateManifest.h"

namespace {

constexpr int kEntries = 10000;

const keel::engine::ContentKeyPair& Root() {
    static const auto keys = keel::engine::ContentSignature::GenerateKeyPair();
    return keys;
}
const keel::engine::ContentKeyPair& Release() {
    static const auto keys = keel::engine::ContentSignature::GenerateKeyPair();
    return keys;
}

// The manifest with an expiry and a carried key list naming the release key.
const std::string& Text() {
    static const std::string text = [] {
        keel::UpdateManifest m;
        m.Version = 42;
        m.Items.emplace();
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "bundle_" + std::to_string(i) + "_p";
            (*m.Items)[name] = {name, keel::engine::Hash128::OfContent(name).ToString(), 7, 1000000 + i};
        }
        std::string t = keel::WithManifestExpiry(m.ToJson(), keel::ManifestNow() + std::chrono::hours(24));
        const std::string list = keel::ContentKeyList::Text(1, {Release().publicKeyPem});
        t = keel::WithRootMember(t, keel::kKeyListMember, keel::JsonString(list));
        return keel::WithRootMember(t, keel::kKeyListSignatureMember,
                                    keel::JsonString(keel::engine::ContentSignature::Sign(Root().privateKeyPem, list)));
    }();
    return text;
}

void BM_Trust_ManifestParse_Baseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(keel::UpdateManifest::FromJson(Text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Trust_ManifestParse_Baseline)->Unit(benchmark::kMillisecond);

void BM_Trust_ExpiryCheck(benchmark::State& state) {
    const auto now = keel::ManifestNow();
    for (auto _ : state) benchmark::DoNotOptimize(keel::CheckManifestExpiry(Text(), now, std::chrono::seconds(300)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Trust_ExpiryCheck)->Unit(benchmark::kMillisecond);

void BM_Trust_SignatureCheckUnderAKeyList(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("keel-trust-bench-" + std::to_string(getpid()));
    const keel::ContentKeyStore store(folder);
    const std::string signature = keel::engine::ContentSignature::Sign(Release().privateKeyPem, Text());
    for (auto _ : state)
        benchmark::DoNotOptimize(keel::CheckManifestSignature(Text(), signature, Root().publicKeyPem, store));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Trust_SignatureCheckUnderAKeyList)->Unit(benchmark::kMillisecond);

// The signature check as it was before key lists: one key, no member read, no kept list.
void BM_Trust_SignatureCheckRootKeyOnly_Baseline(benchmark::State& state) {
    const std::string signature = keel::engine::ContentSignature::Sign(Root().privateKeyPem, Text());
    const keel::ManifestVerifier verifier(Root().publicKeyPem);
    for (auto _ : state) benchmark::DoNotOptimize(verifier.Check(Text(), signature));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Trust_SignatureCheckRootKeyOnly_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

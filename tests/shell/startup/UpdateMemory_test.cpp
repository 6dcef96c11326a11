// Peak resident memory of a remote update, read off a child process (keel-update-probe) that runs
// the update engine against the fixture's content server on loopback: one bundle of 150 MB
// against the same program fetching a bundle of 1 KiB (the baseline, which holds everything the
// program needs whatever it fetches).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "UpdateFixture.h"
#include "support/Command.h"

namespace keel::test {
namespace {

constexpr size_t kBigBundle = size_t{150} * 1000 * 1000;
constexpr long kAllowedOverBaselineKiB = 40 * 1024;

// Bytes that do not deflate, so the bundle file is about as large as its asset.
std::string Incompressible(size_t size) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

// The child's sanitizer settings. AddressSanitizer keeps freed blocks in a quarantine of up to
// 256 MB, which a plain allocator would reuse; without it, what ASan still adds (shadow and
// redzones) grows with what the program itself holds, so the difference can only come out larger
// than in a plain build, never smaller.
std::string ChildEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" +
           ShellQuote(std::string(options != nullptr ? std::string(options) + ":" : "") + "quarantine_size_mb=0") + " ";
#else
    return {};
#endif
}

// The figure the probe prints at its end, or -1.
long PrintedPeakKiB(const std::string& output) {
    constexpr std::string_view kLabel = "peak resident KiB: ";
    const size_t at = output.find(kLabel);
    return at == std::string::npos ? -1 : std::stol(output.substr(at + kLabel.size()));
}

class UpdateMemory : public UpdateFixture {
protected:
    // Serves one bundle with that payload and returns the probe's peak after updating it.
    long PeakUpdating(const std::string& payload) {
        Serve(BundleBytes({"big_p", payload}));
        const auto work = root / ("probe" + std::to_string(++runs_));
        WriteText(root / "content.pub", Keys().publicKeyPem);
        const CommandResult probe =
            RunCommand(ChildEnvironment() + ShellQuote(KEEL_UPDATE_PROBE_BIN) + " " + ShellQuote(RemoteAddress()) +
                       " " + ShellQuote((root / "content.pub").string()) + " " + ShellQuote(work.string()));
        EXPECT_EQ(probe.exitCode, 0) << "the update of " << payload.size() << " bytes: " << probe.output;
        EXPECT_EQ(BundleHits("big_p"), runs_);
        return PrintedPeakKiB(probe.output);
    }

    // The server's set: that one bundle (built once: a large one takes seconds to deflate).
    void Serve(const std::vector<uint8_t>& bundle) {
        WriteBytes(ServerAndroid() / "AssetBundles" / "big_p", bundle);
        UpdateManifest manifest;
        manifest.Version = 2;
        manifest.Items.emplace();
        manifest.Items->insert_or_assign("big_p", UpdateItem{"big_p", engine::Hash128::OfContent(bundle).ToString(), 0,
                                                             static_cast<int64_t>(bundle.size())});
        const std::string text = manifest.ToJson();
        WriteText(ServerAndroid() / "UpdateManifest.txt", text);
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(Keys().privateKeyPem, text));
    }

    int runs_ = 0;
};

TEST_F(UpdateMemory, OneBundleOf150MBPeaksLessThan40MBAboveTheSameUpdateOfATinyBundle) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is several times what the program touches";
#endif
    const long baseline = PeakUpdating(Incompressible(1024));
    const long big = PeakUpdating(Incompressible(kBigBundle));
    ASSERT_GT(baseline, 0);
    EXPECT_LT(big - baseline, kAllowedOverBaselineKiB)
        << "peak KiB: " << big << " for 150 MB, " << baseline << " for 1 KiB";
    std::cout << "peak resident memory: " << big / 1024 << " MiB for one 150 MB bundle, " << baseline / 1024
              << " MiB for 1 KiB: " << (big - baseline) / 1024 << " MiB over the baseline\n";
}

}  // namespace
}  // namespace keel::test

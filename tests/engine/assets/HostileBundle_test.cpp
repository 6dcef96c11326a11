// Bundles whose zip headers lie about sizes, and bundles that inflate far beyond their own size:
// they must be refused with memory bounded by what is really read, not by what a header claims.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "AssetFixtures.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "support/LogCapture.h"

namespace keel::engine {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;

uint32_t ReadLe32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void WriteLe32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rewrites the uncompressed size that the local and the central header state for the entry of
// that name, as a hostile server or packer would.
void StateSize(std::vector<uint8_t>& zip, std::string_view entry, uint32_t size) {
    int patched = 0;
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        const uint32_t signature = ReadLe32(zip, at);
        const bool local = signature == kLocalHeader;
        if (!local && signature != kCentralHeader) continue;
        const size_t nameLengthAt = at + (local ? 26 : 28);
        const size_t nameAt = at + (local ? 30 : 46);
        const size_t nameLength = zip[nameLengthAt] | zip[nameLengthAt + 1] << 8;
        if (nameAt + nameLength > zip.size()) continue;
        if (std::string_view(reinterpret_cast<const char*>(zip.data() + nameAt), nameLength) != entry) continue;
        WriteLe32(zip, at + (local ? 22 : 24), size);
        ++patched;
    }
    ASSERT_EQ(patched, 2) << "the entry's local and central headers";
}

std::vector<uint8_t> BundleWithText(size_t bytes, char fill = 'x') {
    AssetBundleWriter w("data_p");
    w.Add("data_p/big.txt", AssetType::TextAsset, "data_p/big.txt", std::vector<uint8_t>(bytes, uint8_t(fill)));
    w.Add("data_p/other.txt", AssetType::TextAsset, "data_p/other.txt", std::vector<uint8_t>(bytes, uint8_t(fill)));
    return w.Write();
}

bool Mentions(const test::LogCapture& log, std::string_view text) {
    for (const auto& line : log->Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string AllLines(const test::LogCapture& log) {
    std::string all;
    for (const auto& line : log->Lines()) all += line + "\n";
    return all;
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class UncompressedLimit : public ::testing::Test {
protected:
    void TearDown() override { AssetBundle::SetUncompressedLimit(AssetBundle::kDefaultUncompressedLimit); }
};

TEST(HostileBundle, AnEntryThatStatesFarMoreThanItHoldsCostsOnlyWhatIsRead) {
    auto zip = BundleWithText(300);
    StateSize(zip, "data_p/big.txt", 900u << 20);  // below the default limit, so the read is tried
    const auto bundle = AssetBundle::LoadFromMemory(std::move(zip));
    ASSERT_TRUE(bundle);
    test::LogCapture log;
    const long before = PeakResidentKiB();
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("data_p/big.txt"));
    EXPECT_LT(PeakResidentKiB() - before, 64 << 10) << "KiB of resident memory for a 300-byte entry";
    EXPECT_TRUE(Mentions(log, "archive entry data_p/big.txt is damaged")) << AllLines(log);
    EXPECT_TRUE(bundle->LoadAsset<TextAsset>("data_p/other.txt")) << "the honest entry still loads";
}

TEST(HostileBundle, AnEntryLongerThanItsHeaderStatesIsRefused) {
    auto zip = BundleWithText(4000);
    StateSize(zip, "data_p/big.txt", 1000);
    const auto bundle = AssetBundle::LoadFromMemory(std::move(zip));
    ASSERT_TRUE(bundle);
    test::LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("data_p/big.txt"));
    EXPECT_TRUE(Mentions(log, "archive entry data_p/big.txt is damaged")) << AllLines(log);
}

TEST_F(UncompressedLimit, AnEntryStatedPastTheLimitIsRefusedBeforeItInflates) {
    AssetBundle::SetUncompressedLimit(8u << 20);
    const auto bundle = AssetBundle::LoadFromMemory(BundleWithText(32u << 20, '\0'));  // a deflate bomb
    ASSERT_TRUE(bundle);
    test::LogCapture log;
    const long before = PeakResidentKiB();
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("data_p/big.txt"));
    EXPECT_LT(PeakResidentKiB() - before, 8 << 10) << "KiB of resident memory";
    EXPECT_TRUE(Mentions(log, "entry data_p/big.txt would take the bundle past its limit of uncompressed bytes"))
        << AllLines(log);
}

TEST_F(UncompressedLimit, CountsEveryEntryOfTheBundleTogether) {
    AssetBundle::SetUncompressedLimit(6u << 20);
    const auto bundle = AssetBundle::LoadFromMemory(BundleWithText(4u << 20));
    ASSERT_TRUE(bundle);
    test::LogCapture log;
    EXPECT_TRUE(bundle->LoadAsset<TextAsset>("data_p/big.txt"));
    EXPECT_FALSE(bundle->LoadAsset<TextAsset>("data_p/other.txt")) << "4 MiB + 4 MiB is past 6 MiB";
    EXPECT_TRUE(AssetBundle::LoadFromMemory(BundleWithText(4u << 20))->LoadAsset<TextAsset>("data_p/other.txt"))
        << "each bundle has a limit of its own";
}

}  // namespace
}  // namespace keel::engine

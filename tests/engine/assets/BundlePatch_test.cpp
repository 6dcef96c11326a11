// The patch reader against real patches: streamed in any piece size, and refusing every patch
// that does not give exactly one result of at most the listed size from the very same base.
#include "engine/assets/BundlePatch.h"

#include <gtest/gtest.h>

#include <random>

namespace keel::engine {
namespace {

std::vector<uint8_t> Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

struct Versions {
    std::vector<uint8_t> base = Noise(300000, 1);
    std::vector<uint8_t> target = [this] {
        auto t = base;
        t.insert(t.begin() + 1000, {1, 2, 3, 4, 5});
        t[200000] ^= 0xff;
        return t;
    }();
    std::vector<uint8_t> patch = MakeBundlePatch(base, target);
};

TEST(BundlePatch, SharedBytesCostAlmostNothingAndEveryPieceSizeGivesTheTarget) {
    const Versions v;
    EXPECT_LT(v.patch.size(), 200u);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, v.patch.size()}) {
        BundlePatchReader reader(v.base, v.target.size());
        std::vector<uint8_t> result;
        const BundlePatchReader::Sink sink = [&](std::span<const uint8_t> b) {
            result.insert(result.end(), b.begin(), b.end());
            return true;
        };
        for (size_t at = 0; at < v.patch.size(); at += piece)
            ASSERT_TRUE(reader.Feed(std::span(v.patch).subspan(at, std::min(piece, v.patch.size() - at)), sink))
                << reader.Error();
        ASSERT_TRUE(reader.Finish(sink)) << reader.Error();
        EXPECT_EQ(result, v.target) << piece;
        EXPECT_EQ(reader.Produced(), v.target.size());
    }
}

TEST(BundlePatch, RefusesWhatDoesNotGiveTheListedBundle) {
    const Versions v;
    std::vector<uint8_t> flipped = v.patch;
    flipped[flipped.size() / 2] ^= 0x10;
    std::vector<uint8_t> trailing = v.patch;
    trailing.push_back(0);
    std::vector<uint8_t> twice = v.patch;
    twice.insert(twice.end(), v.patch.begin(), v.patch.end());
    const std::vector<uint8_t> otherBase = Noise(300000, 2);
    struct Case {
        const char* what;
        std::span<const uint8_t> base, patch;
        uint64_t maxResult;
        const char* error;
    };
    const std::vector<Case> cases{
        {"damaged", v.base, flipped, v.target.size(), "does not decode"},
        {"cut short", v.base, std::span(v.patch).first(v.patch.size() - 4), v.target.size(), "ends before"},
        {"bytes after its end", v.base, trailing, v.target.size(), "after its end"},
        {"two frames", v.base, twice, v.target.size() * 2, "after its end"},
        {"larger than listed", v.base, v.patch, v.target.size() - 1, "more than the bundle's"},
        {"another base", otherBase, v.patch, v.target.size(), "does not decode"},
        {"not a patch", v.base, std::span(v.base).first(100), v.target.size(), "does not decode"},
        {"empty", v.base, {}, v.target.size(), "ends before"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ApplyBundlePatch(c.base, c.patch, c.maxResult, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(BundlePatch, AWindowLargerThanBaseAndResultNeedIsRefused) {
    // A patch made for a large result, read where the listed size is small: the frame asks for
    // a window the reader does not grant, so it cannot make the reader allocate it.
    const std::vector<uint8_t> small = Noise(2000, 3);
    const std::vector<uint8_t> large = Noise(1 << 22, 4);
    const std::vector<uint8_t> patch = MakeBundlePatch(small, large, 1);
    std::string error;
    EXPECT_FALSE(ApplyBundlePatch(small, patch, 4000, &error));
    EXPECT_NE(error.find("does not decode"), std::string::npos) << error;
}

}  // namespace
}  // namespace keel::engine

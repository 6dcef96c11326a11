#pragma once
// Compares a rendered frame with the PNG kept under golden/. A channel may differ by up to
// kTolerance (rounding in the software rasteriser and in glyph hinting between FreeType
// builds); beyond that the frame is written beside the test binary for review. With KEEL_BLESS=1
// the frame becomes the golden image instead: look at it, then commit it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/Bitmap.h"

namespace keel::test {

inline constexpr int kTolerance = 24;
// Pixels allowed past the tolerance (glyph edges), as a share of all pixels.
inline constexpr double kOutlierShare = 0.002;

inline void ExpectMatchesGolden(const engine::Bitmap& frame, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(KEEL_GOLDEN_DIR) / (name + ".png");
    if (const char* bless = std::getenv("KEEL_BLESS"); bless != nullptr && std::string(bless) == "1") {
        engine::WritePngFile(golden, frame);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing: run scripts/bless-golden, look, commit";
    const engine::Bitmap expected = engine::ReadPngFile(golden);
    ASSERT_EQ(frame.width, expected.width);
    ASSERT_EQ(frame.height, expected.height);
    size_t outliers = 0;
    int worst = 0;
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int{frame.rgba[i + c]} - int{expected.rgba[i + c]}));
        worst = std::max(worst, d);
        if (d > kTolerance) ++outliers;
    }
    const auto allowed = static_cast<size_t>(kOutlierShare * static_cast<double>(frame.rgba.size() / 4));
    if (outliers > allowed) {
        const auto actual = std::filesystem::current_path() / (name + ".actual.png");
        engine::WritePngFile(actual, frame);
        ADD_FAILURE() << name << ": " << outliers << " pixels differ by more than " << kTolerance << " (worst " << worst
                      << "); the frame is " << actual << ", the golden image " << golden;
    }
}

}  // namespace keel::test

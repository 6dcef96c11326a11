// Peak resident memory of the shell reading hostile JSON from outside, read off a child process
// (keel-shell-json-probe) that reads one input the way the shell does: the settings file, a JSON
// file of the data folder, a downloaded JSON body, an update manifest. Each input is either far
// past the reader's limits or the costliest that still fits them, and must stay within 64 MB of
// the same kind of input at its smallest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/MemoryProbe.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

constexpr long kAllowedOverBaselineKiB = 64 * 1024;

// `count` items made by `item(i)`, comma-separated, between `open` and `close`, written straight
// to the file (the largest inputs are far bigger than what the test should hold).
template <class Item>
fs::path WriteJoined(const fs::path& file, std::string_view open, size_t count, Item item, std::string_view close) {
    std::ofstream out(file, std::ios::binary);
    out << open;
    for (size_t i = 0; i < count; ++i) out << (i > 0 ? "," : "") << item(i);
    out << close;
    return file;
}

// A member name too long for a string's own buffer.
std::string LongName(size_t i) { return "\"member-name-" + std::to_string(100000000 + i) + "\""; }

TEST(ShellJsonMemory, OutsideJsonCostsAtMost64MegabytesWhateverItHolds) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory is several times what the program touches";
#endif
    test::TempDir dir;
    const auto text = [&](const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    };
    const auto zeros = [](size_t) { return "0"; };
    const auto emptyObjectMember = [](size_t i) { return LongName(i) + ":{}"; };
    const auto tinyItem = [](size_t i) { return "\"" + std::to_string(i) + "\":{}"; };
    const auto fullItem = [](size_t i) {
        const std::string n = std::to_string(100000000 + i);
        return "\"bundle_" + n + "\":{\"Name\":\"bundles/" + std::string(190, 'n') + "/bundle_" + n +
               "\",\"Hash\":\"0123456789abcdef0123456789ab" + n + "\",\"CRC\":4000000000,\"Size\":123456789}";
    };

    const std::map<std::string, fs::path> baselines = {
        {"settings", text("small-settings.json", R"({"frameCap":30})")},
        {"data", text("small-data.json", R"({"a":1})")},
        {"download", text("small-download.json", R"({"a":1})")},
        {"manifest", text("small-manifest.json", R"({"Version":1,"Items":{"a":{}}})")},
    };
    const test::MemoryProbeCase cases[] = {
        {"a settings file of five million members", "settings",
         WriteJoined(dir / "huge-settings.json", "{", 5'000'000, emptyObjectMember, "}"), 0},
        {"a settings file as costly as allowed", "settings",
         WriteJoined(dir / "costly-settings.json", R"({"frameCap":30,"extra":[)", 9'990, zeros, "]}"), 1},
        {"a data file of twenty-five million values", "data",
         WriteJoined(dir / "huge-data.json", "[", 25'000'000, zeros, "]"), 0},
        {"a data file as costly as allowed", "data",
         WriteJoined(dir / "costly-data.json", "{", 99'990, emptyObjectMember, "}"), 1},
        {"a download of eight million values", "download",
         WriteJoined(dir / "huge-download.json", "[", 8'000'000, zeros, "]"), 0},
        {"a download as costly as allowed", "download",
         WriteJoined(dir / "costly-download.json", "{", 99'990, emptyObjectMember, "}"), 1},
        {"a manifest of 1.28 million tiny items", "manifest",
         WriteJoined(dir / "huge-manifest.json", R"({"Version":1,"Items":{)", 1'280'000, tinyItem, "}}"), 0},
        {"a manifest as costly as allowed", "manifest",
         WriteJoined(dir / "costly-manifest.json", R"({"Version":1,"Items":{)", 50'000, fullItem, "}}"), 50'000},
    };
    test::ExpectPeaksWithin(KEEL_SHELL_JSON_PROBE_BIN, baselines, cases, kAllowedOverBaselineKiB);
}

}  // namespace
}  // namespace keel

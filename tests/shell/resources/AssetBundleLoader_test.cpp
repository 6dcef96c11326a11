/*
 * Runs the asset bundle loader against a local content server and a temporary cache, checking what
 * its callbacks report, what stays cached and which progress figures it publishes. Each load is a
 * routine that moves on as the player is stepped, while the server sends bytes in real time, so
 * the helpers bridge simulated and wall-clock time. Versioned loads are checked against a content
 * hash and cached; unversioned ones leave the cache alone. Server faults such as errors, cut
 * bodies and slow sending are switched on per test. The size, text and byte loads and the path
 * joining are covered at the end.
 */
#include "shell/resources/AssetBundleLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Player.h"
#include "shell/resources/TransferSpeed.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

using engine::AssetType;
using engine::Hash128;
using engine::Routine;
using State = AssetBundleLoader::State;

std::vector<uint8_t> BundleBytes(const std::string& name, size_t payloadSize) {
    engine::AssetBundleWriter writer(name);
    std::vector<uint8_t> payload(payloadSize);
    // The bytes run 3, 10, 17 and so on, wrapping at 256: i = 37 gives 262, stored as 6. The same
    // size gives the same payload each time.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
    writer.Add(name + "/data", AssetType::TextAsset, "data.bin", payload);
    return writer.Write();
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) { test::WriteBytes(path, bytes); }

class AssetBundleLoaderTest : public ::testing::Test {
protected:
    AssetBundleLoaderTest() {
        // The cache root is process-wide, so each test points it at its own new directory and
        // begins with nothing cached.
        engine::Caching::SetRoot(cacheDir.Path());
        bundle = BundleBytes("ui_p", 3000);
        hash = Hash128::OfContent(bundle);
        WriteFile(content.Path() / "Android/AssetBundles/ui_p", bundle);
        WriteFile(content.Path() / "Android/AssetBundles/AssetBundles", BundleBytes("assetbundles", 10));
        WriteFile(content.Path() / "Android/UpdateManifest.txt", {'{', '}'});
        // These progress figures are statics, so values from an earlier test would otherwise still
        // be there.
        AssetBundleUpdate::downloadSpeed = AssetBundleUpdate::downloadSize = 0;
    }

    // Steps frames of dt until the routine has ended (bounded by a generous wall-clock limit).
    int Run(Routine routine, float dt = 0.02F) {
        const engine::RoutineId id = engine::Routines::Start(std::move(routine));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int frames = 0;
        while (engine::Routines::IsRunning(id) && std::chrono::steady_clock::now() < limit) {
            player.Step(dt);
            ++frames;
            std::this_thread::yield();
        }
        // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return
        // void. The loop is bounded by wall time since the server works in real time, whatever dt
        // is.
        EXPECT_FALSE(engine::Routines::IsRunning(id)) << "routine did not end";
        return frames;
    }
    // With no path this gives the folder's address ending in a slash, to which the loader adds the
    // bundle name.
    std::string Remote(const std::string& path = "") const { return server.Url("Android/AssetBundles/" + path); }

    test::LogCapture log;
    test::TempDir cacheDir;
    test::TempDir content;
    // The server takes its root from content, so content must be declared, and so built, before
    // it.
    test::ContentServer server{content.Path()};
    engine::Player player;
    std::vector<uint8_t> bundle;
    Hash128 hash;
};

TEST_F(AssetBundleLoaderTest, VersionedLoadFetchesCachesAndKeepsOnlyThatVersion) {
    const Hash128 stale = Hash128::OfContent(std::string_view("old"));
    ASSERT_TRUE(engine::Caching::Cache().Store("ui_p", stale, std::vector<uint8_t>{'o', 'l', 'd'}));

    State state;
    AssetBundleLoader::Bundle loaded;
    Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", hash, 12345, [&](const State& s, auto b) {
        state = s;
        loaded = std::move(b);
    }));
    // State is an optional text. A bundle load that succeeds reports a present but empty text,
    // while a failed one reports a non-empty text.
    EXPECT_EQ(state, State(""));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Name(), "ui_p");
    // The final figure is the size of the bundle received, not the 12345 passed in.
    EXPECT_EQ(AssetBundleUpdate::downloadSize, static_cast<int64_t>(bundle.size()));
    EXPECT_EQ(engine::Caching::Cache().Versions("ui_p"), std::vector<Hash128>{hash});

    // Again: served from the cache without a transfer.
    test::ContentFaults failing;
    failing.failFirst = 100;
    server.SetFaults(failing);
    const int hits = server.Hits("Android/AssetBundles/ui_p");
    // The first load removed the stale version, so it is stored again to check that a load served
    // from the cache also clears other versions.
    ASSERT_TRUE(engine::Caching::Cache().Store("ui_p", stale, std::vector<uint8_t>{'o', 'l', 'd'}));
    state.reset();
    Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", hash, 0, [&](const State& s, auto b) {
        state = s;
        loaded = std::move(b);
    }));
    EXPECT_EQ(state, State(""));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(server.Hits("Android/AssetBundles/ui_p"), hits);
    EXPECT_EQ(engine::Caching::Cache().Versions("ui_p"), std::vector<Hash128>{hash}) << "other versions removed";
}

TEST_F(AssetBundleLoaderTest, ABundleThatCallsItselfByAnotherNameIsRefused) {
    // Served and hashed as ui_p, but its index says it is the scripts bundle.
    const auto impostor = BundleBytes("scripts_p", 100);
    WriteFile(content.Path() / "Android/AssetBundles/ui_p", impostor);
    const Hash128 impostorHash = Hash128::OfContent(impostor);
    for (const bool versioned : {true, false}) {
        SCOPED_TRACE(versioned ? "versioned" : "unversioned");
        AssetBundleLoader::Bundle loaded;
        bool called = false;
        auto done = [&](const State&, AssetBundleLoader::Bundle b) {
            called = true;
            loaded = std::move(b);
        };
        if (versioned)
            Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", impostorHash, 0, done));
        else
            Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", 0, done));
        // The hash was taken from these very bytes, so the versioned pass gets by the hash check
        // and the refusal rests on the name inside the bundle. The unversioned pass has no hash
        // and is refused too. In both, the callback still runs, without a bundle.
        EXPECT_TRUE(called);
        EXPECT_FALSE(loaded);
    }
    EXPECT_TRUE(log->Contains("Cannot open asset bundle: bundle scripts_p was requested as ui_p"));
}

TEST_F(AssetBundleLoaderTest, SpeedIsTheBytesOfTheLastSecondOfFramesQuietOnesIncluded) {
    // Slow the body down so the transfer spans several frames of 0.5 s.
    test::ContentFaults slow;
    slow.bytesPerSecond = 20'000;
    slow.latency = std::chrono::milliseconds(30);
    server.SetFaults(slow);
    std::vector<int64_t> receivedAtFrame;
    const engine::RoutineId id = engine::Routines::Start(
        AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", hash, 0, [](const State&, auto) {}));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine::Routines::IsRunning(id) && std::chrono::steady_clock::now() < limit) {
        player.Step(0.5F);
        receivedAtFrame.push_back(AssetBundleUpdate::downloadSize);
        // About 5 ms really pass for each simulated 0.5 s, so the speed checked below is measured
        // in frame time, not in wall time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // let bytes arrive between frames
    }
    ASSERT_GE(receivedAtFrame.size(), 3U);
    EXPECT_EQ(receivedAtFrame.back(), static_cast<int64_t>(bundle.size()));
    // The last two frames of 0.5 s make the one-second window.
    const int64_t lastSecond = receivedAtFrame.back() - receivedAtFrame[receivedAtFrame.size() - 3];
    // The third total from the end is the one before the last two frames. If the totals ended 400,
    // 900, 1500, the speed would be 1500 - 400 = 1100 bytes per second.
    EXPECT_EQ(AssetBundleUpdate::downloadSpeed, lastSecond);
}

// A bundle of bytes that do not compress, so that the bundle is as large as its payload.
std::vector<uint8_t> IncompressibleBundle(const std::string& name, size_t payloadSize) {
    engine::AssetBundleWriter writer(name);
    // The fixed seed gives the same bytes on each run, and so a repeatable payload.
    std::mt19937 random(7);
    std::vector<uint8_t> payload(payloadSize);
    for (auto& byte : payload) byte = static_cast<uint8_t>(random());
    writer.Add(name + "/data", AssetType::TextAsset, "data.bin", payload);
    return writer.Write();
}

// Real time matters here: the server paces in wall time, so frames are stepped with the wall time
// that passed. The first attempt is cut half-way; the second resumes at a known rate. The figure
// counts only what came over the wire (not the resumed half) and the progress never goes back.
TEST_F(AssetBundleLoaderTest, AResumedTransferPacedAtAKnownRateShowsThatRate) {
    // The bundle is a little over 614,400 bytes, so its second half is about 307,200, which takes
    // about 1.5 s at 204,800 bytes per second.
    constexpr int64_t kRate = 200 * 1024;
    const auto big = IncompressibleBundle("big_p", 600 * 1024);
    const Hash128 bigHash = Hash128::OfContent(big);
    WriteFile(content.Path() / "Android/AssetBundles/big_p", big);
    test::ContentFaults cut;
    cut.truncate = true;
    server.SetFaults(cut);
    // This load is expected to fail. Its purpose is to leave the received half behind for the next
    // one to resume, so its result is ignored.
    Run(AssetBundleLoader::LoadAssetBundle(Remote(), "big_p", bigHash, big.size(), [](const State&, auto) {}));
    test::ContentFaults paced;
    paced.bytesPerSecond = kRate;
    server.SetFaults(paced);

    AssetBundleLoader::Bundle loaded;
    const engine::RoutineId id = engine::Routines::Start(AssetBundleLoader::LoadAssetBundle(
        Remote(), "big_p", bigHash, big.size(), [&](const State&, auto b) { loaded = std::move(b); }));
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    std::vector<int64_t> figures;  // from 0.4 s on, when the figure is over enough time to be steady
    int64_t shown = 0;
    bool progressWentBack = false;
    while (engine::Routines::IsRunning(id) && last - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_until(last + std::chrono::milliseconds(16));
        const auto now = std::chrono::steady_clock::now();
        // The frame is given the time that really passed, not a fixed 16 ms; otherwise a late
        // wake-up would distort the measured rate.
        player.Step(std::chrono::duration<float>(now - last).count());
        last = now;
        progressWentBack |= AssetBundleUpdate::downloadSize < shown;
        shown = AssetBundleUpdate::downloadSize;
        // The routine is checked again because the step above may have ended it, and the closing
        // frame should not add a figure.
        if (now - start > std::chrono::milliseconds(400) && engine::Routines::IsRunning(id))
            figures.push_back(AssetBundleUpdate::downloadSpeed);
    }
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(progressWentBack);
    EXPECT_EQ(shown, static_cast<int64_t>(big.size()));
    ASSERT_GE(figures.size(), 5U) << "the resumed half lasts about 1.5 s";
    for (const int64_t figure : figures) EXPECT_NEAR(figure, kRate, kRate / 10);
}

TEST(TransferSpeed, ABurstAfterQuietFramesReadsAsTheRateOverTheWindow) {
    constexpr double kFrame = 1.0 / 64;  // exact in binary, so the window's edges are exact
    TransferSpeed speed;
    // There is no speed before any sample. Add takes a time and the running total of bytes, so the
    // first sample below serves as the starting point.
    EXPECT_FALSE(speed.BytesPerSecond());
    speed.Add(0.0, 0);
    // Nothing for 0.75 s, then 3000 bytes in one frame: the rate over the 49 frames so far.
    double now = 0;
    for (int frame = 0; frame < 48; ++frame) speed.Add(now += kFrame, 0);
    speed.Add(now += kFrame, 3000);
    // The 49 frames last 0.765625 s, so the result is 3000 / 0.765625, cut to 3918. Until a full
    // second has passed, the time so far is the divisor.
    EXPECT_EQ(*speed.BytesPerSecond(), static_cast<int64_t>(3000 / (49 * kFrame)));
    // A second later with nothing more: the window holds no bytes.
    for (int frame = 0; frame < 64; ++frame) speed.Add(now += kFrame, 3000);
    // The total stays at 3000 for 64 frames, exactly one second, so the window now starts at the
    // burst's own sample and 3000 - 3000 leaves nothing.
    EXPECT_EQ(*speed.BytesPerSecond(), 0);
    // 2000 bytes over the next half second, in one frame: 2000 over the one-second window.
    speed.Add(now += 0.5, 5000);
    // The window reaches back half a second before this long frame, to a total of 3000: (5000 -
    // 3000) / 1 s = 2000. Dividing by the last frame alone would give 4000.
    EXPECT_EQ(*speed.BytesPerSecond(), 2000);
}

TEST_F(AssetBundleLoaderTest, FailuresReportTheErrorAndStoreNothing) {
    auto faults = [](int failFirst, int missingStatus, bool truncate = false) {
        test::ContentFaults f;
        f.failFirst = failFirst;
        f.truncate = truncate;
        if (missingStatus != 0) f.statusByPath["Android/AssetBundles/ui_p"] = missingStatus;
        return f;
    };
    struct Case {
        const char* name;
        test::ContentFaults faults;
        Hash128 hash;
    };
    // None of these hashes belongs to the served bundle. In the third case the whole body arrives
    // without a fault, so the hash check is what refuses it; the others set a server fault.
    const std::vector<Case> cases = {
        {"server error", faults(1, 0), Hash128::OfContent(std::string_view("x"))},
        {"missing file", faults(0, 404), Hash128::OfContent(std::string_view("x"))},
        {"bytes that do not match the hash", faults(0, 0), Hash128::OfContent(std::string_view("other"))},
        {"body cut short", faults(0, 0, true), Hash128::OfContent(std::string_view("x"))},
    };
    for (const auto& c : cases) {
        server.SetFaults(c.faults);
        State state;
        bool called = false;
        Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", c.hash, 0, [&](const State& s, auto b) {
            called = true;
            state = s;
            EXPECT_FALSE(b) << c.name;
        }));
        EXPECT_TRUE(called) << c.name;
        // ASSERT here, because the next line reads through the optional and must not run when it
        // is empty.
        ASSERT_TRUE(state) << c.name;
        EXPECT_FALSE(state->empty()) << c.name;
        EXPECT_TRUE(engine::Caching::Cache().Versions("ui_p").empty()) << c.name;
    }
}

TEST_F(AssetBundleLoaderTest, BundleNamesThatLeaveTheCacheAreRefused) {
    WriteFile(content.Path() / "Android/ui_p", bundle);  // what "AssetBundles/../ui_p" would reach
    State state;
    // The file written above exists at the address this name leads to, and its hash is the right
    // one. Neither a missing file nor a hash mismatch can therefore explain the failure; the name
    // itself is refused.
    Run(AssetBundleLoader::LoadAssetBundle(Remote(), "../ui_p", hash, 0, [&](const State& s, auto b) {
        state = s;
        EXPECT_FALSE(b);
    }));
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->empty());
    EXPECT_FALSE(std::filesystem::exists(cacheDir.Path().parent_path() / "ui_p"));
    size_t entries = 0;
    // Counting at all depths shows that not even an empty folder was left in the cache.
    for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(cacheDir.Path())) ++entries;
    EXPECT_EQ(entries, 0U);
}

TEST_F(AssetBundleLoaderTest, UnversionedLoadsBypassTheCache) {
    State state;
    AssetBundleLoader::Bundle loaded;
    Run(AssetBundleLoader::LoadAssetBundle(Remote(), "ui_p", 777u, [&](const State& s, auto b) {
        state = s;
        loaded = std::move(b);
    }));
    EXPECT_EQ(state, State(""));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(engine::Caching::Cache().Versions("ui_p").empty());

    // The packaged bundle manifest of a folder, read from files.
    const std::string folder = (content.Path() / "Android/AssetBundles").string();
    // The manifest bundle is the file named after the folder itself, here AssetBundles inside
    // AssetBundles. It calls itself \"assetbundles\", so the difference in case does not get it
    // refused.
    Run(AssetBundleLoader::LoadAssetBundleManifest(folder, [&](const State& s, auto b) {
        state = s;
        loaded = std::move(b);
    }));
    EXPECT_EQ(state, State(""));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Name(), "assetbundles");

    // A request whose bytes are not a bundle succeeds without one.
    Run(AssetBundleLoader::LoadAssetBundle(server.Url("Android/"), "UpdateManifest.txt", 0u,
                                           [&](const State& s, auto b) {
                                               state = s;
                                               loaded = std::move(b);
                                           }));
    EXPECT_EQ(state, State(""));
    // loaded still held the manifest bundle, so this shows that the callback passed an empty one.
    // A caller has to check the bundle as well as the state.
    EXPECT_FALSE(loaded);
}

TEST_F(AssetBundleLoaderTest, SizeTextAndBytes) {
    const test::ContentFaults plain;
    test::ContentFaults chunked;
    chunked.chunked = true;
    struct SizeCase {
        const char* name;
        test::ContentFaults faults;
        State state;
        int64_t size;
    };
    const std::vector<SizeCase> sizes = {
        {"content length", plain, State(""), static_cast<int64_t>(bundle.size())},
        {"no content length", chunked, State(""), 0},
    };
    for (const auto& c : sizes) {
        server.SetFaults(c.faults);
        State state;
        // -2 is not a result expected below, so it would reveal a callback that never ran. The
        // loader gives 0 when the server sends no length and -1 when the request fails.
        int64_t size = -2;
        Run(AssetBundleLoader::LoadAssetBundleSize(Remote("ui_p"), [&](const State& s, int64_t n) {
            state = s;
            size = n;
        }));
        EXPECT_EQ(state, c.state) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    test::ContentFaults failOnce;
    failOnce.failFirst = 1;
    server.SetFaults(failOnce);
    int64_t failedSize = 0;
    State failedState;
    Run(AssetBundleLoader::LoadAssetBundleSize(Remote("ui_p"), [&](const State& s, int64_t n) {
        failedState = s;
        failedSize = n;
    }));
    EXPECT_EQ(failedSize, -1);
    EXPECT_TRUE(failedState && !failedState->empty());

    server.SetFaults({});
    // Starts with a text, so that the empty state expected below must come from the callback.
    State state = State("unset");
    std::optional<std::string> text;
    Run(AssetBundleLoader::LoadTextAsset(server.Url("Android/UpdateManifest.txt"), [&](const State& s, auto t) {
        state = s;
        text = std::move(t);
    }));
    EXPECT_EQ(state, std::nullopt) << "a text success reports none, not the empty text";
    EXPECT_EQ(text, std::optional<std::string>("{}"));

    std::optional<std::vector<uint8_t>> bytes;
    Run(AssetBundleLoader::LoadByteAsset(Remote("ui_p"), [&](const State& s, auto b) {
        state = s;
        bytes = std::move(b);
    }));
    EXPECT_EQ(state, std::nullopt);
    EXPECT_EQ(bytes, bundle);

    Run(AssetBundleLoader::LoadTextAsset(server.Url("nothing.txt"), [&](const State& s, auto t) {
        state = s;
        text = std::move(t);
    }));
    EXPECT_TRUE(state && !state->empty());
    // text held \"{}\" from the earlier load, so the failure must have passed on an empty result.
    EXPECT_EQ(text, std::nullopt);
}

TEST(PathCombine, JoinsWithOneSeparator) {
    EXPECT_EQ(PathCombine("http://h/a/", "b"), "http://h/a/b");
    EXPECT_EQ(PathCombine("http://h/a", "b"), "http://h/a/b");
    // An empty first part adds no separator, so a relative path does not turn into an absolute
    // one. In the next case an absolute second part replaces the first altogether.
    EXPECT_EQ(PathCombine("", "b"), "b");
    EXPECT_EQ(PathCombine("/x", "/abs"), "/abs");
}

}  // namespace
}  // namespace keel

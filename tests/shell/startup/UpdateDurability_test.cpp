// The cache manifest names only bundles that are on the disk: the bundles an update stores are
// flushed once, after the last one, before the manifest that names them is written; a flush that
// fails leaves the manifest unwritten, and the next start finds the bundles in the cache again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "UpdateFixture.h"
#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

const TestBundle A1{"a_p", "a one"};
const TestBundle B2{"b_p", "b two"};
const TestBundle C2{"c_p", "c two"};
const TestBundle D2{"d_p", "d two"};
const std::vector<TestBundle> kRemote = {B2, C2, D2};

// A first start: the packaged pass copies a_p into the cache, the remote pass fetches the rest.
class UpdateDurability : public UpdateFixture {
protected:
    UpdateDurability() {
        WritePackaged(5, {A1});
        remote = WriteRemote(6, kRemote);
    }

    // One Start to its end; onProgress runs after each bundle's progress report. Whether anything
    // stored was still unflushed when onComplete came (right before the manifest is written).
    bool RunWith(const std::function<void()>& onProgress, int& completes) {
        auto update = MakeUpdate();
        bool unflushedAtComplete = false;
        const auto id =
            engine::Routines::Start(update->Start([&](const LoadingItem&) { onProgress(); },
                                                  [&] {
                                                      ++completes;
                                                      unflushedAtComplete = engine::Caching::Cache().HasUnflushed();
                                                  },
                                                  [](const std::string& error) { ADD_FAILURE() << error; }));
        EXPECT_TRUE(StepUntil(id));
        return unflushedAtComplete;
    }

    fs::path CachedFile(const TestBundle& bundle) const {
        return root / "cache" / bundle.name / engine::Hash128::OfContent(BundleBytes(bundle)).ToString();
    }

    UpdateManifest remote;
};

TEST_F(UpdateDurability, TheCacheManifestIsWrittenOnlyOnceEveryStoredBundleIsFlushed) {
    int completes = 0;
    const bool unflushed = RunWith([] {}, completes);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(unflushed) << "the last bundle's load ends with the flush";
    EXPECT_EQ(Preference(), remote.ToJson());
    EXPECT_FALSE(engine::Caching::Cache().HasUnflushed());
    for (const TestBundle& bundle : kRemote) EXPECT_TRUE(fs::is_regular_file(CachedFile(bundle))) << bundle.name;
}

// The packaged pass's copy of a_p is swapped for a link to itself once it is registered, before
// any flush (the packaged pass of a first start writes no manifest): it cannot be opened, so
// every flush of the remote pass fails while it is there.

TEST_F(UpdateDurability, AFlushThatFailsLeavesTheManifestUnwrittenAndTheNextStartFetchesNothingAgain) {
    const fs::path file = CachedFile(A1);
    const fs::path aside = root / "b-aside";
    bool swapped = false;
    int completes = 0;
    RunWith(
        [&] {
            if (swapped || !fs::is_regular_file(file)) return;
            fs::rename(file, aside);
            fs::create_symlink(file, file);
            swapped = true;
        },
        completes);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Preference(), std::nullopt) << "no manifest names a bundle that is not on the disk";
    EXPECT_TRUE(engine::Caching::Cache().HasUnflushed());
    const std::string expected =
        "the cache manifest is not written, the next start checks the cache again: cannot flush " + file.string();
    const auto errors = log->Lines(engine::LogLevel::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.starts_with(expected);
    })) << ::testing::PrintToString(errors);

    fs::remove(file);
    fs::rename(aside, file);
    log->Clear();
    const bool unflushed = RunWith([] {}, completes);
    EXPECT_EQ(completes, 2);
    EXPECT_FALSE(unflushed);
    EXPECT_EQ(Preference(), remote.ToJson());
    for (const TestBundle& bundle : kRemote) EXPECT_EQ(BundleHits(bundle.name), 1) << bundle.name;
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty());
}

}  // namespace
}  // namespace keel::test

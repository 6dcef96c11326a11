// The trial record of content releases: what a start, a hand-over, a failure and a passed trial
// leave in the record file, and what the update engine is told to do with a remote manifest.
#include "shell/startup/ReleaseTrial.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/BundleCache.h"
#include "engine/assets/Caching.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// The manifest text of a version; tag makes two different manifests of one version.
std::string Manifest(int version, const char* tag = "a") {
    // fmt turns each doubled brace into a single one, so the result is plain JSON. The hash is 31
    // zeros and one last digit, "a" when the tag starts with a and "b" otherwise, which keeps it
    // at 32 hex digits. The layout has to match what ToJson writes, because the decision test
    // compares that output with this text. Size 4 is the length of the "ui_p" body which that test
    // puts in the cache.
    return fmt::format(R"({{"Version":{},"Items":{{"ui_p":{{"Name":"ui_p","Hash":"{}","CRC":0,"Size":4}}}}}})", version,
                       std::string(31, '0') + (tag[0] == 'a' ? "a" : "b"));
}
UpdateManifest Parsed(const std::string& text) { return UpdateManifest::FromJson(text); }

// The record path is static state of ReleaseTrial, so it outlives a test. The fixture points it
// into its own temporary directory and takes it away again, or the next test would go on with this
// one's record.
class ReleaseTrialTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseTrial::SetRecordFile(dir_ / ReleaseTrial::kFileName); }
    void TearDown() override { ReleaseTrial::SetRecordFile({}); }
    fs::path File() const { return dir_ / ReleaseTrial::kFileName; }

    test::TempDir dir_;
};

// One record file is carried through the whole test, so the order of the steps matters: v2 passes,
// v3 is left on trial, v3 then fails with a cause, and the last calls come with nothing on trial.
TEST_F(ReleaseTrialTest, TheRecordFollowsEachOutcomeOfATrial) {
    const std::string v2 = Manifest(2), v3 = Manifest(3);
    ReleaseTrial::Begin(v2);
    ReleaseTrial::Pass();
    EXPECT_EQ(ReleaseTrial::Read().knownGood, v2);
    EXPECT_FALSE(ReleaseTrial::Read().trial);

    // A known-good set is not put on trial again.
    ReleaseTrial::Begin(v2);
    EXPECT_FALSE(ReleaseTrial::Read().trial);

    // Still on trial at the next start: the process died during it.
    test::LogCapture log;
    // Begin with neither Pass nor Fail after it leaves the trial open in the file, just as a
    // killed process would. ResolveAtStart then turns the open trial into an entry of the bad
    // list.
    ReleaseTrial::Begin(v3);
    EXPECT_EQ(ReleaseTrial::Read().trial, v3);
    ReleaseTrial::ResolveAtStart();
    auto record = ReleaseTrial::Read();
    ASSERT_EQ(record.bad.size(), 1U);
    EXPECT_EQ(record.bad[0].version, 3);
    EXPECT_EQ(record.bad[0].cause, "the player ended during its trial (it crashed or was killed)");
    EXPECT_TRUE(
        log->Contains("content version 3 failed its trial: the player ended during its trial (it crashed or "
                      "was killed)"));
    EXPECT_EQ(record.knownGood, v2) << "the known-good set stays";

    // A failure seen by the player keeps its cause; a set failing twice is listed once.
    ReleaseTrial::Begin(v3);
    // v3 is already listed with the cause of the crash. This failure leaves the list at one entry
    // and puts its own cause there, so the latest cause wins.
    ReleaseTrial::Fail("scripts_p holds no logic.so");
    record = ReleaseTrial::Read();
    ASSERT_EQ(record.bad.size(), 1U);
    EXPECT_EQ(record.bad[0].cause, "scripts_p holds no logic.so");
    // Nothing on trial: a later failure or pass changes nothing.
    ReleaseTrial::Fail("again");
    ReleaseTrial::Pass();
    EXPECT_EQ(ReleaseTrial::Read().bad.size(), 1U);
    EXPECT_EQ(ReleaseTrial::Read().knownGood, v2);
    EXPECT_FALSE(fs::exists(File().string() + ".tmp")) << "written through a renamed temporary";
}

TEST_F(ReleaseTrialTest, OnlyTheNewestBadReleasesAreKept) {
    for (int version = 1; version <= 12; ++version) {
        ReleaseTrial::Begin(Manifest(version));
        ReleaseTrial::Fail("broken");
    }
    const auto record = ReleaseTrial::Read();
    ASSERT_EQ(record.bad.size(), ReleaseTrial::kBadKept);
    // Entries run from oldest to newest, and the oldest are dropped. With a limit of 5, for
    // example, versions 8 to 12 would stay and the front would be 12 - 5 + 1 = 8.
    EXPECT_EQ(record.bad.front().version, 12 - static_cast<int>(ReleaseTrial::kBadKept) + 1);
    EXPECT_EQ(record.bad.back().version, 12);
}

TEST_F(ReleaseTrialTest, ADamagedRecordCountsAsNoneAndIsLogged) {
    test::WriteText(File(), "{not json");
    test::LogCapture log;
    const auto record = ReleaseTrial::Read();
    EXPECT_FALSE(record.trial);
    EXPECT_TRUE(record.bad.empty());
    const auto errors = log->Lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with(File().string() + " is damaged and is ignored: ")) << errors[0];
    // The next change writes a whole record again.
    ReleaseTrial::Begin(Manifest(2));
    EXPECT_EQ(ReleaseTrial::Read().trial, Manifest(2));
}

TEST_F(ReleaseTrialTest, TheEngineIsToldWhatToDoWithAFailedRelease) {
    using Choice = ReleaseTrial::Choice;
    const std::string good = Manifest(2), bad = Manifest(3), rebuilt = Manifest(3, "b"), newer = Manifest(4);
    // A row says what is recorded and cached, what the server offers and what is installed. A
    // failure holds for the version number, not just for the exact manifest: rebuilt and bad
    // differ in their hash but are both version 3, so rebuilt still falls back, while version 4 is
    // taken as usual.
    const struct {
        const char* name;
        bool knownGood;
        bool knownGoodCached;
        std::string remote;
        std::optional<std::string> installed;
        Choice expected;
    } cases[] = {
        {"nothing failed", true, true, newer, good, Choice::Usual},
        {"the failed release offered again", true, true, bad, bad, Choice::KnownGood},
        {"offered again over the known-good set", true, true, bad, good, Choice::KnownGood},
        {"a different manifest of the same version", true, true, rebuilt, bad, Choice::KnownGood},
        {"a different manifest, newer", true, true, newer, bad, Choice::Usual},
        {"the known-good set is no longer cached", true, false, bad, bad, Choice::Stop},
        {"a first install that failed", false, false, bad, bad, Choice::Stop},
        {"failed with nothing installed", false, false, bad, std::nullopt, Choice::Stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one directory, so the record and the cache of the row before are removed
        // first; a known-good set left over would turn an expected Stop into a fallback.
        fs::remove(File());
        ReleaseTrial::SetRecordFile(File());
        fs::remove_all(dir_ / "cache");
        engine::Caching::SetRoot(dir_ / "cache");
        // The cached file lies under the bundle's name and then its hash. A known-good set that is
        // recorded but lacks this file cannot be fallen back to, and the decision becomes Stop.
        if (c.knownGoodCached)
            test::WriteText(dir_ / "cache/ui_p" / Parsed(good).Items->find("ui_p")->GetHash().ToString(), "ui_p");
        if (c.knownGood) {
            ReleaseTrial::Begin(good);
            ReleaseTrial::Pass();
        }
        // Version 3 fails in every row, the first included. There the server offers version 4 over
        // an installed version 2, so the failure has no bearing on the choice.
        ReleaseTrial::Begin(bad);
        ReleaseTrial::Fail("the level file is missing");
        test::LogCapture log;
        const auto installed = c.installed ? std::optional(Parsed(*c.installed)) : std::nullopt;
        const auto decision = ReleaseTrial::Decide(Parsed(c.remote), installed);
        EXPECT_EQ(decision.choice, c.expected);
        if (c.expected == Choice::KnownGood) {
            ASSERT_TRUE(decision.knownGood);
            EXPECT_EQ(decision.knownGood->ToJson(), good);
            const std::string said =
                "falling back to the known-good content version 2: version 3 failed its trial: the level file is "
                "missing";
            EXPECT_TRUE(log->Contains(said));
            EXPECT_EQ(ReleaseTrial::fallbackNotice, said);
        }
        if (c.expected == Choice::Stop) {
            // The wording is the same whether no set ever passed or the one that passed has left
            // the cache.
            EXPECT_EQ(ReleaseTrial::stopReason,
                      "content version 3 failed its trial and no known-good version is installed: the level file "
                      "is missing");
        }
    }
}

TEST(ReleaseTrialInert, WithoutARecordFileNothingIsRecordedOrRefused) {
    ReleaseTrial::SetRecordFile({});
    ReleaseTrial::Begin(Manifest(3));
    ReleaseTrial::Fail("broken");
    EXPECT_FALSE(ReleaseTrial::Read().trial);
    // The failed release is both offered and installed here, which leads to KnownGood or Stop in
    // the table above once a failure is recorded. Usual shows that Begin and Fail left nothing
    // behind.
    EXPECT_EQ(ReleaseTrial::Decide(Parsed(Manifest(3)), Parsed(Manifest(3))).choice, ReleaseTrial::Choice::Usual);
    EXPECT_FALSE(ReleaseTrial::KnownGood());
}

}  // namespace
}  // namespace keel

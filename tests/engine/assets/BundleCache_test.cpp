/*
 * Exercises an on-disk cache that keeps each bundle version in a file named by its content hash,
 * inside a folder named after the bundle. Bytes go in whole through Store, or in pieces through an
 * entry that shows them under the final name only once Commit finds the expected hash. A file that
 * is new to the cache object, or has changed since, is hashed before it is served. Further tests
 * cover clean-up, flushing and bundle names. A second fixture covers resumable entries, whose
 * partial file and validator stay on disk so that a later entry can continue them.
 */
#include "engine/assets/BundleCache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "AssetFixtures.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Lists regular files only, as paths relative to the folder, so an empty folder does not show and
// needs its own exists check. Directory iteration has no fixed order; sorting makes the result
// comparable with a literal list.
std::vector<std::string> FilesUnder(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class BundleCacheTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // cache opens inside it and outlive it, and the hashes below are computed from the byte
    // vectors above them.
    test::TempDir dir;
    BundleCache cache{dir / "cache"};
    const std::vector<uint8_t> v1 = Bytes("version one");
    const std::vector<uint8_t> v2 = Bytes("version two");
    const Hash128 h1 = Hash128::OfContent(v1);
    const Hash128 h2 = Hash128::OfContent(v2);
};

TEST_F(BundleCacheTest, StoresUnderNameAndHashAndReadsBack) {
    EXPECT_TRUE(cache.Ready());
    EXPECT_EQ(cache.CacheFolders(), std::vector<fs::path>{dir / "cache"});
    EXPECT_FALSE(cache.Contains("ui_p", h1));
    const auto stored = cache.Store("ui_p", h1, v1);
    ASSERT_TRUE(stored) << stored.Text();
    EXPECT_EQ(cache.Lookup("ui_p", h1), dir / "cache" / "ui_p" / h1.ToString());
    EXPECT_EQ(cache.Read("ui_p", h1), v1);
    EXPECT_FALSE(cache.Read("ui_p", h2));
    EXPECT_FALSE(cache.Read("other_p", h1));
    // Storing the same version again replaces it in place; no temporary file is left behind.
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/" + h1.ToString()});
}

// The bytes are v1 but the hash is v2's. The entry must appear under neither hash, and the
// temporary file must be gone as well.
TEST_F(BundleCacheTest, BytesWithAnotherHashAreRefusedAndNothingIsStored) {
    const auto result = cache.Store("ui_p", h2, v1);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Cause(), FailureCause::HashMismatch);
    EXPECT_EQ(result.Text(), "hash mismatch for bundle ui_p: expected " + h2.ToString() + ", got " + h1.ToString());
    EXPECT_FALSE(cache.Contains("ui_p", h2));
    EXPECT_FALSE(cache.Contains("ui_p", h1));
    EXPECT_TRUE(FilesUnder(dir / "cache").empty());
}

TEST_F(BundleCacheTest, StreamsAnEntryInPiecesAndKeepsItOnlyWhenCommittedWithTheRightHash) {
    {
        auto entry = cache.BeginStore("ui_p", h1);
        EXPECT_TRUE(entry.Append(std::span(v1).first(4)));
        EXPECT_TRUE(entry.Append(std::span(v1).subspan(4)));
        EXPECT_FALSE(cache.Contains("ui_p", h1));  // nothing under the real name until the commit
        const auto stored = entry.Commit();
        ASSERT_TRUE(stored) << stored.Text();
        // A committed entry is finished: it takes no more bytes and cannot be committed twice.
        EXPECT_FALSE(entry.Append(v1));
        EXPECT_FALSE(entry.Commit());
    }
    EXPECT_EQ(cache.Read("ui_p", h1), v1);
    {
        // Leaving the scope without a commit drops the entry together with its temporary file,
        // which the file list at the end of the test confirms.
        auto abandoned = cache.BeginStore("ui_p", h2);
        EXPECT_TRUE(abandoned.Append(v2));
    }
    auto wrong = cache.BeginStore("ui_p", h2);
    EXPECT_TRUE(wrong.Append(v2));
    EXPECT_TRUE(wrong.Append(v2));  // more bytes than the version has
    // Append accepts the surplus, since the hash is compared only at the commit. Received then
    // gives the hash of what really arrived, here both copies of v2 one after the other.
    EXPECT_TRUE(wrong.Commit().Text().starts_with("hash mismatch for bundle ui_p"));
    EXPECT_EQ(wrong.Received(), Hash128::OfContent(Bytes("version twoversion two")));
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/" + h1.ToString()});
}

TEST_F(BundleCacheTest, AnEntryThatChangedOnDiskIsHashedAgainAndRefused) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    const fs::path file = *cache.Lookup("ui_p", h1);
    // This call makes the cache accept the file as it is now, so the later refusal shows that an
    // earlier success is not trusted once the file changes.
    EXPECT_EQ(cache.Verified("ui_p", h1), file);
    // Same length, other bytes, a later modification time (set, so the clock's tick cannot hide it).
    const auto written = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "version 0ne";
    // The stream above is a temporary that closes at the end of its statement, so its write cannot
    // replace the time set here.
    fs::last_write_time(file, written + std::chrono::seconds(1));
    EXPECT_FALSE(cache.Verified("ui_p", h1));
    EXPECT_FALSE(cache.Read("ui_p", h1));
    EXPECT_TRUE(cache.Contains("ui_p", h1)) << "refused, not removed: the next store replaces it";
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    EXPECT_EQ(cache.Read("ui_p", h1), v1);
}

TEST_F(BundleCacheTest, EntriesOfAnEarlierRunAreVerifiedOnTheirFirstRead) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("ui_p", h2, v2));
    std::ofstream(*cache.Lookup("ui_p", h2), std::ios::binary | std::ios::trunc) << "damaged";
    // A second cache object over the same folder stands for a new process: it shares the files but
    // none of what the first object remembers about them.
    const BundleCache later(dir / "cache");
    EXPECT_EQ(later.Read("ui_p", h1), v1);
    EXPECT_FALSE(later.Verified("ui_p", h2));
}

TEST_F(BundleCacheTest, RemovesOtherVersionsOfOneNameOnly) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("ui_p", h2, v2));
    ASSERT_TRUE(cache.Store("prefab_p", h1, v1));
    // A temporary file from a write that never finished is not a version.
    test::WriteText(dir / "cache" / "ui_p" / fmt::format(".{}.1.0.tmp", h1.ToString()), "half");
    // Versions come back in ascending hash order. Which of the two hashes is smaller is not known
    // here, hence min and max.
    EXPECT_EQ(cache.Versions("ui_p"), (std::vector<Hash128>{std::min(h1, h2), std::max(h1, h2)}));
    EXPECT_EQ(cache.RemoveOtherVersions("ui_p", h2), 1u);
    EXPECT_EQ(cache.Versions("ui_p"), std::vector<Hash128>{h2});
    EXPECT_TRUE(cache.Contains("prefab_p", h1));
    EXPECT_EQ(cache.RemoveOtherVersions("ui_p", h2), 0u);
    EXPECT_EQ(cache.RemoveOtherVersions("never_p", h2), 0u);
}

TEST_F(BundleCacheTest, RemoveUnlistedKeepsOnlyTheListedVersions) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("ui_p", h2, v2));
    ASSERT_TRUE(cache.Store("gone_p", h1, v1));
    // The list names new_p, which the cache does not hold; that is no error and creates nothing.
    // The two removals are h1 of ui_p and the only version of gone_p.
    const std::vector<CachedAssetBundle> keep = {{"ui_p", h2}, {"new_p", h1}};
    EXPECT_EQ(cache.RemoveUnlisted(keep), 2u);
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/" + h2.ToString()});
    EXPECT_FALSE(fs::exists(dir / "cache" / "gone_p")) << "an emptied folder goes too";
    EXPECT_EQ(cache.RemoveUnlisted(keep), 0u);
}

TEST_F(BundleCacheTest, TemporariesOfWritersThatAreGoneAreRemoved) {
    const pid_t gone = fork();
    // The child leaves through _exit so that it runs none of the test program's exit handlers.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an exited child still occupies its process id. Reaping it makes the
    // id that of a process that no longer exists.
    waitpid(gone, nullptr, 0);
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    // The temporary's name carries the writer's process id after the hash. The orphan and the live
    // writer below share name and hash, so the id is what tells them apart.
    const fs::path orphan = dir / "cache" / "ui_p" / fmt::format(".{}.{}.0.tmp", h2.ToString(), gone);
    std::ofstream(orphan) << "half a bundle";
    auto inFlight = cache.BeginStore("ui_p", h2);  // this process's own writer stays
    // The append makes sure that the live writer really has a file on disk when the clean-up runs.
    ASSERT_TRUE(inFlight.Append(v2));
    EXPECT_EQ(cache.RemoveOrphanedTemporaries(), 1u);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(inFlight.Commit());
    EXPECT_EQ(cache.Versions("ui_p"), (std::vector<Hash128>{std::min(h1, h2), std::max(h1, h2)}));
    EXPECT_TRUE(cache.FreeSpace().has_value());
}

TEST_F(BundleCacheTest, ClearAllEmptiesTheCache) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("prefab_p", h2, v2));
    EXPECT_TRUE(cache.ClearAll());
    EXPECT_FALSE(cache.Contains("ui_p", h1));
    // The root folder itself stays, so the cache is still ready and can store again at once.
    EXPECT_TRUE(fs::is_empty(dir / "cache"));
    EXPECT_TRUE(cache.Ready());
    EXPECT_TRUE(cache.Store("ui_p", h1, v1));
}

TEST_F(BundleCacheTest, NamesThatCouldLeaveTheFolderAreRejected) {
    // Gives \"../victim\" a real folder to hit, so a name that escaped the cache would find its
    // target there.
    fs::create_directories(dir / "victim");
    for (const char* name : {"", ".", "..", "../victim", "a/b", "UI_p", "ui p", "ui_p\\x", "/tmp", "ui_p\n"}) {
        EXPECT_FALSE(BundleCache::IsValidBundleName(name)) << name;
        // The hash matches the bytes, so the name is the only reason left for a refusal. An
        // absolute name matters because joining one to a path replaces the path instead of
        // extending it.
        const auto result = cache.Store(name, h1, v1);
        EXPECT_FALSE(result) << name;
        EXPECT_EQ(result.Cause(), FailureCause::StoreFailed);
        EXPECT_EQ(result.Text(), "invalid bundle name '" + std::string(name) + "'");
        EXPECT_FALSE(cache.Lookup(name, h1)) << name;
        EXPECT_EQ(cache.RemoveOtherVersions(name, h2), 0u);
    }
    // Dots are allowed inside a name, and three of them are an ordinary file name; only one or two
    // alone have a special meaning in a path.
    for (const char* name : {"ui_p", "a.b-c_9", "...", "scripts_p"}) EXPECT_TRUE(BundleCache::IsValidBundleName(name));
    // Looks at the whole temporary directory and not just the cache, to catch a file written
    // outside it.
    EXPECT_TRUE(FilesUnder(dir.Path()).empty());
}

// A commit does not wait for the disk; Flush takes every committed entry, and one it cannot flush
// stays for the next call, so a later flush that succeeds never hides it.
TEST_F(BundleCacheTest, FlushTakesEveryCommittedEntryAndKeepsTheOnesItCouldNotFlush) {
    EXPECT_FALSE(cache.HasUnflushed());
    EXPECT_TRUE(cache.Flush()) << "nothing to flush";
    {
        auto dropped = cache.BeginStore("ui_p", h1);
        ASSERT_TRUE(dropped.Append(v1));
    }
    auto refused = cache.BeginStore("ui_p", h2);
    ASSERT_TRUE(refused.Append(v1));
    // The bytes are v1 under v2's hash, so this commit fails and must not add the entry to those
    // waiting for a flush.
    EXPECT_FALSE(refused.Commit());
    EXPECT_FALSE(cache.HasUnflushed()) << "only committed entries wait for a flush";

    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("prefab_p", h2, v2));
    EXPECT_TRUE(cache.HasUnflushed());
    ASSERT_TRUE(cache.Flush());
    EXPECT_FALSE(cache.HasUnflushed());

    // An entry whose file cannot be opened (a link to itself) fails the flush and stays listed.
    ASSERT_TRUE(cache.Store("ui_p", h2, v2));
    ASSERT_TRUE(cache.Store("gone_p", h1, v1));
    const fs::path file = *cache.Lookup("ui_p", h2);
    // The real file is set aside outside the cache folder, then a link that points to itself takes
    // its name. Opening such a link fails even though the name exists, which differs from an entry
    // that was removed.
    fs::rename(file, dir / "kept");
    fs::create_symlink(file, file);
    // Removes the other unflushed entry, so the flush meets one file that is gone and one that
    // cannot be opened. Only the second may fail it.
    EXPECT_EQ(cache.RemoveOtherVersions("gone_p", h2), 1u);
    const Status failed = cache.Flush();
    EXPECT_EQ(failed.Cause(), FailureCause::StoreFailed);
    EXPECT_TRUE(failed.Text().starts_with("cannot flush " + file.string())) << failed.Text();
    EXPECT_TRUE(cache.HasUnflushed());
    EXPECT_FALSE(cache.Flush()) << "still there for the next call";
    // The link has to go before the real file returns to its name; with the file readable again,
    // the same pending entry is flushed.
    fs::remove(file);
    fs::rename(dir / "kept", file);
    EXPECT_TRUE(cache.Flush()) << "a removed entry needs no flush";
    EXPECT_FALSE(cache.HasUnflushed());
    EXPECT_EQ(cache.Read("ui_p", h2), v2);
}

// What a power cut before the flush may leave: the name of an entry over bytes that never reached
// the disk. A new process hashes it on its first read and never serves it.
TEST_F(BundleCacheTest, AnEntryWhoseBytesNeverReachedTheDiskIsNotServedByTheNextRun) {
    ASSERT_TRUE(cache.Store("ui_p", h1, v1));
    ASSERT_TRUE(cache.Store("prefab_p", h1, v1));
    fs::resize_file(*cache.Lookup("ui_p", h1), 0);
    // The same length as the real content, so a check of the size alone would accept it; only
    // hashing tells the difference. The resized entry above covers the empty file.
    std::vector<uint8_t> zeros(v1.size(), 0);
    test::WriteBytes(*cache.Lookup("prefab_p", h1), zeros);
    const BundleCache later(dir / "cache");
    EXPECT_FALSE(later.Verified("ui_p", h1));
    EXPECT_FALSE(later.Read("prefab_p", h1));
    // What waits for a flush is known to the object that committed it and is not rebuilt from the
    // folder.
    EXPECT_FALSE(later.HasUnflushed());
}

TEST(BundleCache, NotReadyWhenTheRootCannotBeCreated) {
    test::TempDir dir;
    // A regular file stands where the cache needs a parent folder, so creating the root fails
    // whatever the user's permissions are.
    test::WriteText(dir / "file", "x");
    // Capturing starts before the cache is built because the constructor may already log. The
    // failed store below must not bring the count of errors above one.
    test::LogCapture log;
    BundleCache cache(dir / "file" / "cache");
    EXPECT_FALSE(cache.Ready());
    EXPECT_TRUE(cache.CacheFolders().empty());
    const auto v = Bytes("x");
    EXPECT_FALSE(cache.Store("ui_p", Hash128::OfContent(v), v));
    EXPECT_EQ(log->Lines(LogLevel::Error).size(), 1u);
}

// Bytes a partial of the tests holds.
constexpr size_t kPartBytes = 256 * 1024;

// Resumable entries: a partial file per version, kept with its validator from the first byte.
class ResumableEntryTest : public BundleCacheTest {
protected:
    // Ten bytes longer than the usual partial: 262144 bytes are left behind and a continuation has
    // 10 to add.
    const std::vector<uint8_t> big = std::vector<uint8_t>(kPartBytes + 10, 7);
    const Hash128 bigHash = Hash128::OfContent(big);

    // Spells out the expected file names by hand, so a change of the layout on disk fails these
    // tests. The leading dot sets them apart from committed entries, whose name is the bare hash.
    fs::path Partial(const Hash128& hash, std::string_view name = "ui_p") const {
        return dir / "cache" / std::string(name) / ("." + hash.ToString() + ".partial");
    }
    fs::path Sidecar(const Hash128& hash, std::string_view name = "ui_p") const {
        return dir / "cache" / std::string(name) / ("." + hash.ToString() + ".validator");
    }
    // Leaves the first bytes of big as a partial of name with validator "\"v1\"".
    void LeavePartial(std::string_view name = "ui_p", size_t bytes = kPartBytes) {
        // The entry goes out of scope with neither Commit nor Abandon, and that is what leaves the
        // partial. An ASSERT that fails here ends only this helper, not the test that called it.
        auto entry = cache.BeginResumable(name, bigHash);
        ASSERT_TRUE(entry.Rewind("\"v1\""));
        ASSERT_TRUE(entry.Append(std::span(big).first(bytes)));
    }
};

TEST_F(ResumableEntryTest, ADroppedEntryLeavesItsPartialAndTheNextOneContinuesIt) {
    LeavePartial();
    ASSERT_EQ(fs::file_size(Partial(bigHash)), kPartBytes);
    EXPECT_EQ(test::ReadText(Sidecar(bigHash)), "\"v1\"");
    EXPECT_EQ(cache.PartialBytes("ui_p", bigHash), kPartBytes);
    EXPECT_EQ(cache.PartialBytes("ui_p", h1), 0u);
    auto next = cache.BeginResumable("ui_p", bigHash);
    EXPECT_EQ(next.ResumeOffset(), kPartBytes);
    EXPECT_EQ(next.Validator(), "\"v1\"");
    next.PrepareResume();
    // Only the missing 10 bytes are appended, yet the commit succeeds, so the hash covers the
    // bytes from the earlier entry too. The commit also removes the partial and its validator.
    ASSERT_TRUE(next.Append(std::span(big).subspan(kPartBytes)));
    ASSERT_TRUE(next.Commit());
    EXPECT_EQ(cache.Read("ui_p", bigHash), big);
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/" + bigHash.ToString()});
}

// Beginning an entry runs on the main thread: the folder and file come with its first use.
TEST_F(ResumableEntryTest, BeginningAnEntryTouchesNoDiskUntilItIsOpened) {
    auto stored = cache.BeginStore("ui_p", h1);
    auto resumable = cache.BeginResumable("ui_p", bigHash);
    EXPECT_FALSE(fs::exists(dir / "cache" / "ui_p"));
    resumable.Open();
    // The plain entry has been begun as well but has no file yet; it gets one with its first
    // append.
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/." + bigHash.ToString() + ".partial"});
    EXPECT_EQ(resumable.ResumeOffset(), 0u);
    ASSERT_TRUE(stored.Append(v1));
    ASSERT_TRUE(stored.Commit());
    EXPECT_EQ(cache.Read("ui_p", h1), v1);
}

// The validator is on disk as soon as the body starts, so a kill after any byte leaves a
// partial the next attempt continues; an entry that holds nothing, or is abandoned, is not kept.
TEST_F(ResumableEntryTest, APartialIsResumableFromItsFirstByteUnlessEmptyOrAbandoned) {
    {
        auto entry = cache.BeginResumable("ui_p", bigHash);
        ASSERT_TRUE(entry.Rewind("\"v1\""));
    }
    EXPECT_TRUE(FilesUnder(dir / "cache").empty()) << "an entry that holds nothing is not kept";
    LeavePartial("ui_p", 1);
    EXPECT_EQ(test::ReadText(Sidecar(bigHash)), "\"v1\"") << "the first byte comes with its validator";
    EXPECT_EQ(cache.PartialBytes("ui_p", bigHash), 1u);
    auto next = cache.BeginResumable("ui_p", bigHash);
    EXPECT_EQ(next.ResumeOffset(), 1u);
    EXPECT_EQ(next.Validator(), "\"v1\"");
    next.Abandon();
}

TEST_F(ResumableEntryTest, AnAbandonedPartialIsNotKept) {
    {
        auto entry = cache.BeginResumable("ui_p", bigHash);
        // The content is complete and its hash would match, but an abandoned entry is dropped
        // however much it holds.
        ASSERT_TRUE(entry.Append(big));
        entry.Abandon();
    }
    EXPECT_TRUE(FilesUnder(dir / "cache").empty());
}

TEST_F(ResumableEntryTest, ASecondWriterOfTheSameVersionWritesItsOwnFile) {
    auto first = cache.BeginResumable("ui_p", bigHash);
    auto second = cache.BeginResumable("ui_p", bigHash);
    ASSERT_TRUE(first.Append(std::span(big).first(100)));
    ASSERT_TRUE(second.Append(big));
    ASSERT_TRUE(first.Append(std::span(big).subspan(100)));
    // Appending in turn to one shared file would leave 524308 bytes, twice the size of big.
    EXPECT_EQ(fs::file_size(Partial(bigHash)), big.size()) << "the writers did not interleave";
    ASSERT_TRUE(second.Commit());
    // The second writer has already put this version in place; committing the same content again
    // still succeeds and leaves one file.
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(cache.Read("ui_p", bigHash), big);
    EXPECT_EQ(FilesUnder(dir / "cache"), std::vector<std::string>{"ui_p/" + bigHash.ToString()});
}

TEST_F(ResumableEntryTest, APartialLeftForANewVersionReplacesTheOlderVersionsPartial) {
    LeavePartial();
    const std::vector<uint8_t> newer(big.size(), 8);
    const Hash128 newerHash = Hash128::OfContent(newer);
    {
        auto entry = cache.BeginResumable("ui_p", newerHash);
        ASSERT_TRUE(entry.Append(newer));
    }
    // The older partial is gone with its validator. The new one has a validator file although
    // Rewind was not called.
    EXPECT_EQ(FilesUnder(dir / "cache"), (std::vector<std::string>{"ui_p/." + newerHash.ToString() + ".partial",
                                                                   "ui_p/." + newerHash.ToString() + ".validator"}));
}

TEST_F(ResumableEntryTest, CleanUpKeepsTheNewestResumablePartialPerNameAndDropsTheRest) {
    LeavePartial("ui_p");
    const Hash128 older = Hash128::OfContent(Bytes("older"));
    test::WriteText(Partial(older), "older partial");
    test::WriteText(Sidecar(older), "\"v0\"");
    // This partial was written after the one for bigHash, so its time is set back to make it the
    // older of the two.
    fs::last_write_time(Partial(older), fs::last_write_time(Partial(bigHash)) - std::chrono::seconds(10));
    test::WriteText(Partial(h1, "prefab_p"), "no validator: not resumable");
    test::WriteText(Sidecar(h2, "prefab_p"), "\"a sidecar without its partial\"");
    // The four are the older partial with its validator, the prefab_p partial that has none, and
    // the prefab_p validator without a partial.
    EXPECT_EQ(cache.RemoveOrphanedTemporaries(), 4u);
    EXPECT_EQ(FilesUnder(dir / "cache"), (std::vector<std::string>{"ui_p/." + bigHash.ToString() + ".partial",
                                                                   "ui_p/." + bigHash.ToString() + ".validator"}));
}

TEST_F(ResumableEntryTest, RemoveUnlistedDropsPartialsOfVersionsNoLongerListed) {
    LeavePartial("ui_p");
    LeavePartial("gone_p");
    const std::vector<CachedAssetBundle> keep = {{"ui_p", bigHash}};
    // The return value counts committed versions only, so it is 0 although the files of gone_p are
    // deleted.
    EXPECT_EQ(cache.RemoveUnlisted(keep), 0u) << "partials are not entries";
    EXPECT_FALSE(fs::exists(dir / "cache" / "gone_p"));
    EXPECT_TRUE(fs::exists(Partial(bigHash)));
    EXPECT_EQ(cache.RemoveUnlisted({}), 0u);
    EXPECT_TRUE(FilesUnder(dir / "cache").empty());
}

}  // namespace
}  // namespace keel::engine

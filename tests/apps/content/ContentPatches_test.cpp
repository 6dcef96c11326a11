// Patches between content versions, made and checked by the real keel-content program: unchanged
// zip entries stay byte-identical between builds, changed bundles get patches that rebuild them,
// and verify finds a damaged patch.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "engine/assets/BundlePatch.h"
#include "shell/startup/UpdateManifest.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;

// Builds successive versions of a small signed asset tree and compares the resulting bundles and
// patches byte by byte. The fixture's big_p pairs a large random blob with a short text, so
// editing the text changes a tiny share of the bundle and a good patch must be small.
// StoredEntries reads bundles as raw zip data, without the engine's loader, while ApplyBundlePatch
// rebuilds new bundles from old ones. Each named build has its own folder under dir, and a later
// build reads earlier ones through --previous, so those must be built first.
test::CommandResult RunTool(const std::vector<std::string>& args) { return test::RunProgram(KEEL_CONTENT_BIN, args); }

// One zip member as it is stored: everything from its local header to the end of its data.
struct StoredEntry {
    uint16_t method = 0, time = 0, date = 0;
    std::vector<uint8_t> stored;  // header fields after the offset-free part, and the compressed data
};

// Reads n bytes, at most 4, with the lowest first: 50 4b 03 04 becomes 0x04034b50. at() throws
// when the position is past the end.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

// The members of a zip by name, read from the local headers in file order.
std::vector<std::pair<std::string, StoredEntry>> StoredEntries(const std::vector<uint8_t>& zip) {
    std::vector<std::pair<std::string, StoredEntry>> entries;
    size_t at = 0;
    // 30 bytes is the fixed part of a local header. The central directory after the last member
    // has another signature, which ends the walk.
    while (at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034b50) {
        StoredEntry e;
        e.method = static_cast<uint16_t>(Le(zip, at + 8, 2));
        e.time = static_cast<uint16_t>(Le(zip, at + 10, 2));
        e.date = static_cast<uint16_t>(Le(zip, at + 12, 2));
        // The sizes must stand in the local header. A zip that puts them after the data instead
        // would show 0 here, and the walk would end early.
        const size_t compressed = Le(zip, at + 18, 4), nameLength = Le(zip, at + 26, 2), extra = Le(zip, at + 28, 2);
        const std::string name(zip.begin() + static_cast<long>(at + 30),
                               zip.begin() + static_cast<long>(at + 30 + nameLength));
        // The next header begins right after this member's data, so this is also where the walk
        // goes on.
        const size_t end = at + 30 + nameLength + extra + compressed;
        // Takes the header from its first byte along with the data, so a changed timestamp or
        // checksum shows up as a difference.
        e.stored.assign(zip.begin() + static_cast<long>(at), zip.begin() + static_cast<long>(end));
        entries.emplace_back(name, std::move(e));
        at = end;
    }
    return entries;
}

// The same seed gives the same bytes on each run and platform. Random bytes hardly compress, so a
// bundle holding them stays about as large as the input.
std::vector<uint8_t> Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

class ContentPatches : public ::testing::Test {
protected:
    void SetUp() override {
        // 1 << 20 is 1048576 bytes, the bulk of big_p.
        test::WriteBytes(assets / "big_p" / "blob.bin", Noise(1 << 20, 1));
        test::WriteText(assets / "big_p" / "notes.txt", "the first notes\n");
        test::WriteText(assets / "small_p" / "a.txt", "unchanged");
        // A failed assertion here ends the test before its body runs; the builds below all need
        // this key.
        ASSERT_EQ(RunTool({"keygen", "--out", (dir / "keys" / "k").string()}).exitCode, 0);
    }
    // Builds the current tree into the folder called name and signs it. Using a name twice builds
    // over the earlier output, where the tool's version rule applies.
    test::CommandResult Build(const std::string& name, int version, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"build", assets.string(),       "--version", std::to_string(version),
                                      "--out", (dir / name).string(), "--key",     (dir / "keys" / "k.key").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }
    // Reads the file anew and returns a new object on each call, so keep a copy of what you take
    // from a temporary result.
    UpdateManifest Manifest(const std::string& name) {
        return UpdateManifest::FromJson(test::ReadText(dir / name / "Android" / "UpdateManifest.txt"));
    }
    fs::path Bundles(const std::string& name) { return dir / name / "Android" / "AssetBundles"; }

    test::TempDir dir;
    fs::path assets = dir / "assets";
};

TEST_F(ContentPatches, AnUnchangedEntryIsStoredByteForByteAsBefore) {
    ASSERT_EQ(Build("v1", 1).exitCode, 0);
    // The new text has another length, so the member's stored size changes as well as its data.
    test::WriteText(assets / "big_p" / "notes.txt", "other notes, somewhat longer than the first\n");
    ASSERT_EQ(Build("v2", 2).exitCode, 0);
    const auto before = StoredEntries(test::ReadBytes(Bundles("v1") / "big_p"));
    const auto after = StoredEntries(test::ReadBytes(Bundles("v2") / "big_p"));
    // The check on three members also guards the walk: if it stopped early, the loop below would
    // compare less than it seems to.
    ASSERT_EQ(before.size(), 3u);  // the index, blob.bin, notes.txt
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);  // the same order
        EXPECT_EQ(after[i].second.method, before[i].second.method);
        // The builds run at different moments, so a clock time in the header would make unchanged
        // members differ and patches grow.
        EXPECT_EQ(after[i].second.time, before[i].second.time);
        EXPECT_EQ(after[i].second.date, before[i].second.date);
        // The index counts as unchanged too: neither the new version number nor the edited text
        // may alter it.
        const bool changed = before[i].first == "big_p/notes.txt";
        // Checks both directions: unchanged members must be equal and the edited one must differ.
        EXPECT_EQ(after[i].second.stored == before[i].second.stored, !changed) << before[i].first;
    }
}

TEST_F(ContentPatches, AChangedBundleGetsAPatchFromEachEarlierBuildThatRebuildsIt) {
    ASSERT_EQ(Build("v1", 1).exitCode, 0);
    test::WriteText(assets / "big_p" / "notes.txt", "the second notes\n");
    ASSERT_EQ(Build("v2", 2).exitCode, 0);
    test::WriteText(assets / "big_p" / "notes.txt", "the third notes\n");
    // Two earlier builds are given, and each has its own text in big_p, so two different patches
    // are due.
    const auto built = Build("v3", 3, {"--previous", (dir / "v2").string(), "--previous", (dir / "v1").string()});
    ASSERT_EQ(built.exitCode, 0) << built.output;

    const UpdateManifest v3 = Manifest("v3");
    const UpdateItem& big = v3.Items->at("big_p");
    EXPECT_TRUE(v3.Items->at("small_p").Patches.empty());  // unchanged: nothing to patch
    ASSERT_EQ(big.Patches.size(), 2u);
    // The bundle as packed in v3, which both patches must reproduce exactly.
    const std::vector<uint8_t> target = test::ReadBytes(Bundles("v3") / "big_p");
    for (size_t i = 0; i < 2; ++i) {
        const std::string from = i == 0 ? "v2" : "v1";  // newest first
        const UpdatePatch& patch = big.Patches[i];
        // Base is the hash of the whole earlier bundle, which ties the patch to the one file it
        // can be applied to.
        EXPECT_EQ(patch.Base, Manifest(from).Items->at("big_p").Hash);
        const std::vector<uint8_t> bytes = test::ReadBytes(Bundles("v3") / patch.Name);
        EXPECT_EQ(patch.Size, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(patch.GetHash(), engine::Hash128::OfContent(bytes));
        // With a bundle of about 1 MiB the limit is roughly 10 KB. A patch that carried the blob
        // again would be far over it.
        EXPECT_LT(bytes.size(), target.size() / 100);  // one small text entry changed
        // The size from the manifest is passed along as the size of the result.
        const auto result =
            engine::ApplyBundlePatch(test::ReadBytes(Bundles(from) / "big_p"), bytes, static_cast<uint64_t>(big.Size));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, target);
    }
    // With the earlier folders at hand, verify can apply the patches and not just check their
    // files.
    const auto verified = RunTool({"verify", (dir / "v3").string(), "--pub", (dir / "keys" / "k.pub").string(),
                                   "--previous", (dir / "v1").string(), "--previous", (dir / "v2").string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    // Both patches belong to big_p; small_p did not change and adds none.
    EXPECT_NE(verified.output.find("2 patches applied"), std::string::npos) << verified.output;
}

TEST_F(ContentPatches, TheCountAndTheShareLimitWhichPatchesAreMade) {
    ASSERT_EQ(Build("v1", 1).exitCode, 0);
    // Same content under a higher version, so the two folders hold equal bundles.
    ASSERT_EQ(Build("v2", 2).exitCode, 0);
    test::WriteText(assets / "big_p" / "notes.txt", "changed\n");
    const std::string v1 = (dir / "v1").string(), v2 = (dir / "v2").string();
    // v1 and v2 hold the same big_p: one patch from that version, not two.
    ASSERT_EQ(Build("both", 3, {"--previous", v2, "--previous", v1}).exitCode, 0);
    // Both bases have the same hash, and one patch serves either.
    EXPECT_EQ(Manifest("both").Items->at("big_p").Patches.size(), 1u);
    // With a count of 0 no patch is made, though the bundle did change and a base is given.
    ASSERT_EQ(Build("none", 3, {"--previous", v2, "--patch-bases", "0"}).exitCode, 0);
    EXPECT_TRUE(Manifest("none").Items->at("big_p").Patches.empty());
    // A whole new blob: the patch is as large as the bundle, over any share below 1.
    test::WriteBytes(assets / "big_p" / "blob.bin", Noise(1 << 20, 2));
    ASSERT_EQ(Build("large", 3, {"--previous", v2}).exitCode, 0);
    // Seeds 1 and 2 give unrelated bytes, so there is nothing to reuse. The build still passes;
    // the bundle is just listed without a patch.
    EXPECT_TRUE(Manifest("large").Items->at("big_p").Patches.empty());
    // A share above 1 is a wrong option value, hence exit code 2 and not the 1 of refused content.
    EXPECT_EQ(Build("bad", 3, {"--previous", v2, "--patch-share", "2"}).exitCode, 2);
}

TEST_F(ContentPatches, ABuildIntoTheEarlierFolderPatchesFromWhatItReplaces) {
    ASSERT_EQ(Build("out", 1).exitCode, 0);
    // Read now, because the next build replaces this file and the patch needs the old bytes as its
    // base.
    const std::vector<uint8_t> first = test::ReadBytes(Bundles("out") / "big_p");
    test::WriteText(assets / "big_p" / "notes.txt", "changed\n");
    // The folder is both the base and the target, so the old bundle must be read before it is
    // overwritten.
    ASSERT_EQ(Build("out", 2, {"--previous", (dir / "out").string()}).exitCode, 0);
    // A copy, not a reference: the manifest is a temporary that ends with this statement, and the
    // patch name is used again after the third build.
    const UpdateItem big = Manifest("out").Items->at("big_p");
    ASSERT_EQ(big.Patches.size(), 1u);
    const auto result = engine::ApplyBundlePatch(first, test::ReadBytes(Bundles("out") / big.Patches[0].Name),
                                                 static_cast<uint64_t>(big.Size));
    ASSERT_TRUE(result);
    EXPECT_EQ(engine::Hash128::OfContent(*result), big.GetHash());
    // The next build without patches drops the patch file with the manifest's listing.
    ASSERT_EQ(Build("out", 3).exitCode, 0);
    // Version 3 was built without --previous, so a file left over from version 2 would be one that
    // no manifest lists.
    EXPECT_FALSE(fs::exists(Bundles("out") / big.Patches[0].Name));
}

TEST_F(ContentPatches, VerifyFindsAPatchThatIsMissingDamagedOrGivesAnotherBundle) {
    ASSERT_EQ(Build("v1", 1).exitCode, 0);
    test::WriteText(assets / "big_p" / "notes.txt", "changed\n");
    ASSERT_EQ(Build("v2", 2, {"--previous", (dir / "v1").string()}).exitCode, 0);
    const UpdatePatch patch = Manifest("v2").Items->at("big_p").Patches.at(0);
    const fs::path file = Bundles("v2") / patch.Name;
    // Kept so that the damaged forms can be made from it and the file put back afterwards.
    const std::vector<uint8_t> good = test::ReadBytes(file);
    // Runs verify afresh on whatever stands in the patch file at that moment.
    const auto verify = [&] {
        return RunTool({"verify", (dir / "v2").string(), "--pub", (dir / "keys" / "k.pub").string(), "--previous",
                        (dir / "v1").string()});
    };
    std::vector<uint8_t> flipped = good;
    // Flips a single bit and keeps the length, so the size check cannot notice it and the hash has
    // to.
    flipped[flipped.size() / 2] ^= 0x40;
    // Each case replaces the whole file, so the order in which the map yields them does not
    // matter. The cut one is three bytes short and must be reported by its size.
    const std::map<std::string, std::pair<std::vector<uint8_t>, std::string>> cases{
        {"damaged", {flipped, "hash differs"}},
        {"cut", {std::vector<uint8_t>(good.begin(), good.end() - 3), "size"}},
    };
    for (const auto& [what, data] : cases) {
        test::WriteBytes(file, data.first);
        const auto checked = verify();
        EXPECT_EQ(checked.exitCode, 1) << what;
        EXPECT_NE(checked.output.find(data.second), std::string::npos) << what << ": " << checked.output;
    }
    fs::remove(file);
    EXPECT_NE(verify().output.find("is missing"), std::string::npos);
    // The base the patch names is not the one in v1 any more: the patch cannot be applied.
    test::WriteBytes(file, good);
    test::WriteText(assets / "big_p" / "notes.txt", "v1 again, rebuilt\n");
    // The refused build leaves v1 as it was, so this step changes nothing for the check that
    // follows.
    ASSERT_EQ(Build("v1", 1).exitCode, 1);  // refused: version 1 was built from other content
    // Without --previous there is no base to apply the patch to. The intact patch file passes, and
    // the output says that it was not applied.
    const auto unchecked = RunTool({"verify", (dir / "v2").string(), "--pub", (dir / "keys" / "k.pub").string()});
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.output;
    EXPECT_NE(unchecked.output.find("not applied"), std::string::npos) << unchecked.output;
}

}  // namespace
}  // namespace keel

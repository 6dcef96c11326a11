// The ABI record of a release's logic module: a release built against other libraries is never
// fetched, a cached set of an earlier player is set aside for the packaged content, and the record
// survives the manifest's text form (the cached set's record is read back from the preference).
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/hotload/LibraryAbi.h"
#include "engine/hotload/MetadataImage.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ManifestAbi.h"
#include "shell/startup/ReleaseTrial.h"

namespace keel::test {
namespace {

// The record of a module built against this player's keel_shell.
UpdateAbi ThisPlayers(std::string_view library = "keel_shell") {
    // The record is taken from the library the test process itself runs with, not from fixed
    // values, so the tests keep matching when a header of keel_shell changes.
    const engine::LibraryAbi* running = engine::FindLibraryAbi(library);
    EXPECT_NE(running, nullptr);
    UpdateAbi record{std::string(running->abiTag), {}};
    for (const auto& header : running->headers) record.Headers.emplace(header.path, header.hash);
    return record;
}

// A module built against a keel_shell whose first header is another: an older or newer player.
UpdateAbi OtherPlayers() {
    UpdateAbi record = ThisPlayers();
    // Only the hash of one header is replaced; the tag and the other headers still match. One
    // differing header is thus enough for a refusal, and the expected message can name it.
    record.Headers.begin()->second = std::string(32, '0');
    return record;
}

// A fresh record is filled from the same library, so its first key is the header that OtherPlayers
// alters.
std::string FirstHeader() { return ThisPlayers().Headers.begin()->first; }

// The record is filed under the library's name, since a module can be built against several
// libraries and each is checked by its own record.
TestBundle Scripts(const std::string& payload, UpdateAbi record) {
    return {"scripts_p", payload, {}, std::nullopt, "", {{"keel_shell", std::move(record)}}};
}

// The full sentence for one version. The tests use it in three ways: followed by "; it is not
// installed" for a remote release, after "the cached content is set aside: " for a cached one, and
// alone as the stop reason.
std::string Refusal(int version) {
    return "content version " + std::to_string(version) +
           " cannot run on this player: its logic module was built against other libraries (scripts_p: keel_shell: "
           "header " +
           FirstHeader() + " has changed)";
}

using UpdateAbiRecord = UpdateFixture;

TEST(ManifestAbi, TheRecordIsCheckedAsTheImagesAreAndRoundTripsThroughTheText) {
    // The check goes one way. A header that the record does not mention is no obstacle, so a
    // module built against fewer headers runs, but a header that the record names and the player
    // lacks is refused.
    const struct {
        const char* what;
        std::function<void(UpdateAbi&)> change;
        std::string mismatch;  // empty: runs here
    } cases[] = {
        {"this player's libraries", [](UpdateAbi&) {}, ""},
        {"built against fewer headers (an older, compatible player)",
         [](UpdateAbi& r) { r.Headers.erase(std::prev(r.Headers.end())); }, ""},
        {"a header changed", [](UpdateAbi& r) { r.Headers.begin()->second = std::string(32, '0'); },
         "scripts_p: keel_shell: header " + FirstHeader() + " has changed"},
        {"a header this player lacks", [](UpdateAbi& r) { r.Headers["shell/core/Added.h"] = std::string(32, 'a'); },
         "scripts_p: keel_shell: header shell/core/Added.h is gone"},
        {"another compiler", [](UpdateAbi& r) { r.Tag = "another compiler"; },
         "scripts_p: keel_shell: built with ABI \"another compiler\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateAbi record = ThisPlayers();
        c.change(record);
        const UpdateManifest manifest = ManifestOf(3, {{"ui_p", "ui"}, Scripts("logic", record)});
        // The check below runs on the manifest read back from its text, so a tag or header lost on
        // the way would show up as a wrong verdict as well as an inequality.
        const UpdateManifest read = UpdateManifest::FromJson(manifest.ToJson());
        EXPECT_EQ(read, manifest);
        const auto mismatch = AbiMismatch(read);
        if (c.mismatch.empty()) {
            EXPECT_FALSE(mismatch) << *mismatch;
        } else {
            ASSERT_TRUE(mismatch);
            // Only the beginning is compared, as the message may go on after the part that matters
            // here.
            EXPECT_EQ(mismatch->substr(0, c.mismatch.size()), c.mismatch);
        }
    }
    // A library this process does not have, and a manifest without records.
    EXPECT_EQ(
        AbiMismatch(ManifestOf(1, {{"scripts_p", "x", {}, {}, "", {{"keel_other", ThisPlayers()}}}})).value_or(""),
        "scripts_p: no library keel_other in this process");
    // Without a record there is nothing to compare, so the manifest is accepted even though its
    // bundle is called scripts_p.
    EXPECT_FALSE(AbiMismatch(ManifestOf(1, {{"scripts_p", "x"}})));
}

TEST(ManifestAbi, WrongTypesInTheRecordMakeTheManifestUnreadable) {
    // The text stops right where the value of Abi belongs. Each case appends a value and then
    // three closing braces, for the item, for Items and for the manifest itself.
    const std::string head = R"({"Version":1,"Items":{"s_p":{"Name":"s_p","Hash":null,"CRC":0,"Size":0,"Abi":)";
    // The wrong type moves one level deeper from case to case: the whole Abi value, a library's
    // record, its Tag, its Headers, and the hash of a single header.
    for (const std::string abi : {R"([])", R"({"keel_shell":"text"})", R"({"keel_shell":{"Tag":1}})",
                                  R"({"keel_shell":{"Headers":[]}})", R"({"keel_shell":{"Headers":{"a.h":2}}})"}) {
        SCOPED_TRACE(abi);
        EXPECT_FALSE(UpdateManifest::TryFromJson(head + abi + "}}}"));
    }
    // Unknown members of a library's record are skipped; null is no record.
    const auto read =
        UpdateManifest::FromJson(head + R"({"keel_shell":{"Tag":"t","Extra":{"x":[1]},"Headers":null}})" + R"(}}})");
    // A null Headers reads as an empty map and the Tag is kept, so null is accepted where an array
    // is not.
    EXPECT_EQ(read.Abi.at("s_p").at("keel_shell"), (UpdateAbi{"t", {}}));
    EXPECT_FALSE(UpdateManifest::FromJson(head + "null}}}").Abi.contains("s_p"));
}

TEST_F(UpdateAbiRecord, AReleaseBuiltAgainstOtherLibrariesIsNeverFetched) {
    const struct {
        const char* what;
        bool installedFirst;
        std::string decision;
        std::string scripts;  // what the registered scripts bundle holds
    } cases[] = {
        {"first start: the packaged content runs", false, "Load From Local", "packaged logic"},
        {"an installed release keeps running", true, "Load From Cache", "logic 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the cached bundles and the stored manifest are reset, because together they make up
        // an installed release and a row must not inherit one.
        engine::Caching::ClearCache();
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, "");
        WritePackaged(1, {{"ui_p", "packaged ui"}, Scripts("packaged logic", ThisPlayers())});
        // Version 2 is installed by a real first start. The bundles are then unregistered, so that
        // what the registry holds later comes from the second start.
        if (c.installedFirst) {
            WriteRemote(2, {{"ui_p", "ui 2"}, Scripts("logic 2", ThisPlayers())});
            auto first = MakeUpdate();
            ASSERT_TRUE(RunStart(*first).exceptions.empty());
            HUResources::RemoveAllAssetBundle(false);
        }
        WriteRemote(3, {{"ui_p", "ui 3"}, Scripts("logic 3", OtherPlayers())});
        // The install of version 2 may already have requested these bundles, so the hits are
        // compared with this count and not with zero.
        const int before = BundleHits("ui_p") + BundleHits("scripts_p");
        log->Clear();
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_TRUE(run.exceptions.empty()) << run.exceptions.front();
        EXPECT_EQ(Decisions(), std::vector<std::string>{c.decision});
        EXPECT_TRUE(log->Contains(Refusal(3) + "; it is not installed"));
        EXPECT_EQ(Registry().at("scripts_p"), c.scripts);
        EXPECT_EQ(BundleHits("ui_p") + BundleHits("scripts_p"), before) << "nothing of version 3 is fetched";
        // The preference still describes the content that runs: version 2 where it was installed,
        // otherwise the packaged version 1. A refused version 3 must not be stored, or the next
        // start would take it for installed.
        EXPECT_EQ(UpdateManifest::FromJson(Preference().value_or("")).Version, c.installedFirst ? 2 : 1);
        // Refusing a remote release is no reason to stop, since there is other content to run.
        EXPECT_TRUE(ReleaseTrial::stopReason.empty());
        HUResources::RemoveAllAssetBundle(false);
    }
}

TEST_F(UpdateAbiRecord, ACachedSetOfAnEarlierPlayerIsSetAsideForThePackagedContent) {
    // The cache holds version 3, installed by an earlier player whose libraries differ; this player
    // was packaged with version 2, built for it.
    const std::vector<TestBundle> old{{"ui_p", "ui 3"}, Scripts("logic 3", OtherPlayers())};
    const struct {
        const char* what;
        int remote;  // the server's version: the packaged one, or a newer one built for this player
        std::vector<std::string> decisions;
        std::string scripts;
    } cases[] = {
        {"the server offers the packaged version", 2, {"Load From Local"}, "packaged logic"},
        {"the server offers a newer release", 4, {"Load From Remote"}, "logic 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePackaged(2, {{"ui_p", "packaged ui"}, Scripts("packaged logic", ThisPlayers())});
        StoreInCache(old);
        // Bundles and manifest are written directly to stand for an earlier player's install; a
        // start of this player would refuse such a release instead of installing it.
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(3, old).ToJson());
        if (c.remote == 2)
            WriteRemote(2, {{"ui_p", "packaged ui"}, Scripts("packaged logic", ThisPlayers())});
        else
            WriteRemote(4, {{"ui_p", "ui 4"}, Scripts("logic 4", ThisPlayers())});
        log->Clear();
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_TRUE(run.exceptions.empty()) << run.exceptions.front();
        EXPECT_TRUE(log->Contains("the cached content is set aside: " + Refusal(3)));
        EXPECT_EQ(Decisions(), c.decisions);
        EXPECT_EQ(Registry().at("scripts_p"), c.scripts);
        // The stored version follows what was loaded, even downwards: from 3 to the packaged 2 in
        // the first row, and to 4 in the second.
        EXPECT_EQ(UpdateManifest::FromJson(Preference().value_or("")).Version, c.remote);
        HUResources::RemoveAllAssetBundle(false);
        engine::Caching::ClearCache();
    }
}

// Packaged and remote content carry the same unsuitable record and nothing is installed, so there
// is no set left to fall back to. The start has to end with a reason and without calling its
// completion.
TEST_F(UpdateAbiRecord, PackagedContentBuiltForAnotherPlayerStopsTheStartNamingTheCause) {
    const std::vector<TestBundle> content{{"ui_p", "ui"}, Scripts("logic", OtherPlayers())};
    WritePackaged(1, content);
    WriteRemote(1, content);
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    StepUntil(id);
    EXPECT_EQ(ReleaseTrial::stopReason, Refusal(1));
    EXPECT_TRUE(Registry().empty()) << "nothing is loaded";
    EXPECT_EQ(run.completes, 0);
    // The reason is static and would outlast this test, while another test here expects it to be
    // empty.
    ReleaseTrial::stopReason.clear();
}

}  // namespace
}  // namespace keel::test

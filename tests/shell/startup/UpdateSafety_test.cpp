// Only verified content is used: the remote manifest must carry a valid signature by the content
// key, and every bundle, from the server, the package or the cache, must match its hash.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/core/Bytes.h"
#include "shell/core/Settings.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ManifestVerifier.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

// b_p has to stay second, since several tests take kSet[1] for its hash. The contents "A" and "B"
// are also written out in the registry checks.
const std::vector<TestBundle> kSet = {{"a_p", "A"}, {"b_p", "B"}};

// The DER bytes inside a PEM public key.
std::vector<uint8_t> DerOf(const std::string& pem) {
    // The slice runs from the line after the header up to the END marker. It still contains the
    // line breaks of the PEM body, so the decoder has to accept them.
    const auto begin = pem.find('\n') + 1;
    const auto end = pem.find("-----END");
    return UtilsExtend::Base64ToBytes(std::string_view(pem).substr(begin, end - begin));
}

TEST(ManifestVerifier, AcceptsTheKeyAsPemAsBase64OfItsDerOrOfItsRawBytes) {
    const auto keys = engine::ContentSignature::GenerateKeyPair();
    const std::string manifest = R"({"Version":1,"Items":{}})";
    const std::string signature = engine::ContentSignature::Sign(keys.privateKeyPem, manifest);
    const auto der = DerOf(keys.publicKeyPem);
    // The raw key is the last 32 bytes of the DER form; what stands before it describes the key
    // type.
    const std::vector<uint8_t> raw(der.end() - 32, der.end());
    struct Case {
        const char* name;
        std::string key;
        bool usable;
    };
    // The last case is valid base64, so it gets past the decoding and is refused for its content:
    // 40 bytes are too many for a raw key of 32 and do not form a DER key either.
    const Case cases[] = {
        {"PEM", keys.publicKeyPem, true},
        {"base64 of the DER", UtilsExtend::ToBase64(der), true},
        {"base64 of the raw key", UtilsExtend::ToBase64(raw), true},
        {"empty", "", false},
        {"not base64", "not a key!", false},
        {"base64 of something else", UtilsExtend::ToBase64(std::vector<uint8_t>(40, 7)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ManifestVerifier verifier(c.key);
        EXPECT_EQ(verifier.HasKey(), c.usable);
        // Without a usable key a correct signature is refused too. A missing key must not turn
        // into a check that passes.
        EXPECT_EQ(verifier.Check(manifest, signature).Ok(), c.usable);
        // The added space leaves the JSON's meaning unchanged, yet the check must fail because the
        // signature covers the bytes and not the parsed content. A manifest therefore has to be
        // verified before it is parsed and written out again.
        EXPECT_FALSE(verifier.Check(manifest + " ", signature).Ok()) << "exact bytes only";
    }
}

// The registry check in the helper is fixed to a_p "A" and b_p "B", so a test that calls it has to
// build its content from kSet.
class UpdateSafety : public UpdateFixture {
protected:
    // Runs an update whose remote manifest cannot be had: it either starts offline (the failure
    // is the one error, the decision line begins with `because`, then `decision`, and the
    // preference ends as `preference`) or reports the failure and is held on the dialog.
    void ExpectOfflineStart(AssetBundleUpdate& update, bool starts, std::string_view because,
                            const std::string& decision, const std::string& preference) {
        UpdateRun run;
        const auto id = StartUpdate(update, run);
        // In this branch because, decision and preference are not looked at; it is enough that the
        // run is held with one failure and no decision.
        if (!starts) {
            ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
            StepFrames(5);
            EXPECT_EQ(run.exceptions.size(), 1U) << "held on the dialog";
            EXPECT_TRUE(engine::Routines::IsRunning(id));
            EXPECT_EQ(update.LastFailure()->step, UpdateStep::RemoteManifest);
            EXPECT_TRUE(Decisions().empty());
            // The update belongs to the caller and goes away after this call, so the routine must
            // not be left running on it.
            engine::Routines::Stop(id);
            return;
        }
        ASSERT_TRUE(StepUntil(id));
        // The failure that led to the offline start must not reach the error action, or the player
        // would see a dialog for a start that works. It appears in the error log alone, as checked
        // below.
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(run.completes, 1);
        EXPECT_EQ(Decisions(), std::vector<std::string>{decision});
        EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}}));
        EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U) << "the failure itself is logged";
        EXPECT_EQ(Preference(), preference);
        // Just the beginning of a line is compared, so the text after the version may differ with
        // the reason for the failure.
        const auto lines = log->Lines(engine::LogLevel::Info);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with(because);
        })) << because;
    }
};

TEST_F(UpdateSafety, AManifestThatDoesNotVerifyIsAFailedStepAndNeverUsed) {
    const std::string notVerified = "UpdateManifest.txt does not verify against the content public key";
    const std::string otherKeySignature =
        engine::ContentSignature::Sign(engine::ContentSignature::GenerateKeyPair().privateKeyPem, "x");
    struct Case {
        const char* name;
        std::function<void(const fs::path& android)> spoil;
        std::optional<std::string> key;  // replaces the fixture's key
        std::string error;               // the reported text, or its beginning
    };
    // Each case damages one thing. The first puts a well-formed version 9 beside the signature
    // made for version 6. In the key column nullopt keeps the fixture's key, while an empty string
    // replaces it with none.
    const Case cases[] = {
        {"manifest changed after signing",
         [](const fs::path& a) { WriteText(a / "UpdateManifest.txt", ManifestOf(9, kSet).ToJson()); }, std::nullopt,
         notVerified},
        {"signature by another key",
         [&](const fs::path& a) {
             WriteText(a / "UpdateManifest.txt.sig",
                       engine::ContentSignature::Sign(engine::ContentSignature::GenerateKeyPair().privateKeyPem,
                                                      ManifestOf(6, kSet).ToJson()));
         },
         std::nullopt, notVerified},
        {"signature of other bytes",
         [&](const fs::path& a) { WriteText(a / "UpdateManifest.txt.sig", otherKeySignature); }, std::nullopt,
         notVerified},
        {"no signature", [](const fs::path& a) { fs::remove(a / "UpdateManifest.txt.sig"); }, std::nullopt,
         "UpdateManifest.txt.sig could not be read: "},
        {"no key configured", [](const fs::path&) {}, std::string(),
         "UpdateManifest.txt not verified: no usable content public key is configured"},
    };
    WritePackaged(5, kSet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        // Writing the remote content anew gives each case a matching manifest and signature, which
        // undoes the damage of the case before. For that reason spoil has to come after it.
        WriteRemote(6, {{"a_p", "A2"}, {"b_p", "B2"}});
        c.spoil(ServerAndroid());
        auto update = MakeUpdate();
        if (c.key) update->SetContentPublicKey(*c.key);
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        StepFrames(10);
        ASSERT_EQ(run.exceptions.size(), 1U);
        // Just the beginning is compared, because the text for an unreadable signature goes on
        // with the cause after the colon.
        EXPECT_TRUE(run.exceptions[0].starts_with(c.error)) << run.exceptions[0];
        EXPECT_EQ(log->Lines(engine::LogLevel::Error), run.exceptions);
        EXPECT_TRUE(Decisions().empty()) << "no decision on an unverified manifest";
        EXPECT_EQ(BundleHits("a_p") + BundleHits("b_p"), 0);
        // Asking for an empty folder is stricter than asking for a_p and b_p: an unfinished file
        // would fail it too.
        EXPECT_TRUE(fs::is_empty(engine::Caching::Cache().Root()));
        EXPECT_TRUE(HUResources::Backup().empty());
        EXPECT_EQ(Preference(), std::nullopt);
        engine::Routines::Stop(id);
    }
}

TEST_F(UpdateSafety, AFixedManifestIsTakenOnceTheDriverRetries) {
    WritePackaged(5, kSet);
    const UpdateManifest remote = WriteRemote(6, {{"a_p", "A2"}, {"b_p", "B2"}});
    fs::remove(ServerAndroid() / "UpdateManifest.txt.sig");
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    // This repeats the earlier content and puts the signature back while the step is held. Version
    // and bundles are the same, so remote still describes what the server offers and can be
    // compared at the end.
    WriteRemote(6, {{"a_p", "A2"}, {"b_p", "B2"}});
    proceed = true;
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Remote"});
    EXPECT_EQ(Preference(), remote.ToJson());
}

TEST_F(UpdateSafety, AServerBundleThatFailsItsHashIsNeitherCachedNorRegistered) {
    WritePackaged(5, kSet);
    WriteRemote(6, {{"a_p", "A"}, {"b_p", "B2"}});
    // Other bytes of the same length: only the hash tells them apart (a longer body fails its cap).
    ASSERT_EQ(BundleBytes({"b_p", "EV"}).size(), BundleBytes({"b_p", "B2"}).size());
    // The file is replaced after the manifest was signed, so the manifest still lists the hash and
    // size of B2. Its signature is valid, and the fault shows up at the bundle.
    WriteBytes(ServerAndroid() / "AssetBundles" / "b_p", BundleBytes({"b_p", "EV"}));
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    EXPECT_TRUE(run.exceptions[0].starts_with("Bundle 'b_p' failed its hash check")) << run.exceptions[0];
    // Both hashes are checked because the wrong bytes could be filed in two ways: under their own
    // hash, or under the one the manifest promised.
    const auto evil = engine::Hash128::OfContent(BundleBytes({"b_p", "EV"}));
    const auto b2 = engine::Hash128::OfContent(BundleBytes({"b_p", "B2"}));
    EXPECT_FALSE(engine::Caching::Cache().Contains("b_p", evil));
    EXPECT_FALSE(engine::Caching::Cache().Contains("b_p", b2));
    EXPECT_FALSE(HUResources::Contains("b_p")) << "the packaged b_p was taken out for the new one";
    // The new manifest must not be stored while b_p is missing, or the next start would take the
    // update for finished.
    EXPECT_EQ(Preference(), std::nullopt);
    engine::Routines::Stop(id);
}

TEST_F(UpdateSafety, DamagedPackagedOrCachedCopiesAreReplacedFromTheServerWithoutADialog) {
    struct Case {
        const char* name;
        bool fromCache;
    };
    for (const Case c : {Case{"packaged copy", false}, Case{"cached copy", true}}) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::Caching::ClearCache();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        WritePackaged(5, kSet);
        // The server has the same version as the package, so no update is due and the decision
        // stays local. The one request for b_p counted below is the repair.
        WriteRemote(5, kSet);
        const auto bHash = engine::Hash128::OfContent(BundleBytes(kSet[1]));
        if (c.fromCache) {
            StoreInCache(kSet);
            engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(5, kSet).ToJson());
            // The file is overwritten in place, so the cache still has an entry under the right
            // hash with the wrong bytes in it. Its name alone does not show the damage.
            WriteText(*engine::Caching::Cache().Lookup("b_p", bHash), "damaged on disk");
        } else {
            WriteBytes(Packaged() / "AssetBundles" / "b_p", BundleBytes({"b_p", "changed after shipping"}));
        }
        const int before = BundleHits("b_p");
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_EQ(Decisions(), std::vector<std::string>{c.fromCache ? "Load From Cache" : "Load From Local"});
        EXPECT_EQ(BundleHits("b_p") - before, 1);
        // The damage is logged once and not passed to the error action, since the run can mend it
        // by itself.
        EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}}));
        // The bytes are read back and hashed again, because the damaged file also lay under this
        // hash; finding an entry would prove nothing.
        const auto stored = engine::Caching::Cache().Read("b_p", bHash);
        ASSERT_TRUE(stored);
        EXPECT_EQ(engine::Hash128::OfContent(*stored), bHash) << "the cache holds a good copy again";
    }
}

TEST_F(UpdateSafety, AManifestWithAnInvalidBundleNameIsRefusedBeforeAnyBundleIsAsked) {
    WritePackaged(5, kSet);
    // The names cover a path that leaves the folder, upper case, a separator, the bare parent
    // folder and an empty name.
    for (const char* name : {"../escape", "A_P", "a/b", "..", ""}) {
        SCOPED_TRACE(name);
        log->Clear();
        UpdateManifest manifest = ManifestOf(6, kSet);
        UpdateItem bad = manifest.Items->at("a_p");
        bad.Name = name;
        // The copy of a_p gets the bad name both as its key and in its Name field. The message
        // expected below prints the two one after the other, so for "a/b" it ends in 'a/b'
        // ('a/b').
        manifest.Items->insert_or_assign(name, bad);
        const std::string text = manifest.ToJson();
        WriteText(ServerAndroid() / "UpdateManifest.txt", text);
        // The text is signed with the right key, so the signature check passes and the name is the
        // one reason left to refuse it. A valid signature does not excuse a bad name.
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(Keys().privateKeyPem, text));
        const int before = server.TotalHits();
        auto update = MakeUpdate();
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        engine::Routines::Stop(id);
        EXPECT_EQ(server.TotalHits() - before, 2) << "the manifest and its signature only";
        EXPECT_EQ(update->LastFailure()->step, UpdateStep::RemoteManifest);
        EXPECT_EQ(
            log->Count("the update manifest lists an invalid bundle name '" + std::string(name) + "' ('" + name + "')"),
            1U);
    }
}

TEST_F(UpdateSafety, BodiesPastTheirCapFailWithoutBeingKept) {
    WritePackaged(5, kSet);
    WriteRemote(6, {{"a_p", "A"}, {"b_p", "B2"}});
    // The manifest still gives the size of B2, and that is the cap for the body. Some 100000 bytes
    // run past it, so the cause is TruncatedBody and the hash check is not what stops them.
    WriteBytes(ServerAndroid() / "AssetBundles" / "b_p", BundleBytes({"b_p", std::string(100000, 'x')}));
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    engine::Routines::Stop(id);
    ASSERT_TRUE(update->LastFailure());
    EXPECT_EQ(update->LastFailure()->status.Cause(), engine::FailureCause::TruncatedBody) << run.exceptions[0];
    EXPECT_EQ(update->LastFailure()->subject, "b_p");
    // Two outcomes are accepted: no version of b_p in the cache, or the packaged "B" alone.
    // Neither the long body nor part of it may be there as a version.
    EXPECT_TRUE(engine::Caching::Cache().Versions("b_p").empty() ||
                engine::Caching::Cache().Versions("b_p") ==
                    std::vector{engine::Hash128::OfContent(BundleBytes(kSet[1]))});

    // An endless manifest is cut at its ceiling instead of being read whole.
    const std::string endless(17u << 20, ' ');
    WriteText(ServerAndroid() / "UpdateManifest.txt", endless);
    auto second = MakeUpdate();
    UpdateRun secondRun;
    const auto secondId = StartUpdate(*second, secondRun);
    ASSERT_TRUE(StepUntil(secondId, [&] { return !secondRun.exceptions.empty(); }));
    engine::Routines::Stop(secondId);
    EXPECT_EQ(second->LastFailure()->step, UpdateStep::RemoteManifest);
    // The cause tells a cut body from a refused one. 17 MiB of spaces would not verify either, so
    // the step alone would not show that the ceiling was applied. The ceiling has to stay below 17
    // MiB for this test to work.
    EXPECT_EQ(second->LastFailure()->status.Cause(), engine::FailureCause::TruncatedBody);
}

TEST_F(UpdateSafety, OfflineStartTakesAWholeCacheWhenTheRemoteManifestCannotBeHad) {
    struct Case {
        const char* name;
        bool offline;
        bool badSignature;  // otherwise the manifest request fails
        bool damagedCache;
        bool startsFromCache;
    };
    // An offline start needs the setting switched on and a cache in which each listed bundle
    // matches its hash. A bad signature counts like a server error here: in both cases no usable
    // remote manifest was had.
    const Case cases[] = {
        {"off", false, false, false, false},
        {"on, server error", true, false, false, true},
        {"on, bad signature", true, true, false, true},
        {"on, a cached bundle damaged", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::Caching::ClearCache();
        HUResources::RemoveAllAssetBundle(false);
        WritePackaged(5, kSet);
        WriteRemote(7, kSet);
        StoreInCache(kSet);
        // Package, cache and server carry versions 5, 6 and 7, so the number in the log line shows
        // which one was used. The preference has to stay at 6 afterwards.
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, kSet).ToJson());
        if (c.damagedCache)
            WriteText(*engine::Caching::Cache().Lookup("b_p", engine::Hash128::OfContent(BundleBytes(kSet[1]))), "x");
        // In the bad signature case the faults stay empty, and setting them still clears what an
        // earlier case left. The signature file itself is rewritten by WriteRemote in the next
        // pass.
        ContentFaults faults;
        if (c.badSignature)
            WriteText(ServerAndroid() / "UpdateManifest.txt.sig", "not a signature");
        else
            faults.statusByPath["Android/UpdateManifest.txt"] = 503;
        server.SetFaults(faults);
        auto update = MakeUpdate();
        update->SetOfflineStart(c.offline);
        ExpectOfflineStart(*update, c.startsFromCache, "offline start from the cache (version 6)", "Load From Cache",
                           ManifestOf(6, kSet).ToJson());
        server.SetFaults({});
    }
}

TEST_F(UpdateSafety, OfflineFirstStartTakesTheWholePackagedContent) {
    struct Case {
        const char* name;
        bool offline;
        bool bundleMissing;  // a packaged bundle is not there
        bool startsFromPackage;
    };
    const Case cases[] = {
        {"off", false, false, false},
        {"on, whole package", true, false, true},
        {"on, a packaged bundle missing", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::Caching::ClearCache();
        // Without a stored manifest and with an empty cache this counts as a first start, so the
        // package is the one source left.
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        HUResources::RemoveAllAssetBundle(false);
        const UpdateManifest local = WritePackaged(5, kSet);
        // The packaged manifest still lists b_p, so the package is no longer whole. The run has to
        // be held instead of starting with a_p alone.
        if (c.bundleMissing) fs::remove(Packaged() / "AssetBundles" / "b_p");
        WriteRemote(7, kSet);
        ContentFaults faults;
        faults.statusByPath["Android/UpdateManifest.txt"] = 503;
        server.SetFaults(faults);
        auto update = MakeUpdate();
        update->SetOfflineStart(c.offline);
        // The packaged manifest is expected as the preference afterwards, although none was stored
        // before the run.
        ExpectOfflineStart(*update, c.startsFromPackage, "offline start from the packaged content (version 5)",
                           "Load From Local", local.ToJson());
        server.SetFaults({});
    }
}

TEST_F(UpdateSafety, TheKeyComesFromTheSettingsUnlessTheEngineIsGivenOne) {
    Settings settings;
    settings.contentPublicKey = UtilsExtend::ToBase64(DerOf(Keys().publicKeyPem));
    // Settings are shared by the whole process. They are installed before the update is
    // constructed and reset after the run has ended, so the key is there at whatever point it is
    // read, and later tests do not find it.
    Settings::Install(settings);
    WritePackaged(5, kSet);
    WriteRemote(5, kSet);
    // The update is constructed directly and gets no key through SetContentPublicKey. That the run
    // reaches its decision without a failure shows that the key from the settings verified the
    // manifest.
    AssetBundleUpdate update(RemoteAddress(), Packaged().string());
    const UpdateRun run = RunStart(update);
    Settings::Install(Settings{});
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Local"});
}

}  // namespace
}  // namespace keel::test

// A signed manifest may carry an expiry time: the engine refuses a remote manifest past it (beyond
// the clock-skew allowance) like one that does not verify, an offline start may then use the
// cache, a manifest without one never expires, and readers that do not know the member skip it.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ManifestExpiry.h"
#include "shell/startup/ManifestMembers.h"
#include "shell/startup/ManifestVerifier.h"
#include "support/Command.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both tests that start from an installed state use this set, while the server is given other
// payloads under the same names, so the text in the registry tells which set was taken.
const std::vector<TestBundle> kSet = {{"a_p", "A"}, {"b_p", "B"}};

// Each half pairs accepted text with near misses, so a parser that grows more lenient fails here.
// The end of the test checks that adding the member leaves the manifest itself readable and equal.
TEST(ManifestExpiry, DurationsTimesAndTheMemberRoundTrip) {
    const std::pair<const char*, std::optional<std::chrono::seconds>> durations[] = {
        {"30d", 30 * 86400s},
        {"12h", 12h},
        {"90m", 90min},
        {"45s", 45s},
        {"0d", std::nullopt},
        {"-1d", std::nullopt},
        {"30", std::nullopt},
        {"d", std::nullopt},
        {"3w", std::nullopt},
        {"1.5d", std::nullopt},
        {"99999999999d", std::nullopt},
        {"+3d", std::nullopt},
    };
    // A count must be a plain positive whole number with one known unit. 99999999999d is about
    // 8.6e15 seconds, which a 64-bit count still holds, so the parser needs a range limit and not
    // just an overflow check.
    for (const auto& [text, expected] : durations) EXPECT_EQ(ParseExpiryDuration(text), expected) << text;

    const ManifestTime time = std::chrono::sys_days{std::chrono::year{2027} / 2 / 28} + 23h + 59min + 58s;
    EXPECT_EQ(FormatManifestTime(time), "2027-02-28T23:59:58Z");
    EXPECT_EQ(ParseManifestTime("2027-02-28T23:59:58Z"), time);
    // One rule is broken per text: 2027 has no 29 February, hour 24 does not exist, an offset
    // stands where Z must be, a space replaces the T, seconds have a fraction, the text is empty,
    // and a sign takes the place of a year digit without changing the length.
    for (const char* bad : {"2027-02-29T00:00:00Z", "2027-02-28T24:00:00Z", "2027-02-28T23:59:58+01:00",
                            "2027-02-28 23:59:58Z", "2027-02-28T23:59:58.5Z", "", "+027-02-28T23:59:58Z"})
        EXPECT_EQ(ParseManifestTime(bad), std::nullopt) << bad;

    // A reader that knows nothing of the member reads the manifest as it was.
    const UpdateManifest manifest = ManifestOf(4, kSet);
    const std::string text = WithManifestExpiry(manifest.ToJson(), time);
    EXPECT_EQ(UpdateManifest::FromJson(text), manifest);
    EXPECT_EQ(ReadManifestExpiry(text).expires, time);
    // Absent and malformed are separate answers: without the member there is no time and the
    // malformed flag stays clear. A caller that looked only at the time would take a malformed
    // member for a manifest that never expires.
    EXPECT_EQ(ReadManifestExpiry(manifest.ToJson()).expires, std::nullopt);
    EXPECT_FALSE(ReadManifestExpiry(manifest.ToJson()).malformed);
    // In an empty object the new member must come without a separating comma.
    EXPECT_EQ(WithManifestExpiry("{}", time), R"({"Expires":"2027-02-28T23:59:58Z"})");
    // Only the root member counts; a nested one is some other data.
    EXPECT_EQ(ReadManifestExpiry(R"({"X":{"Expires":"2000-01-01T00:00:00Z"},"Version":1})").expires, std::nullopt);
    // A member that is present but holds no time text is malformed, and null counts as present
    // too.
    for (const char* bad : {R"({"Expires":5})", R"({"Expires":"soon"})", R"({"Expires":{}})", R"({"Expires":null})"})
        EXPECT_TRUE(ReadManifestExpiry(bad).malformed) << bad;
}

// The scan steps over every kind of value before, between and after the wanted members.
TEST(ManifestMembers, FindsRootStringsPastNestedValuesStringsWithBracketsAndEscapes) {
    const std::vector<std::string_view> names = {"Expires", "KeyList"};
    struct Case {
        const char* text;
        std::optional<std::string> expires;  // absent: the member is not found
        std::optional<std::string> keyList;
    };
    // The second case hides brackets and an escaped quote inside a nested string, so counting
    // brackets without tracking strings would lose the root level; its expected value also shows
    // that escapes are decoded. In the cut-short case the member itself is complete, yet nothing
    // is returned because the object never closes.
    const Case cases[] = {
        {R"({"Expires":"a","KeyList":"b"})", "a", "b"},
        {"{\n  \"Items\" : {\"x\": {\"Name\": \"}{]\\\"[\"}},\n  \"Expires\" : \"a\\n\\\"q\\\"\"\n}\n", "a\n\"q\"",
         std::nullopt},
        {R"({"V":[1,[2,{"Expires":"inner"}],"]"],"N":-1.5e3,"T":true,"Z":null,"KeyList":"k"})", std::nullopt, "k"},
        {R"({"Expires":"A"})", "A", std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
        {R"({"Expires":"a")", std::nullopt, std::nullopt},  // cut short: no members
        {R"(["Expires","a"])", std::nullopt, std::nullopt},
        {R"({"Expires" "a"})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto members = ReadRootMembers(c.text, names);
        // Gives nothing both for a missing member and for one found without a text, which is why
        // the last check counts the entry instead of using this.
        const auto text = [&](std::string_view name) -> std::optional<std::string> {
            const auto it = members.find(name);
            return it == members.end() ? std::nullopt : it->second.text;
        };
        EXPECT_EQ(text("Expires"), c.expires);
        EXPECT_EQ(text("KeyList"), c.keyList);
    }
    EXPECT_EQ(ReadRootMembers(R"({"Expires":5})", names).count("Expires"), 1U) << "found, though not a text";
}

// Serves remote manifests whose expiry is set by the test and whose signature is valid, so a
// refusal can be put down to the expiry alone.
class UpdateExpiry : public UpdateFixture {
protected:
    // The server's set with the member (when given), signed over the text that holds it.
    void WriteRemoteExpiring(int32_t version, const std::vector<TestBundle>& bundles,
                             const std::optional<std::string>& expires) {
        // This writes the bundles, the index and a plain signed manifest; the manifest and its
        // signature are then replaced below, so it has to come first.
        WriteRemote(version, bundles);
        std::string text = ManifestOf(version, bundles).ToJson();
        // The member goes in before the closing brace, so the manifest text must end with exactly
        // that brace. The value is raw JSON: the caller brings the quotes, which lets a test serve
        // a value that is no time.
        if (expires) text.insert(text.size() - 1, ",\"Expires\":" + *expires);
        WriteText(ServerAndroid() / "UpdateManifest.txt", text);
        // Signed after the insertion, because the signature covers the exact text served.
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(Keys().privateKeyPem, text));
    }
    static std::string Quoted(ManifestTime time) { return "\"" + FormatManifestTime(time) + "\""; }
};

// Runs the same version 6 update for each case and changes only the expiry and the allowance. An
// accepted manifest must install both bundles; a refused one must stop at the manifest step before
// any bundle is requested.
TEST_F(UpdateExpiry, AManifestPastItsExpiryIsAFailedStepAndOneWithinItInstalls) {
    const ManifestTime now = ManifestNow();
    struct Case {
        const char* name;
        std::optional<std::string> expires;  // the member's JSON value
        std::chrono::seconds skew;
        std::string refusal;  // the reported text's beginning; empty: installed
    };
    // With 300 s allowed, an expiry 100 s ago still passes and one 3600 s ago does not; with 0 s
    // allowed the same 100 s is refused. The margins are wide so that the seconds the cases take
    // to run do not change an outcome.
    const Case cases[] = {
        {"no expiry", std::nullopt, 300s, ""},
        {"expires tomorrow", Quoted(now + 24h), 300s, ""},
        {"expired within the skew allowance", Quoted(now - 100s), 300s, ""},
        {"expired an hour ago", Quoted(now - 1h), 300s, "content manifest expired at " + FormatManifestTime(now - 1h)},
        {"expired, no skew allowed", Quoted(now - 100s), 0s,
         "content manifest expired at " + FormatManifestTime(now - 100s)},
        {"not a time", "\"next week\"", 300s, "the content manifest's Expires is not a UTC time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        // The cache, the stored version and the registered bundles outlive a case. Left in place,
        // version 6 from an accepted case would already be installed when the next one starts.
        engine::Caching::ClearCache();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        HUResources::RemoveAllAssetBundle(false);
        WritePackaged(5, kSet);
        WriteRemoteExpiring(6, {{"a_p", "A2"}, {"b_p", "B2"}}, c.expires);
        // The server's counts run on across the cases, so a refused case compares against the
        // count from just before its start.
        const int hits = BundleHits("a_p") + BundleHits("b_p");
        auto update = MakeUpdate();
        update->SetClockSkew(c.skew);
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        if (c.refusal.empty()) {
            ASSERT_TRUE(StepUntil(id));
            EXPECT_TRUE(run.exceptions.empty());
            EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A2"}, {"b_p", "B2"}}));
            continue;
        }
        // A refused update does not end by itself: it waits for the dialog's answer, so the
        // stepping stops at the first reported failure.
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        // A few more frames show that the failure is reported once and that nothing moves on while
        // the answer is still no.
        StepFrames(5);
        ASSERT_EQ(run.exceptions.size(), 1U) << "held on the dialog";
        EXPECT_TRUE(run.exceptions[0].starts_with(c.refusal)) << run.exceptions[0];
        EXPECT_EQ(update->LastFailure()->step, UpdateStep::RemoteManifest);
        EXPECT_TRUE(Decisions().empty());
        EXPECT_EQ(BundleHits("a_p") + BundleHits("b_p"), hits) << "nothing of the refused set is asked for";
        // The routine is still waiting and its callbacks refer to run and update, which end with
        // this loop pass, so it must be stopped first.
        engine::Routines::Stop(id);
    }
}

// Three versions are in play: 5 packaged, 6 in the cache and 7 on the server, expired by 48 hours,
// far beyond any allowance used here. With the offline start on, the refusal is not reported as a
// failure and the update completes.
TEST_F(UpdateExpiry, AnOfflineStartTakesTheCacheAndSaysTheManifestExpired) {
    WritePackaged(5, kSet);
    StoreInCache(kSet);
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, kSet).ToJson());
    const ManifestTime expired = ManifestNow() - 48h;
    WriteRemoteExpiring(7, {{"a_p", "A3"}, {"b_p", "B3"}}, Quoted(expired));
    auto update = MakeUpdate();
    update->SetOfflineStart(true);
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(run.completes, 1);
    // The packaged and cached sets have the same payloads, so this only rules out the server's A3
    // and B3. That the cache was used shows in the log line, which names version 6.
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}}));
    const auto lines = log->Lines(engine::LogLevel::Info);
    const std::string because =
        "offline start from the cache (version 6): the remote manifest cannot be had: "
        "content manifest expired at " +
        FormatManifestTime(expired);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(because); }))
        << because;
}

// keel-content's exit code with the arguments.
int RunContentTool(const std::vector<std::string>& args) {
    std::string command = ShellQuote(KEEL_CONTENT_BIN);
    // Quoting keeps each argument whole, such as "30 days" or a folder path with a space in it.
    for (const auto& a : args) command += " " + ShellQuote(a);
    return RunCommand(command).exitCode;
}

// Runs the real tool and reads its output back with the same expiry reader and verifier the shell
// has, so both sides must agree on the member and on what is signed.
TEST_F(UpdateExpiry, TheContentToolWritesTheExpiryIntoTheSignedManifest) {
    WriteText(root / "assets" / "ui_p" / "label.txt", "one");
    ASSERT_EQ(RunContentTool({"keygen", "--out", (root / "keys" / "content").string()}), 0);
    const std::string key = (root / "keys" / "content.key").string();
    EXPECT_EQ(RunContentTool({"build", (root / "assets").string(), "--version", "1", "--out", (root / "x").string(),
                              "--expires", "30 days"}),
              2)
        << "a bad duration is a usage error";
    // The tool reads the clock between this moment and the second reading below, so the expiry
    // must lie between the two readings, each moved on by 30 days.
    const ManifestTime before = ManifestNow();
    ASSERT_EQ(RunContentTool({"build", (root / "assets").string(), "--version", "1", "--out", (root / "out").string(),
                              "--key", key, "--expires", "30d"}),
              0);
    const std::string text = ReadText(root / "out" / "Android" / "UpdateManifest.txt");
    const auto expires = ReadManifestExpiry(text).expires;
    ASSERT_TRUE(expires) << text;
    EXPECT_GE(*expires, before + 30 * 24h);
    EXPECT_LE(*expires, ManifestNow() + 30 * 24h);
    const ManifestVerifier verifier(ReadText(root / "keys" / "content.pub"));
    // The signature is checked over the text that already holds the expiry, so the member cannot
    // be changed or removed without breaking it.
    EXPECT_TRUE(verifier.Check(text, ReadText(root / "out" / "Android" / "UpdateManifest.txt.sig")));
    EXPECT_EQ(UpdateManifest::FromJson(text).Version, 1);
    // Without the option the manifest carries no expiry, as before.
    ASSERT_EQ(RunContentTool({"build", (root / "assets").string(), "--version", "1", "--out", (root / "out").string(),
                              "--key", key}),
              0);
    // The second build writes into the same folder with the same version, so this also shows that
    // the earlier manifest was replaced.
    EXPECT_EQ(ReadManifestExpiry(ReadText(root / "out" / "Android" / "UpdateManifest.txt")).expires, std::nullopt);
}

}  // namespace
}  // namespace keel::test

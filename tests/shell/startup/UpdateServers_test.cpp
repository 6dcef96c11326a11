// Several content servers: a request its server fails (unreachable, time-out, 5xx) moves on to the
// next server at once, the one that answered stays in use, and the driver's dialog sees a failure
// only when every server has failed the step. Each server here is a real one on loopback serving
// the same signed content.
#include <gtest/gtest.h>

#include <algorithm>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/web/WebRequest.h"
#include "shell/core/Settings.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ContentServers.h"

namespace keel::test {
namespace {

using namespace std::chrono_literals;
using engine::FailureCause;
using engine::Status;

// Both sets name the same bundles and differ only in content, so the registry shows which one was
// loaded: A2 and B2 can only come from the remote set.
const std::vector<TestBundle> kSet = {{"a_p", "A"}, {"b_p", "B"}};
const std::vector<TestBundle> kNewSet = {{"a_p", "A2"}, {"b_p", "B2"}};

TEST(ContentServers, SplitsResolvesAndMovesOnOnlyForTheServersFailures) {
    // Blanks and the newline around an entry are trimmed and empty entries dropped: the input has
    // four pieces between its bars, one of them empty, and three addresses come out.
    EXPECT_EQ(ContentServers::Split("  a:1/x|b:2/y \n|| c "), (std::vector<std::string>{"a:1/x", "b:2/y", "c"}));
    EXPECT_EQ(ContentServers::Split("a:1/x"), std::vector<std::string>{"a:1/x"});
    EXPECT_EQ(ContentServers::Split("a:1/x y"), std::vector<std::string>{"a:1/x y"}) << "a space is no separator";
    EXPECT_TRUE(ContentServers::Split(" | ").empty());

    // The flag says whether FailOver must move on. The cause alone does not decide it: 503, 500
    // and 404 share HttpStatus, and only the 5xx ones count as the server's failure. Content that
    // does not verify or match its hash stays with the current server too.
    const std::pair<Status, bool> failures[] = {
        {Status::Fail(FailureCause::Connect, "refused"), true},
        {Status::Fail(FailureCause::Resolve, "no such host"), true},
        {Status::Fail(FailureCause::TimedOut, "stalled"), true},
        {Status::Fail(FailureCause::Transfer, "reset"), true},
        {Status::Fail(FailureCause::HttpStatus, "HTTP/1.1 503 Service Unavailable", 503), true},
        {Status::Fail(FailureCause::HttpStatus, "HTTP/1.1 500 Internal Server Error", 500), true},
        {Status::Fail(FailureCause::HttpStatus, "HTTP/1.1 404 Not Found", 404), false},
        {Status::Fail(FailureCause::BadContent, "does not verify"), false},
        {Status::Fail(FailureCause::HashMismatch, "other bytes"), false},
        {Status::Fail(FailureCause::FileMissing, "no file"), false},
    };
    for (const auto& [failure, moves] : failures) {
        SCOPED_TRACE(failure.Text());
        // A new list for each row, since FailOver changes the current server: a row that moved on
        // would leave the next one starting at the second address.
        ContentServers servers({"http://one:1/d", "http://two:2/d"});
        EXPECT_EQ(servers.FailOver(failure), moves);
        EXPECT_EQ(servers.Current(), moves ? "http://two:2/d" : "http://one:1/d");
        ContentServers single({"http://one:1/d"});
        EXPECT_FALSE(single.FailOver(failure)) << "one server has nothing to move on to";
    }

    // Resolve swaps the base address of a listed server for that of the current one and keeps the
    // rest of the path. Callers can thus go on using addresses built from the first server after a
    // move.
    ContentServers servers({"http://one:1/d", "http://two:2/d", "http://three:3/d"});
    EXPECT_EQ(servers.Resolve("http://one:1/d/Android/x"), "http://one:1/d/Android/x");
    ASSERT_TRUE(servers.FailOver(Status::Fail(FailureCause::Connect, "")));
    EXPECT_EQ(servers.Resolve("http://one:1/d/Android/x"), "http://two:2/d/Android/x");
    EXPECT_EQ(servers.Resolve("http://one:1/d"), "http://two:2/d");
    EXPECT_EQ(servers.Resolve("http://one:1/dx/Android"), "http://one:1/dx/Android") << "another path";
    EXPECT_EQ(servers.Resolve("/packaged/UpdateManifest.txt"), "/packaged/UpdateManifest.txt");
    // The current server is the second here, so two moves lead over the third back to the first.
    // The wrap returns true like any other move, so the result of FailOver alone does not tell a
    // caller that every server has been tried.
    ASSERT_TRUE(servers.FailOver(Status::Fail(FailureCause::Connect, "")));
    ASSERT_TRUE(servers.FailOver(Status::Fail(FailureCause::Connect, "")));
    EXPECT_EQ(servers.Current(), "http://one:1/d") << "after the last, the first";
    EXPECT_TRUE(servers.Prefer("http://three:3/d"));
    EXPECT_EQ(servers.Resolve("http://one:1/d/x"), "http://three:3/d/x");
    // An address that is not in the list is refused and leaves the current server as it was. This
    // matters for a remembered server that a later list no longer contains.
    EXPECT_FALSE(servers.Prefer("http://gone:4/d")) << "a server no longer listed";
    EXPECT_EQ(servers.Current(), "http://three:3/d");
}

class UpdateServers : public UpdateFixture {
protected:
    static std::optional<std::string> Preference(std::string_view key) {
        return engine::PreferenceStore::Default().Get(key);
    }
    // The default timeouts are shared by all requests of the process, and one test shortens them
    // to about a second. Saving them here and restoring them in the destructor keeps that from
    // reaching later tests, even when an assertion ends the test early.
    UpdateServers() { previousTimeouts_ = engine::WebRequest::DefaultTimeouts(); }
    ~UpdateServers() override { engine::WebRequest::SetDefaultTimeouts(previousTimeouts_); }

    // Another server of the same content, with its own faults.
    ContentServer& Mirror(ContentFaults faults = {}) {
        // Held by pointer so that the returned reference stays valid when a later call makes the
        // vector grow; tests keep several mirrors at once. Clearing mirrors_ ends those
        // references.
        mirrors_.push_back(std::make_unique<ContentServer>(server.Root(), std::move(faults)));
        return *mirrors_.back();
    }
    static std::string AddressOf(int port) { return "127.0.0.1:" + std::to_string(port) + "/download/ashgrove"; }
    static std::string AddressOf(const ContentServer& s) { return AddressOf(s.Port()); }
    // A port nothing listens on: a server's, once it has stopped.
    static int ClosedPort() {
        TempDir empty;
        // The temporary server lives until the end of this return statement, so the port is read
        // while it is still held and is closed by the time the caller gets it.
        return ContentServer(empty.Path()).Port();
    }
    // Hides the fixture's function of the same name and replaces the address it set, so the
    // fixture's own server is asked only if listed. Addresses are joined with blanks around the
    // bar, "a | b", which also puts the trimming of the list to use.
    std::unique_ptr<AssetBundleUpdate> MakeUpdate(const std::vector<std::string>& addresses) const {
        std::string list;
        for (const auto& a : addresses) list += (list.empty() ? "" : " | ") + a;
        auto update = UpdateFixture::MakeUpdate();
        update->SetRemoteAddress(list);
        return update;
    }
    size_t Warnings(std::string_view containing) const {
        // Counts lines, not occurrences, and only those logged since the last Clear.
        const auto lines = log->Lines(engine::LogLevel::Warning);
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(containing) != std::string::npos; }));
    }

    // A faults set that answers every request with the status.
    static ContentFaults Answering(int status) {
        ContentFaults faults;
        faults.statusByPath["*"] = status;
        return faults;
    }

    std::vector<std::unique_ptr<ContentServer>> mirrors_;
    engine::WebTimeouts previousTimeouts_;
};

TEST_F(UpdateServers, OneDownOneAnswering503AndOneSlowStillUpdateWithoutADialog) {
    WritePackaged(5, kSet);
    WriteRemote(6, kNewSet);
    ContentServer& failing = Mirror(Answering(503));
    ContentFaults slowFaults;
    slowFaults.latency = 150ms;
    ContentServer& slow = Mirror(slowFaults);
    const int down = ClosedPort();
    // The order sets the path: down, then 503, then slow. That makes two moves, which is the
    // number of warnings expected below, although the manifest and its signature are requested
    // together.
    auto update = MakeUpdate({AddressOf(down), AddressOf(failing), AddressOf(slow)});

    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty()) << "a step fails only when every server has failed it";
    EXPECT_EQ(run.completes, 1);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A2"}, {"b_p", "B2"}}));
    // The down server takes no request; the 503 one is asked the manifest and its signature
    // (asked together) once; the slow one, once it answered, everything after: the manifest, its
    // signature and the two bundles.
    EXPECT_EQ(failing.AllHits(),
              (std::map<std::string, int>{{"Android/UpdateManifest.txt", 1}, {"Android/UpdateManifest.txt.sig", 1}}));
    EXPECT_EQ(slow.AllHits(), (std::map<std::string, int>{{"Android/UpdateManifest.txt", 1},
                                                          {"Android/UpdateManifest.txt.sig", 1},
                                                          {"Android/AssetBundles/a_p", 1},
                                                          {"Android/AssetBundles/b_p", 1}}));
    EXPECT_EQ(server.TotalHits(), 0) << "the fixture's own server is not in the list";
    EXPECT_EQ(update->Servers().Current(), "http://" + AddressOf(slow));
    EXPECT_EQ(Warnings("trying the next content server"), 2U);

    // The server that answered stays in use, in this run and the next: a later start asks it first.
    EXPECT_EQ(Preference(AssetBundleUpdate::kServerKey), "http://" + AddressOf(slow));
    log->Clear();
    // A new update object with the same list starts without the first one's state, so only the
    // stored preference can lead it straight to the slow server.
    update = MakeUpdate({AddressOf(down), AddressOf(failing), AddressOf(slow)});
    const UpdateRun again = RunStart(*update);
    EXPECT_TRUE(log->Contains("content server http://" + AddressOf(slow) + " answered last: asked first"));
    EXPECT_TRUE(again.exceptions.empty());
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Cache"});
    // Hit counts run on over both starts: 2 is still the manifest and signature of the first run,
    // while the slow server's manifest count goes from 1 to 2.
    EXPECT_EQ(failing.TotalHits(), 2) << "not asked again";
    EXPECT_EQ(slow.Hits("Android/UpdateManifest.txt"), 2);
    EXPECT_EQ(Warnings("trying the next content server"), 0U);
}

TEST_F(UpdateServers, EachKindOfServerFailureMovesTheRequestOnAndOthersDoNot) {
    engine::WebTimeouts quick = engine::WebTimeouts::Standard();
    // Fewer than 1024 bytes within the one-second window counts as a time-out. The silent server
    // waits 4 s before answering, so the request is given up well before its answer could come.
    quick.lowSpeedBytes = 1024;
    quick.lowSpeedWindow = 1s;  // a silent server times out after about a second
    engine::WebRequest::SetDefaultTimeouts(quick);
    struct Case {
        const char* name;
        std::optional<ContentFaults> firstFaults;  // none: the first server is down
        bool movesOn;
    };
    ContentFaults silent, missing;
    silent.latency = 4s;
    missing.statusByPath["Android/UpdateManifest.txt"] = 404;
    const Case cases[] = {
        {"down", std::nullopt, true},
        {"503", Answering(503), true},
        {"500", Answering(500), true},
        {"time-out", silent, true},
        {"404 is no server failure", missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        mirrors_.clear();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kServerKey);  // ports are reused
        // With the cache and the stored version of the previous case, version 6 would already be
        // at hand and nothing would need fetching. Bundles left registered could likewise satisfy
        // the registry check without an update.
        engine::Caching::ClearCache();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        HUResources::RemoveAllAssetBundle(false);
        WritePackaged(5, kSet);
        WriteRemote(6, kNewSet);
        const std::string first = c.firstFaults ? AddressOf(Mirror(*c.firstFaults)) : AddressOf(ClosedPort());
        ContentServer& second = Mirror();
        auto update = MakeUpdate({first, AddressOf(second)});
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        if (c.movesOn) {
            ASSERT_TRUE(StepUntil(id));
            EXPECT_TRUE(run.exceptions.empty());
            EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A2"}, {"b_p", "B2"}}));
            EXPECT_EQ(second.Hits("Android/UpdateManifest.txt"), 1);
            continue;
        }
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        // A few more frames give a late second report or a stray request to the other server time
        // to show up before the counts are checked.
        StepFrames(5);
        EXPECT_EQ(run.exceptions.size(), 1U);
        EXPECT_EQ(second.TotalHits(), 0) << "the answer was the server's word, not its failure";
        // The routine is still held on its failure here and uses update and run, which end with
        // this loop pass, so it has to be stopped first.
        engine::Routines::Stop(id);
    }
}

TEST_F(UpdateServers, TheDialogComesOnlyOnceEveryServerFailedAndARetryFindsOneThatAnswers) {
    WritePackaged(5, kSet);
    WriteRemote(6, kNewSet);
    ContentServer& one = Mirror(Answering(503));
    ContentServer& two = Mirror(Answering(503));
    auto update = MakeUpdate({AddressOf(one), AddressOf(two)});
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    StepFrames(5);
    ASSERT_EQ(run.exceptions.size(), 1U) << "one failure for the step, held on the dialog";
    EXPECT_NE(run.exceptions[0].find("503"), std::string::npos) << run.exceptions[0];
    // Each is asked the manifest and its signature together, once.
    EXPECT_EQ(one.TotalHits(), 2);
    EXPECT_EQ(two.TotalHits(), 2);

    // The server is repaired before the held step is released; the other way round the retry could
    // still meet the 503.
    two.SetFaults({});  // the retry goes round again and finds the second one answering
    proceed = true;
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(run.exceptions.size(), 1U);
    EXPECT_EQ(run.completes, 1);
    EXPECT_EQ(update->Servers().Current(), "http://" + AddressOf(two));
}

TEST_F(UpdateServers, ABundleItsServerFailsIsFetchedFromTheNextOne) {
    WritePackaged(5, kSet);
    WriteRemote(6, kNewSet);
    ContentFaults bundlesFail;  // the manifest is served, the bundles are not
    // The faults are set by path, so the manifest and signature still come from the first server
    // and the move happens only in the bundle step.
    bundlesFail.statusByPath["Android/AssetBundles/a_p"] = 502;
    bundlesFail.statusByPath["Android/AssetBundles/b_p"] = 502;
    ContentServer& first = Mirror(bundlesFail);
    ContentServer& second = Mirror();
    auto update = MakeUpdate({AddressOf(first), AddressOf(second)});
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A2"}, {"b_p", "B2"}}));
    EXPECT_EQ(second.Hits("Android/UpdateManifest.txt"), 0) << "the verified manifest is kept";
    // Counted together as a lower bound: both bundles must come from here.
    EXPECT_GE(second.Hits("Android/AssetBundles/a_p") + second.Hits("Android/AssetBundles/b_p"), 2);
    EXPECT_EQ(first.Hits("Android/AssetBundles/a_p"), 1)
        << "the queue's first bundle moved on at once, no background repeat against the failing server";
    EXPECT_EQ(update->Servers().Current(), "http://" + AddressOf(second));
}

TEST_F(UpdateServers, AnOfflineStartWaitsUntilEveryServerHasFailed) {
    struct Case {
        const char* name;
        bool secondAnswers;
        std::string decision;
    };
    const Case cases[] = {
        {"the second answers", true, "Load From Remote"},
        {"none answers", false, "Load From Cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        mirrors_.clear();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kServerKey);  // ports are reused
        HUResources::RemoveAllAssetBundle(false);
        WritePackaged(5, kSet);
        // Three versions are in play: 5 packaged, 6 cached, 7 remote. If the second server
        // answers, 7 is the newest and is loaded from remote; if none does, the cached 6 wins over
        // the packaged 5.
        WriteRemote(7, kNewSet);
        StoreInCache(kSet);
        // The cached bundles count as version 6 only through this record. Setting it in each pass
        // also replaces what the previous case left under the key.
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, kSet).ToJson());
        const std::string second = c.secondAnswers ? AddressOf(Mirror()) : AddressOf(ClosedPort());
        auto update = MakeUpdate({AddressOf(ClosedPort()), second});
        update->SetOfflineStart(true);
        const UpdateRun run = RunStart(*update);
        // Holds for both cases: with an offline start, even the failure of every server raises no
        // dialog and the start still completes.
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(run.completes, 1);
        const auto decisions = Decisions();
        EXPECT_NE(std::find(decisions.begin(), decisions.end(), c.decision), decisions.end());
    }
}

TEST(ContentServersSetting, KeelJsonMayListTheServersAsAnArray) {
    // The array is joined with the bar that ContentServers::Split separates at, so both ways of
    // writing the setting end up as one string.
    EXPECT_EQ(
        Settings::Parse(R"({"Const": {"updateUrl": ["cdn.example.com/d", "origin.example.com:8080/d"]}})").updateUrl,
        "cdn.example.com/d|origin.example.com:8080/d");
    EXPECT_EQ(Settings::Parse(R"({"Const": {"updateUrl": "cdn.example.com/d"}})").updateUrl, "cdn.example.com/d");
    // One entry that is not a string rejects the settings as a whole; the 5 is neither skipped nor
    // turned into text.
    EXPECT_THROW(Settings::Parse(R"({"Const": {"updateUrl": ["a", 5]}})"), SettingsError);
}

}  // namespace
}  // namespace keel::test

// Content per CPU: a release whose scripts bundle is built for other CPUs only is refused before
// any bundle is fetched; a release carrying one scripts bundle per CPU gives each player its own,
// registered under the one name the shell looks it up by. Runs on either CPU: "this CPU" and "the
// other CPU" are the running one and the other of x86_64 and arm64.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "shell/resources/ContentCpu.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/ManifestCpu.h"

namespace keel::test {
namespace {

// Declaration order matters, because kOtherCpu reads this one. On arm64 the pair is arm64 and
// x86_64; any other answer of RunningCpu() makes arm64 the other CPU.
const std::string kThisCpu(RunningCpu());
const std::string kOtherCpu = kThisCpu == "arm64" ? "x86_64" : "arm64";

// The bundle is called scripts_p whichever CPU it is for. With ownFile, Scripts("arm64", true) is
// served as the file scripts_p.arm64. The payload names the CPU, so the registry shows which file
// was loaded.
TestBundle Scripts(const std::string& cpu, bool ownFile) {
    return {"scripts_p", "logic for " + cpu, {}, cpu, ownFile ? "scripts_p." + cpu : ""};
}

using UpdateCpu = UpdateFixture;

TEST_F(UpdateCpu, AReleaseForAnotherCpuIsRefusedBeforeAnyBundleIsFetched) {
    WritePackaged(1, {{"ui_p", "packaged"}});
    struct Case {
        const char* what;
        std::vector<TestBundle> scripts;
        std::string cpus;
    };
    const Case cases[] = {
        {"one CPU, plain name", {Scripts(kOtherCpu, false)}, kOtherCpu},
        {"one CPU, own name", {Scripts(kOtherCpu, true)}, kOtherCpu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestBundle> release{{"ui_p", "remote"}};
        release.insert(release.end(), c.scripts.begin(), c.scripts.end());
        WriteRemote(2, release);
        // The server's counts run on from case to case, so the manifest is measured as a
        // difference. The bundle counts below can stay absolute, because neither case may fetch
        // one.
        const int manifestHits = server.Hits("Android/UpdateManifest.txt");
        auto update = MakeUpdate();
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        // Ends the test if no exception arrives, since front() below needs at least one. The five
        // frames after it give a wrongly started fetch time to reach the server before the hits
        // are read.
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        StepFrames(5);
        EXPECT_NE(run.exceptions.front().find("the content release has no scripts_p for this CPU (" + kThisCpu +
                                              "): it carries scripts_p for " + c.cpus + " only"),
                  std::string::npos)
            << run.exceptions.front();
        EXPECT_EQ(server.Hits("Android/UpdateManifest.txt") - manifestHits, 1);
        EXPECT_EQ(BundleHits("ui_p"), 0) << "nothing of the release is fetched";
        for (const TestBundle& b : c.scripts) EXPECT_EQ(BundleHits(b.FileName()), 0);
        EXPECT_TRUE(Registry().empty());
        // The routine works on update and reports into run, both local to this pass, so it has to
        // end before they are destroyed.
        engine::Routines::Stop(id);
    }
}

TEST_F(UpdateCpu, AReleaseCarryingBothCpusGivesThisCpuItsOwnScriptsOnly) {
    WritePackaged(1, {{"ui_p", "packaged"}});
    WriteRemote(2, {{"ui_p", "remote"}, Scripts("arm64", true), Scripts("x86_64", true)});
    auto update = MakeUpdate();
    UpdateRun run = RunStart(*update);
    // The streamed front() is only evaluated when the check fails, so it is not called on an empty
    // vector.
    EXPECT_TRUE(run.exceptions.empty()) << run.exceptions.front();
    EXPECT_EQ(Registry(),
              (std::map<std::string, std::string>{{"scripts_p", "logic for " + kThisCpu}, {"ui_p", "remote"}}));
    EXPECT_EQ(BundleHits("scripts_p." + kThisCpu), 1);
    EXPECT_EQ(BundleHits("scripts_p." + kOtherCpu), 0);
    // The stored manifest is keyed by file name, unlike the registry, which uses the plain bundle
    // name. On arm64 it keeps scripts_p.arm64 and has lost scripts_p.x86_64.
    const auto kept = UpdateManifest::FromJson(Preference().value_or(""));
    EXPECT_TRUE(kept.Items->contains("scripts_p." + kThisCpu));
    EXPECT_FALSE(kept.Items->contains("scripts_p." + kOtherCpu));

    // The next start is served by the cache, the scripts bundle under its name again.
    HUResources::RemoveAllAssetBundle(false);
    // Without this Decisions() would also return the first start's entry. The second start finds
    // version 2 in the preference, equal to the remote and above the packaged 1, so it takes the
    // cache.
    log->Clear();
    update = MakeUpdate();
    run = RunStart(*update);
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Cache"});
    EXPECT_EQ(Registry().at("scripts_p"), "logic for " + kThisCpu);
}

TEST_F(UpdateCpu, ABundleCallingItselfByAnotherCpusVariantIsNotRegistered) {
    // The file named for the other CPU (or for this CPU but holding another bundle) is refused by
    // the name check: a variant name stands only for this CPU's file of the same bundle.
    WritePackaged(1, {{"ui_p", "packaged"}});
    // The entry is marked for the running CPU, so the manifest filter lets it pass and the refusal
    // has to come when the bundle is opened.
    WriteRemote(2, {{"ui_p", "remote"}, {"scripts_p", "logic", {}, kThisCpu, "ui_p." + kThisCpu}});
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    EXPECT_TRUE(log->Contains("Cannot open asset bundle: bundle scripts_p was requested as ui_p." + kThisCpu));
    engine::Routines::Stop(id);
}

// The CPU passed in is fixed to arm64, so the expected results do not depend on the machine that
// runs the test.
TEST(ManifestCpu, KeepsTheEntriesOfThisCpuOrRefusesTheRelease) {
    auto item = [](const std::string& name, std::optional<std::string> cpu) {
        return UpdateItem{name, std::string(32, '0'), 0, 1, std::move(cpu)};
    };
    struct Case {
        const char* what;
        std::vector<UpdateItem> items;
        std::vector<std::string> kept;  // empty with a refusal
        std::string refusal;
    };
    // An entry's CPU member decides, not its name: scripts_p marked x86_64 is dropped although its
    // name is plain, and scripts_p.arm64 stays under its file name. One missing bundle refuses the
    // whole release, so in the last case the usable scripts_p.arm64 does not make up for an
    // audio_p that exists for x86_64 only.
    const Case cases[] = {
        {"no native code", {item("ui_p", {}), item("scripts_p", {})}, {"ui_p", "scripts_p"}, ""},
        {"this CPU only", {item("ui_p", {}), item("scripts_p", "arm64")}, {"ui_p", "scripts_p"}, ""},
        {"both",
         {item("ui_p", {}), item("scripts_p.x86_64", "x86_64"), item("scripts_p.arm64", "arm64")},
         {"ui_p", "scripts_p.arm64"},
         ""},
        {"plain name for one, own name for the other",
         {item("scripts_p", "x86_64"), item("scripts_p.arm64", "arm64")},
         {"scripts_p.arm64"},
         ""},
        {"the other CPU only",
         {item("ui_p", {}), item("scripts_p", "x86_64")},
         {},
         "the content release has no scripts_p for this CPU (arm64): it carries scripts_p for x86_64 only"},
        {"one bundle of two lacks this CPU",
         {item("scripts_p.arm64", "arm64"), item("scripts_p.x86_64", "x86_64"), item("audio_p.x86_64", "x86_64")},
         {},
         "the content release has no audio_p for this CPU (arm64): it carries audio_p for x86_64 only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateManifest manifest;
        manifest.Items.emplace();
        for (const UpdateItem& i : c.items) manifest.Items->insert_or_assign(*i.Name, i);
        // KeepEntriesForCpu edits the manifest in place, so a copy is needed to show that a
        // refusal changes nothing.
        const UpdateManifest before = manifest;
        const auto refusal = KeepEntriesForCpu(manifest, "arm64");
        EXPECT_EQ(refusal.value_or(""), c.refusal);
        if (refusal) {
            EXPECT_EQ(manifest, before) << "a refused manifest is left as it was";
            continue;
        }
        std::vector<std::string> kept;
        for (const auto& [name, i] : *manifest.Items) kept.push_back(name);
        // The comparison includes order: ui_p is expected before scripts_p, as inserted and not
        // alphabetically.
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(ManifestCpu, TheCpuMemberIsWrittenOnlyWhenSetAndReadBack) {
    UpdateManifest manifest;
    manifest.Version = 3;
    manifest.Items.emplace();
    manifest.Items->insert_or_assign("ui_p", UpdateItem{"ui_p", std::string(32, 'a'), 7, 9});
    const std::string plain = manifest.ToJson();
    EXPECT_EQ(plain, R"({"Version":3,"Items":{"ui_p":{"Name":"ui_p","Hash":")" + std::string(32, 'a') +
                         R"(","CRC":7,"Size":9}}})")
        << "a manifest without native code keeps the form older players wrote";
    manifest.Items->insert_or_assign("scripts_p.arm64",
                                     UpdateItem{"scripts_p.arm64", std::string(32, 'b'), 1, 2, "arm64"});
    const std::string text = manifest.ToJson();
    // The closing brace in the pattern requires Cpu to be the last member of its entry.
    EXPECT_NE(text.find(R"("Size":2,"Cpu":"arm64"})"), std::string::npos) << text;
    EXPECT_EQ(UpdateManifest::FromJson(text), manifest);
}

TEST(ContentCpu, NamesTheCpuOfElfMachinesAndOfImages) {
    EXPECT_EQ(CpuOfElfMachine(62).value_or(""), "x86_64");
    EXPECT_EQ(CpuOfElfMachine(183).value_or(""), "arm64");
    EXPECT_FALSE(CpuOfElfMachine(40));  // 32-bit Arm
    std::vector<uint8_t> image(64, 0);
    const uint8_t header[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(header), std::end(header), image.begin());
    // The machine number is a 16-bit field at offset 18, low byte first here; byte 19 is still 0,
    // so the two read as 183.
    image[18] = 183;
    EXPECT_EQ(ElfMachineOf(image), std::optional<uint16_t>(183));
    image[4] = 1;  // 32-bit
    EXPECT_FALSE(ElfMachineOf(image));
    // Ten bytes end before the machine field at offset 18, so an image this short has to give no
    // value.
    EXPECT_FALSE(ElfMachineOf(std::vector<uint8_t>(10, 0x7f)));
    EXPECT_TRUE(IsNameOfRequestedBundle("scripts_p", "scripts_p"));
    EXPECT_TRUE(IsNameOfRequestedBundle("scripts_p", "scripts_p." + kThisCpu));
    EXPECT_FALSE(IsNameOfRequestedBundle("scripts_p", "scripts_p." + kOtherCpu));
    EXPECT_FALSE(IsNameOfRequestedBundle("scripts_p", "ui_p." + kThisCpu));
}

}  // namespace
}  // namespace keel::test

// The start-up driver inside a real Player: the speed text, the progress values, the retry
// dialog, and the scene handlers loading the real sample logic module and creating "Canvas".
#include "shell/startup/HotUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/hotload/MetadataImage.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AOTDefine.h"
#include "shell/startup/Const.h"
#include "shell/startup/ReleaseTrial.h"
#include "support/Files.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::SceneObject;

using test::ReadBytes;

std::vector<uint8_t> Bytes(std::string_view text) { return test::BytesOf(text); }

// The update screen exactly as keel-player ships it.
std::shared_ptr<engine::Template> UpdateScreen() {
    const auto bytes = ReadBytes(std::filesystem::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/update.template.json");
    return engine::Template::FromJsonText("update", std::string(bytes.begin(), bytes.end()));
}

// Gives null for a missing path instead of dereferencing it, so a test can check the result.
template <class T>
T* Find(SceneObject& root, std::string_view path) {
    engine::Node* node = root.GetNode().Find(path);
    return node == nullptr ? nullptr : node->GetSceneObject().GetComponent<T>();
}

// The same lookup for an object that is switched on and off as a whole, such as Dialog.
SceneObject* FindObject(SceneObject& root, std::string_view path) {
    engine::Node* node = root.GetNode().Find(path);
    return node == nullptr ? nullptr : &node->GetSceneObject();
}

// The transfer statistics are static, so without this reset the values of one test would reach the
// next. A destructor does it, which also covers a test left early by a fatal assertion.
struct StatsGuard {
    ~StatsGuard() {
        AssetBundleUpdate::downloadSpeed = 0;
        AssetBundleUpdate::curDataSize = 0;
        AssetBundleUpdate::downloadSize = 0;
    }
};

TEST(HotUpdateConvert, UnitAndFormFollowTheSpeedAndTheTransferStatistics) {
    struct Case {
        int64_t value;
        int64_t curDataSize;
        int64_t downloadSize;
        std::string text;
    };
    // The speed is divided by 1024 and cut off, not rounded: 1048575 stays 1023K and 1048576
    // becomes 1M. A negative speed stays in bytes. A positive curDataSize picks the download form,
    // whose sizes count in thousands: 1500 of 2500000 reads 1.5K/2.5M, while the speed 3 * 1048576
    // + 7 beside it reads 3 M.
    const Case cases[] = {
        {512, 0, 0, "解压中... (不消耗流量)速率:512B/s"},
        {1023, 0, 0, "解压中... (不消耗流量)速率:1023B/s"},
        {1024, 0, 0, "解压中... (不消耗流量)速率:1K/s"},
        {1048575, 0, 0, "解压中... (不消耗流量)速率:1023K/s"},
        {1048576, 0, 0, "解压中... (不消耗流量)速率:1M/s"},
        {-5, 0, 0, "解压中... (不消耗流量)速率:-5B/s"},
        {512, 2500000, 1500, "下载速度 (1.5K/2.5M) 512 B/s"},
        {3 * 1048576 + 7, 2500000, 1500, "下载速度 (1.5K/2.5M) 3 M/s"},
        {2048, 1, 0, "下载速度 (0/1) 2 K/s"},
    };
    StatsGuard guard;
    // A driver without a Player or a screen is enough, because Convert works from its argument and
    // the statistics set in the loop.
    HotUpdate hotUpdate;
    for (const Case& c : cases) {
        AssetBundleUpdate::curDataSize = c.curDataSize;
        AssetBundleUpdate::downloadSize = c.downloadSize;
        EXPECT_EQ(hotUpdate.Convert(c.value), c.text) << c.value;
    }
}

// The shipped update screen with its driver disabled, so no frame starts the update engine.
class HotUpdateScreen : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = engine::Instantiate(*UpdateScreen());
        driver_ = root_->GetComponent<HotUpdate>();
        // A fatal failure here makes gtest skip the test body, so the tests use driver_ unchecked.
        ASSERT_NE(driver_, nullptr);
        driver_->SetEnabled(false);
        // Called by hand because the driver is disabled; it looks up the children and adds the
        // button listeners the tests rely on.
        driver_->SetUpScreen();
    }

    // Constructed before SetUp runs, so the player exists when the screen is instantiated. Cancel
    // is checked through its quit request.
    engine::Player player_;
    SceneObject* root_ = nullptr;
    HotUpdate* driver_ = nullptr;
};

TEST_F(HotUpdateScreen, ProgressReportsMoveTheBarAndTheCounterPerQueue) {
    auto* bar = Find<engine::Image>(*root_, "pgsDownloader/val");
    auto* counter = Find<engine::TextLabel>(*root_, "pgsDownloader/txtProgress");
    EXPECT_EQ(bar->FillAmount(), 0.0F);
    struct Step {
        int32_t index;
        int32_t length;
        float fill;
        std::string counter;
    };
    // Two queues in a row: the second starts its count again.
    const Step steps[] = {{0, 5, 0.2F, "1/5"},
                          {2, 5, 0.6F, "3/5"},
                          {4, 5, 1.0F, "5/5"},
                          {0, 3, static_cast<float>(1.0 / 3.0), "1/3"},
                          {2, 3, 1.0F, "3/3"}};
    // Index counts from zero, so the bar and the counter use Index + 1: index 2 of 5 gives 3/5 and
    // a fill of 0.6.
    LoadingItem item;
    for (const Step& s : steps) {
        item.Index = s.index;
        item.Length = s.length;
        driver_->OnProgress(item);
        // An exact float comparison: the expected third is divided as double and then narrowed,
        // and the driver's value must equal that.
        EXPECT_EQ(bar->FillAmount(), s.fill) << s.counter;
        EXPECT_EQ(counter->Text(), s.counter);
    }
}

// Drawn with the retry dialog up, the screen outside the dialog's panel is the backdrop alone:
// nothing of the update screen (its progress track, wider than the panel) shows beside it, at
// every screen size.
TEST_F(HotUpdateScreen, NothingOfTheUpdateScreenShowsBesideTheRetryDialog) {
    FindObject(*root_, "Dialog")->SetActive(true);
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{800, 480}, std::pair{1920, 1080}}) {
        const auto device = engine::RenderDevice::Offscreen(width, height);
        // Set to the device's size before drawing, so that the layout and the sampled pixel
        // coordinates agree.
        engine::Screen::SetResolution(width, height);
        engine::UiRenderer renderer;
        renderer.DrawFrame(*device);
        const engine::Bitmap pixels = device->ReadPixels();
        // The panel is 620 x 300 in the middle; a margin of 2 px keeps its edge out of the samples.
        const auto inPanel = [&](int x, int y) {
            // Half of 620 x 300 is 310 and 150, plus the margin of 2. At 800 x 480 this leaves out
            // x from 88 to 712 and y from 88 to 392.
            return std::abs(x - width / 2) <= 312 && std::abs(y - height / 2) <= 152;
        };
        // The corner pixel is the reference, so the check asks for one uniform colour and does not
        // depend on which colour the backdrop has.
        const uint8_t* backdrop = pixels.Pixel(0, 0);
        int differing = 0;
        // Every fourth pixel in both directions is sampled, 320 x 180 positions at 1280 x 720, and
        // all four channels are compared.
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
                if (!inPanel(x, y) && !std::equal(backdrop, backdrop + 4, pixels.Pixel(x, y))) ++differing;
        EXPECT_EQ(differing, 0) << width << "x" << height;
    }
}

TEST_F(HotUpdateScreen, FailureShowsTheDialogOkHidesItAndCancelQuits) {
    // Serves as log text here: the driver is disabled, so no engine connects to this address.
    Const::updateUrl = "127.0.0.1:1/download/ashgrove";
    SceneObject* dialog = FindObject(*root_, "Dialog");
    auto* ok = Find<engine::Button>(*root_, "Dialog/btnOk");
    auto* cancel = Find<engine::Button>(*root_, "Dialog/btnCancel");
    ASSERT_FALSE(dialog->ActiveSelf());
    test::LogCapture log;
    // The second round shows that OK leaves the driver ready to open the dialog again on a later
    // failure.
    for (int failure = 0; failure < 2; ++failure) {
        driver_->OnException("timed out");
        EXPECT_TRUE(dialog->ActiveSelf());
        EXPECT_FALSE(driver_->TryContinueFlag());
        // The predicate must agree with the flag: false while the dialog waits, true once OK is
        // clicked.
        EXPECT_FALSE(driver_->ContinuePredicate()());
        EXPECT_TRUE(ok->Click());
        EXPECT_FALSE(dialog->ActiveSelf());
        EXPECT_TRUE(driver_->TryContinueFlag());
        EXPECT_TRUE(driver_->ContinuePredicate()());
    }
    EXPECT_EQ(log->Count("127.0.0.1:1/download/ashgrove-reason:timed out"), 2U);
    // Checked before Cancel is clicked, so a quit caused by a failure or by OK would show here.
    EXPECT_FALSE(player_.QuitRequested());
    driver_->OnException("again");
    cancel->Click();
    EXPECT_TRUE(player_.QuitRequested());
}

// A fall-back to the known-good set keeps its reason on the text line while its bundles load.
TEST_F(HotUpdateScreen, TheTextLineShowsAFallBackWithItsCause) {
    LoadingItem item;
    item.Index = 0;
    item.Length = 3;
    ReleaseTrial::fallbackNotice = "falling back to the known-good content version 2: version 3 failed its trial: x";
    driver_->OnProgress(item);
    // The notice comes first and the counter moves into brackets: index 0 of 3 gives (1/3).
    EXPECT_EQ(driver_->ProgressText(),
              "falling back to the known-good content version 2: version 3 failed its trial: x (1/3)");
    // Brings the plain counter back, and keeps this static text out of later tests.
    ReleaseTrial::fallbackNotice.clear();
    driver_->OnProgress(item);
    EXPECT_EQ(driver_->ProgressText(), "1/3");
}

TEST_F(HotUpdateScreen, FrontEndQueriesReadTheScreenAndTheButtonsAnswerTheDialog) {
    LoadingItem item;
    item.Index = 1;
    item.Length = 4;
    driver_->OnProgress(item);
    EXPECT_EQ(driver_->ProgressFill(), 0.5F);
    EXPECT_EQ(driver_->ProgressText(), "2/4");
    EXPECT_EQ(driver_->SpeedText(), "") << "the speed label is off until a speed is shown";
    // Empty until OnException is called; afterwards it holds the status text and the step.
    EXPECT_FALSE(driver_->LastFailure());
    driver_->OnException("no route");
    EXPECT_TRUE(driver_->DialogShown());
    ASSERT_TRUE(driver_->LastFailure());
    EXPECT_EQ(driver_->LastFailure()->status.Text(), "no route");
    EXPECT_EQ(driver_->LastFailure()->step, UpdateStep::Unknown) << "no engine reported it";
    // Confirm and Cancel answer the dialog as clicks on btnOk and btnCancel do, without going
    // through the buttons.
    driver_->Confirm();
    EXPECT_FALSE(driver_->DialogShown());
    EXPECT_TRUE(driver_->TryContinueFlag());
    driver_->OnException("again");
    driver_->Cancel();
    EXPECT_TRUE(player_.QuitRequested());
}

TEST(HotUpdateBareScreen, MissingChildrenAreLoggedByNameAndAFailureRepeatsWithoutADialog) {
    engine::Player player;
    test::LogCapture log;
    // Here val has no image component, and txtProgress and Dialog are absent, which gives the
    // three errors below. The speed label is absent too but adds no error.
    const auto bare =
        engine::Template::FromJsonText("bare", R"({"name": "Update", "components": [{"type": "HotUpdate"}],
        "children": [{"name": "pgsDownloader", "children": [{"name": "val"}]}]})");
    SceneObject* root = engine::Instantiate(*bare);
    auto* driver = root->GetComponent<HotUpdate>();
    driver->SetEnabled(false);
    driver->SetUpScreen();
    const auto errors = log->Lines(engine::LogLevel::Error);
    // Fatal, so the indexes below cannot run past the end of the list.
    ASSERT_EQ(errors.size(), 3U);
    EXPECT_NE(errors[0].find("pgsDownloader/val lacks its component"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("has no pgsDownloader/txtProgress"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("has no Dialog"), std::string::npos) << errors[2];
    LoadingItem item;
    item.Length = 1;
    // With neither bar nor counter found, a progress report has to pass without touching them.
    driver->OnProgress(item);
    driver->OnException("down");
    EXPECT_TRUE(driver->TryContinueFlag()) << "nobody can answer, so the step repeats";
    EXPECT_TRUE(driver->ContinuePredicate()());
    EXPECT_FALSE(driver->DialogShown());
    driver->Confirm();
    // Without a dialog there is nothing to cancel, so this must not request a quit.
    driver->Cancel();
    EXPECT_FALSE(player.QuitRequested());
}

TEST_F(HotUpdateScreen, SetUpReplacesOkListenersButKeepsCancelListeners) {
    auto* ok = Find<engine::Button>(*root_, "Dialog/btnOk");
    auto* cancel = Find<engine::Button>(*root_, "Dialog/btnCancel");
    int stray = 0;
    ok->OnClick().AddListener([&stray] { ++stray; });
    driver_->SetUpScreen();
    EXPECT_EQ(ok->OnClick().ListenerCount(), 1U);
    // One listener comes from the fixture's SetUp and one from the call above, because set-up adds
    // to Cancel's list without clearing it.
    EXPECT_EQ(cancel->OnClick().ListenerCount(), 2U);
    ok->Click();
    EXPECT_EQ(stray, 0);
}

// The scripts bundle as the content build makes it: the real module and its metadata images,
// one of which can be damaged.
HUResources::Bundle ScriptsBundle(std::string_view damagedImage = {}) {
    engine::AssetBundleWriter writer("scripts_p");
    writer.Add("scripts_p/logic.so", engine::AssetType::TextAsset, "scripts_p/logic.so", ReadBytes(KEEL_LOGIC_MODULE));
    const auto& names = AOTDefine::AOTMetaAssemblyNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Assets are stored under lower-case names while the log lines keep the original case:
        // MyScripts.so is stored as scripts_p/myscripts.so.
        const std::string lower = engine::AsciiLower(names[i]);
        // LibraryOf takes the position in the name list, so i must index both in step.
        auto bytes =
            names[i] == damagedImage ? Bytes("not an image") : engine::WriteMetadataImage(AOTDefine::LibraryOf(i));
        writer.Add("scripts_p/" + lower, engine::AssetType::TextAsset, "scripts_p/" + lower, std::move(bytes));
    }
    return engine::AssetBundle::LoadFromMemory(writer.Write());
}

// The root is named RootTemplate, so an object called Canvas in a scene got that name from the
// scene handler, not from here. LogicSample is registered by the logic module, which therefore has
// to be loaded before this template is built.
HUResources::Bundle PrefabBundle() {
    engine::AssetBundleWriter writer("prefab_p");
    writer.Add(
        "prefab_p/canvas", engine::AssetType::Template, "prefab_p/canvas.template.json",
        Bytes(
            R"({"name": "RootTemplate", "components": [{"type": "LogicSample", "fields": {"asset": "prefab_p/note.txt"}}]})"));
    writer.Add("prefab_p/note.txt", engine::AssetType::TextAsset, "prefab_p/note.txt", Bytes("from the prefab bundle"));
    return engine::AssetBundle::LoadFromMemory(writer.Write());
}

class HotUpdateScenes : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, and one test below changes it, so it is set again before each test.
        HotUpdate::ScriptName = "logic.so";
        // The bundle registry outlives a test, so it is emptied before and after; a leftover
        // scripts_p would defeat the test for a missing bundle.
        HUResources::RemoveAllAssetBundle(false);
    }
    void TearDown() override { HUResources::RemoveAllAssetBundle(false); }
};

// Keeps the log order, so that a test can compare it with the order of AOTMetaAssemblyNames.
std::vector<std::string> MetadataLines(const test::LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log->Lines())
        if (line.starts_with("LoadMetadataForAOTAssembly:")) lines.push_back(line);
    return lines;
}

TEST_F(HotUpdateScenes, UpdateUnloadLoadsTheModuleThenEveryMetadataImageInOrder) {
    engine::Player player;
    // Registered ahead of the scripts bundle, so the handler has to find scripts_p by name and not
    // by position.
    HUResources::AddAssetBundle(PrefabBundle());
    HUResources::AddAssetBundle(ScriptsBundle());
    test::LogCapture log;
    // The unload handler compares the scene name with its case: "update" loads nothing, while
    // "Update" below does.
    HotUpdate::OnSceneUnloaded({"update", 0});
    EXPECT_EQ(log->Count("load Assembly"), 0U);

    HotUpdate::OnSceneUnloaded({"Update", 0});
    ASSERT_NE(HotUpdate::mainAssembly, nullptr);
    const auto lines = log->Lines();
    const auto loaded = std::find(lines.begin(), lines.end(), "load Assembly");
    ASSERT_NE(loaded, lines.end());
    std::vector<std::string> expected;
    for (const auto& name : AOTDefine::AOTMetaAssemblyNames())
        expected.push_back("LoadMetadataForAOTAssembly:" + name + ". mode:SuperSet ret:OK");
    EXPECT_EQ(MetadataLines(log), expected);
    // A distance of 1 means that the first image's line follows the module's line directly.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), expected.front()) - loaded, 1);
}

TEST_F(HotUpdateScenes, ScriptNameMayBeTheFullAssetName) {
    engine::Player player;
    HUResources::AddAssetBundle(ScriptsBundle());
    // The folder prefix and the capitals must both resolve to the stored scripts_p/logic.so.
    HotUpdate::ScriptName = "Scripts_p/Logic.so";
    test::LogCapture log;
    HotUpdate::OnSceneUnloaded({"Update", 0});
    EXPECT_TRUE(log->Contains("load Assembly"));
    EXPECT_NE(HotUpdate::mainAssembly, nullptr);
}

TEST_F(HotUpdateScenes, MissingScriptsBundleIsLoggedAndNothingIsLoaded) {
    engine::Player player;
    // Another bundle is registered, so the error is about scripts_p in particular and not about an
    // empty registry.
    HUResources::AddAssetBundle(PrefabBundle());
    test::LogCapture log;
    HotUpdate::OnSceneUnloaded({"Update", 0});
    EXPECT_FALSE(log->Contains("load Assembly"));
    EXPECT_TRUE(MetadataLines(log).empty());
    EXPECT_TRUE(log->Contains("scripts_p is not registered; the logic module is not loaded"));
}

TEST_F(HotUpdateScenes, DamagedMetadataImageIsLoggedAndTheLoopGoesOn) {
    engine::Player player;
    HUResources::AddAssetBundle(ScriptsBundle("MyScripts.so"));
    test::LogCapture log;
    // Called directly, without loading the module first. SetUp emptied the registry, so front() is
    // the scripts bundle just added.
    HotUpdate::LoadMetadataForAOTAssemblies(HUResources::Backup().front());
    const auto lines = MetadataLines(log);
    // The damaged image still gets its line. The check is fatal because fixed positions are read
    // next: 3 is the damaged image, and 6 is a later one that shows the loop went on.
    ASSERT_EQ(lines.size(), AOTDefine::AOTMetaAssemblyNames().size());
    EXPECT_EQ(lines[3], "LoadMetadataForAOTAssembly:MyScripts.so. mode:SuperSet ret:BAD_IMAGE_FORMAT");
    EXPECT_EQ(lines[6], "LoadMetadataForAOTAssembly:AD.so. mode:SuperSet ret:OK");
}

TEST_F(HotUpdateScenes, MainSceneInAnyCaseCreatesCanvasFromTheLoadedModule) {
    HUResources::AddAssetBundle(PrefabBundle());
    HUResources::AddAssetBundle(ScriptsBundle());
    {
        // This player ends with the block, while the module's registration of LogicSample stays
        // for the players made in the loop.
        engine::Player player;
        HotUpdate::OnSceneUnloaded({"Update", 0});  // the module registers LogicSample
    }
    for (const char* name : {"main", "Main", "MAIN", "update", "mainmenu"}) {
        // A new player per name, so a Canvas made for one name cannot be counted for the next.
        engine::Player player;
        test::LogCapture log;
        HotUpdate::OnSceneLoaded({name, 1}, engine::LoadSceneMode::Single);
        player.Step(0.016F);
        player.Step(0.016F);
        const auto roots = player.Scenes().GetRootObjects();
        const bool created = std::any_of(roots.begin(), roots.end(), [](auto* r) { return r->Name() == "Canvas"; });
        // Four letters starting with m in either case: true for the three spellings of main, false
        // for "update" (6 letters) and "mainmenu" (8).
        const bool expected = std::string_view(name).size() == 4 && engine::AsciiLowerChar(name[0]) == 'm';
        EXPECT_EQ(created, expected) << name;
        // The text comes from note.txt through the template's asset field, so this also shows that
        // the component ran with its field set.
        EXPECT_EQ(log->Contains("logic-sample: prefab_p/note.txt says \"from the prefab bundle\""), expected) << name;
    }
}

// A root template over the ceilings (deeper or larger than the settings allow) is a clean failure
// of the step that builds it: logged by name, no "Canvas", nothing thrown.
TEST_F(HotUpdateScenes, ARootTemplateOverTheCeilingsFailsCleanly) {
    std::string deep = R"({"name": "leaf"})";
    // Wraps the leaf 100 times, giving 101 nested objects: past the depth ceiling of 64 and past
    // the 100 nodes as well.
    for (int i = 0; i < 100; ++i) deep = R"({"name": "n", "children": [)" + deep + "]}";
    // One root with 200 children is 201 nodes but two levels deep, so the node ceiling alone
    // refuses it.
    std::string wide = R"({"name": "Canvas", "children": [)";
    for (int i = 0; i < 200; ++i) wide += std::string(i == 0 ? "" : ",") + R"({"name": "c"})";
    wide += "]}";
    // The limits are static, so they are saved here and put back after the loop; otherwise later
    // tests would run under the small ones.
    const engine::TemplateLimits before = engine::Template::Limits();
    engine::Template::SetLimits({.maxDepth = 64, .maxNodes = 100});
    for (const std::string& text : {deep, wide}) {
        // Removes the previous round's bundle, so that prefab_p refers to the one built from the
        // current text.
        HUResources::RemoveAllAssetBundle(false);
        engine::AssetBundleWriter writer("prefab_p");
        writer.Add("prefab_p/canvas", engine::AssetType::Template, "prefab_p/canvas.template.json", Bytes(text));
        HUResources::AddAssetBundle(engine::AssetBundle::LoadFromMemory(writer.Write()));
        engine::Player player;
        test::LogCapture log;
        EXPECT_NO_THROW(HotUpdate::OnSceneLoaded({"main", 1}, engine::LoadSceneMode::Single));
        player.Step(0.016F);
        const auto roots = player.Scenes().GetRootObjects();
        EXPECT_FALSE(std::any_of(roots.begin(), roots.end(), [](auto* r) { return r->Name() == "Canvas"; }));
        EXPECT_TRUE(log->Contains("prefab_p/Canvas cannot be loaded; no Canvas is created")) << log->Lines().size();
    }
    engine::Template::SetLimits(before);
}

}  // namespace
}  // namespace keel

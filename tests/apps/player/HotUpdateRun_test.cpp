// The driver running the real update engine in a Player against the test's content server that
// answers every request with a failure: the dialog holds the engine, "btnOk" lets it repeat the
// step, and the speed label follows the transfer statistics.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/assets/Caching.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/Application.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextLabel.h"
#include "shell/startup/Const.h"
#include "shell/startup/HotUpdate.h"
#include "support/ContentServer.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel {
namespace {

namespace fs = std::filesystem;
using engine::SceneObject;

// Reads the screen from the source tree as the player ships it, so the paths looked up below must
// match the names in that JSON.
std::shared_ptr<engine::Template> UpdateScreen() {
    return engine::Template::FromJsonText(
        "update", test::ReadText(fs::path(KEEL_TEST_SOURCE_DIR) / "apps/keel-player/update.template.json"));
}

// The path must exist under root, because the result of Find is dereferenced without a check.
SceneObject& Object(SceneObject& root, std::string_view path) { return root.GetNode().Find(path)->GetSceneObject(); }

class HotUpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders, preferences, bundle root and update URL have to be set before LoadScene and
        // the first Step, because a frame with the driver enabled starts the engine, which works
        // from them.
        fs::create_directories(dir_.Path() / "packaged");
        engine::Application::SetStreamingAssetsPath((dir_.Path() / "packaged").string());
        engine::PreferenceStore::OpenDefault(dir_.Path() / "prefs.sqlite");
        engine::Caching::SetRoot(dir_.Path() / "bundles");
        Const::updateUrl = fmt::format("127.0.0.1:{}/download/ashgrove", server_.Port());
        const auto screen = UpdateScreen();
        // Added first, so this is the scene that LoadScene(0) below picks; the empty main scene
        // takes index 1.
        player_.Scenes().AddScene("Update", [screen] { engine::Instantiate(*screen); });
        player_.Scenes().AddScene("main", [] {});
        player_.Scenes().LoadScene(0);
        player_.Step(0.016F);
        root_ = player_.Scenes().GetRootObjects().front();
        driver_ = root_->GetComponent<HotUpdate>();
    }
    void TearDown() override {
        // The speed is static and would carry over into the next test's label. The members are
        // still alive in TearDown, so the preference store closes before dir_ goes.
        AssetBundleUpdate::downloadSpeed = 0;
        engine::PreferenceStore::CloseDefault();
    }

    // Steps frames until the condition holds (transfers run on their own thread), at most 10 s.
    template <class Condition>
    bool StepUntil(Condition condition) {
        // The limit is real time, while each Step gets a fixed 0.016 s. The condition is tested
        // before stepping, so one that already holds costs no frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player_.Step(0.016F);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // From before the first frame: a request that fails at once is reported in that frame.
    test::LogCapture log;
    // Members are built in this order and destroyed in reverse: server_ needs dir_.Path(), and
    // player_ goes before the server and the folder.
    test::TempDir dir_;
    test::ContentServer server_{dir_.Path(), test::ContentFaults{.failFirst = 1000}};
    engine::Player player_;
    SceneObject* root_ = nullptr;
    HotUpdate* driver_ = nullptr;
};

TEST_F(HotUpdateRun, DialogHoldsTheFailedStepUntilOkThenTheSameRequestRepeats) {
    SceneObject& dialog = Object(*root_, "Dialog");
    ASSERT_TRUE(StepUntil([&] { return dialog.ActiveSelf(); }));
    ASSERT_NE(driver_->Engine(), nullptr);
    ASSERT_TRUE(driver_->Engine()->TryContinue);
    EXPECT_FALSE(driver_->Engine()->TryContinue());
    const int asked = server_.Hits("Android/UpdateManifest.txt");
    EXPECT_EQ(asked, 1);
    for (int frame = 0; frame < 30; ++frame) player_.Step(0.016F);
    // The count in asked is 1 and covers the manifest alone, so an equal total also shows that no
    // other path was requested.
    EXPECT_EQ(server_.TotalHits(), asked) << "nothing is asked while the dialog waits";

    EXPECT_TRUE(Object(dialog, "btnOk").GetComponent<engine::Button>()->Click());
    // The click itself hides the dialog; no frame is stepped between the click and this check.
    EXPECT_FALSE(dialog.ActiveSelf());
    EXPECT_TRUE(driver_->Engine()->TryContinue());
    ASSERT_TRUE(StepUntil([&] { return dialog.ActiveSelf(); }));
    EXPECT_EQ(server_.Hits("Android/UpdateManifest.txt"), 2);
    EXPECT_FALSE(driver_->Engine()->TryContinue()) << "the second failure holds the step again";
    // Each failed attempt logs one line that starts with the URL set in SetUp, so two failures
    // give two lines.
    const std::string reason = Const::updateUrl + "-reason:";
    size_t reasons = 0;
    for (const auto& line : log->Lines(engine::LogLevel::Info)) reasons += line.starts_with(reason) ? 1 : 0;
    EXPECT_EQ(reasons, 2U);

    Object(dialog, "btnCancel").GetComponent<engine::Button>()->Click();
    EXPECT_TRUE(player_.QuitRequested());
}

TEST_F(HotUpdateRun, SpeedLabelStaysAsTheSceneLeftItUntilASpeedIsMeasuredThenKeepsIt) {
    SceneObject& speed = Object(*root_, "pgsDownloader/txtSpeed");
    auto* label = speed.GetComponent<engine::TextLabel>();
    for (int frame = 0; frame < 3; ++frame) player_.Step(0.016F);
    EXPECT_FALSE(speed.ActiveSelf());
    EXPECT_EQ(label->Text(), "");

    // A curDataSize of 0 selects the unpacking form of the text, and 2048 / 1024 gives the 2K in
    // it.
    AssetBundleUpdate::curDataSize = 0;
    AssetBundleUpdate::downloadSpeed = 2048;
    player_.Step(0.016F);
    EXPECT_TRUE(speed.ActiveSelf());
    EXPECT_EQ(label->Text(), "解压中... (不消耗流量)速率:2K/s");

    // A speed of 0 does not rewrite the label, so the last measured text stays.
    AssetBundleUpdate::downloadSpeed = 0;
    player_.Step(0.016F);
    EXPECT_EQ(label->Text(), "解压中... (不消耗流量)速率:2K/s");
}

}  // namespace
}  // namespace keel

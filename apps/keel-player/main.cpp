// keel-player: opens the preference store and the bundle cache under the data folder, runs the
// "Update" scene until the logic module has taken over, and exits with the logic module's quit.
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "DataFolders.h"
#include "PlayerOptions.h"
#include "PlayerScenes.h"
#include "ScreenFrontEnd.h"
#include "TakeOverWatch.h"
#include "TerminalFrontEnd.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Caching.h"
#include "engine/assets/Template.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/EventSystem.h"
#include "shell/startup/Const.h"
#include "shell/startup/HotUpdate.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;

// Folders, preferences and cache; throws on a folder or store that cannot be opened.
void PrepareServices(const Settings& settings) {
    const auto [data, cache] = player::ResolveDataFolders(settings);
    fs::create_directories(data);
    engine::Application::SetPersistentDataPath(data.string());
    engine::Application::SetDataPath(data.string());
    engine::Application::SetStreamingAssetsPath(settings.packagedContentFolder.string());
    engine::PreferenceStore::OpenDefault(data / engine::PreferenceStore::kFileName);
    fs::create_directories(cache);
    engine::Caching::SetRoot(cache);
}

int Run(const player::PlayerOptions& options) {
    Settings::Install(options.settings);
    const auto settings = Settings::Current();
    Const::Apply(*settings);
    HotUpdate::ApplySettings(*settings);
    engine::Template::SetLimits({settings->templateMaxDepth, settings->templateMaxNodes});
    engine::AssetBundle::SetUncompressedLimit(static_cast<uint64_t>(settings->bundleMaxUncompressedBytes));
    PrepareServices(*settings);

    engine::Player app;
    app.SetFrameRateCap(settings->frameCap);
    player::AddPlayerScenes(app.Scenes());

    engine::SceneObject* frontEndObject = engine::SceneObject::Create("[FrontEnd]");
    frontEndObject->DontDestroyOnLoad();
    auto* frontEnd = frontEndObject->AddComponent<player::TerminalFrontEnd>();
    frontEnd->Configure({isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1, options.quiet, options.autoRetry,
                         options.screen.window});

    engine::SceneObject* screenObject = engine::SceneObject::Create("[Screen]");
    screenObject->DontDestroyOnLoad();
    screenObject->AddComponent<player::ScreenFrontEnd>()->Configure(options.screen);
    screenObject->AddComponent<engine::EventSystem>();

    engine::SceneObject* watchObject = engine::SceneObject::Create("[TakeOverWatch]");
    watchObject->DontDestroyOnLoad();
    const auto* watch = watchObject->AddComponent<player::TakeOverWatch>();

    app.Scenes().LoadScene(0);
    const int64_t frames = app.Run();
    engine::Log::Info(fmt::format("keel-player: {} frames", frames));
    frontEnd->FlushLog();
    if (frontEnd->ExitCode() != 0) return frontEnd->ExitCode();
    if (watch->Failed()) {
        std::cerr << "keel-player: the logic module did not take over: " << watch->Failure() << "\n";
        return 3;
    }
    if (HotUpdate::mainAssembly == nullptr || !frontEnd->CanvasCreated()) {
        std::cerr << "keel-player: the logic module did not take over\n";
        return 3;
    }
    return 0;
}

}  // namespace

// Everything that can throw, option parsing included, runs inside the guard: an error that
// escapes is reported as bad settings (exit 2), never as an abort.
int main(int argc, char** argv) {
    try {
        keel::player::PlayerOptions options;
        if (const auto code = keel::player::ParseOptions(argc, argv, options)) return *code;
        return Run(options);
    } catch (const std::exception& e) {
        std::cerr << "keel-player: " << e.what() << "\n";
        return 2;
    }
}

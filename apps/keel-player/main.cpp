// keel-player: opens the preference store and the bundle cache under the data folder, runs the
// "Update" scene until the logic module has taken over, and exits with the logic module's quit.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "DataFolders.h"
#include "ExitCodes.h"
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
#include "engine/hotload/Module.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/EventSystem.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "shell/startup/Const.h"
#include "shell/startup/HotUpdate.h"
#include "shell/startup/ReleaseTrial.h"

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
    // A release still on trial from the last run failed it (the process died or quit failing).
    ReleaseTrial::SetRecordFile(data / ReleaseTrial::kFileName);
    ReleaseTrial::ResolveAtStart();
}

// An exception that leaves a module's static initialisers (its component registration) cannot be
// caught around the load: the C++ runtime ends the process through std::terminate. While a
// module loads, the handler names it and the exception and exits with the player's code for a
// module that did not take over; at any other time the default handler runs (abort).
std::terminate_handler defaultTerminate = nullptr;

[[noreturn]] void OnTerminate() {
    const std::string_view module = engine::ModuleBeingLoaded();
    if (module.empty()) {
        (defaultTerminate != nullptr ? defaultTerminate : std::abort)();
        std::abort();
    }
    std::string what = "an exception that is not a std::exception";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    const std::string cause = fmt::format("{} threw while registering its components: {}", module, what);
    ReleaseTrial::Fail(cause);
    std::cerr << "keel-player: the logic module did not take over: " << cause << "\n";
    std::_Exit(Code(player::Exit::NoTakeOver));
}

int Run(const player::PlayerOptions& options, player::Stage& stage) {
    Settings::Install(options.settings);
    const auto settings = Settings::Current();
    Const::Apply(*settings);
    HotUpdate::ApplySettings(*settings);
    engine::Template::SetLimits({settings->templateMaxDepth, settings->templateMaxNodes});
    engine::AssetBundle::SetUncompressedLimit(static_cast<uint64_t>(settings->bundleMaxUncompressedBytes));
    stage = player::Stage::Services;
    PrepareServices(*settings);

    engine::Player app;
    app.SetFrameRateCap(settings->frameCap);
    player::AddPlayerScenes(app.Scenes());

    engine::SceneObject* frontEndObject = engine::SceneObject::Create("[FrontEnd]");
    frontEndObject->DontDestroyOnLoad();
    auto* frontEnd = frontEndObject->AddComponent<player::TerminalFrontEnd>();
    // Nobody answers the dialog: a transient failure of the remote manifest is repeated soon.
    if (options.autoRetry) AssetBundleUpdate::unattendedRepeats = AssetBundleUpdate::kUnattendedRepeats;
    frontEnd->Configure({isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1, options.quiet, options.autoRetry,
                         settings->autoRetryLimit, options.screen.window});

    engine::SceneObject* screenObject = engine::SceneObject::Create("[Screen]");
    screenObject->DontDestroyOnLoad();
    screenObject->AddComponent<player::ScreenFrontEnd>()->Configure(options.screen);
    screenObject->AddComponent<engine::EventSystem>();

    engine::SceneObject* watchObject = engine::SceneObject::Create("[TakeOverWatch]");
    watchObject->DontDestroyOnLoad();
    const auto* watch = watchObject->AddComponent<player::TakeOverWatch>();
    // Lines held for the terminal reach it before the module's code runs and can end the process.
    HotUpdate::beforeModuleLoad = [frontEnd] {
        frontEnd->FlushLog();
        std::fflush(stdout);
        std::fflush(stderr);
    };

    stage = player::Stage::Frames;
    app.Scenes().LoadScene(0);
    const int64_t frames = app.Run();
    engine::Log::Info(fmt::format("keel-player: {} frames", frames));
    frontEnd->FlushLog();
    HotUpdate::beforeModuleLoad = nullptr;
    if (!ReleaseTrial::stopReason.empty()) {
        std::cerr << "keel-player: the logic module did not take over: " << ReleaseTrial::stopReason << "\n";
        return Code(player::Exit::NoTakeOver);
    }
    if (frontEnd->ExitCode() != player::Exit::TookOver) return Code(frontEnd->ExitCode());
    if (watch->Failed()) {
        ReleaseTrial::Fail(watch->Failure());
        std::cerr << "keel-player: the logic module did not take over: " << watch->Failure() << "\n";
        return Code(player::Exit::NoTakeOver);
    }
    if (HotUpdate::mainAssembly == nullptr || !frontEnd->CanvasCreated()) {
        ReleaseTrial::Fail("the logic module did not take over");
        std::cerr << "keel-player: the logic module did not take over\n";
        return Code(player::Exit::NoTakeOver);
    }
    // The module quit on its own before its trial time was up: it did not fail.
    ReleaseTrial::Pass();
    return Code(player::Exit::TookOver);
}

}  // namespace

// Everything that can throw, option parsing included, runs inside the guard, so an error that
// escapes is reported and mapped to its exit code (ExitFor), never an abort: a bad option or
// setting is a usage error (2), a folder or store that cannot be opened or an error that escapes
// the frame loop is the player's own failure (4).
int main(int argc, char** argv) {
    auto stage = keel::player::Stage::Options;
    defaultTerminate = std::set_terminate(OnTerminate);
    try {
        keel::player::PlayerOptions options;
        if (const auto code = keel::player::ParseOptions(argc, argv, options)) return *code;
        return Run(options, stage);
    } catch (const std::exception& e) {
        const auto exit = keel::player::ExitFor(stage, e);
        std::cerr << (exit == keel::player::Exit::Failed ? "keel-player: failed: " : "keel-player: ") << e.what()
                  << "\n";
        return Code(exit);
    }
}

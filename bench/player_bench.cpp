// Player start to "Canvas" from the bundle cache: a fresh Player runs the shipped "Update" scene
// (remote manifest from keel-serve on loopback, signature check, cached bundles, module and
// metadata images, scene switch) until the root object exists. Baseline: the least the same
// start must do, opening the cached bundle files directly and instantiating "Canvas".
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Caching.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/core/Settings.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/Const.h"
#include "shell/startup/HotUpdate.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

using keel::test::ReadText;
using keel::test::WriteText;

void Exec(const std::string& command) {
    if (std::system((command + " >/dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string Quote(const fs::path& p) {
    std::string quoted = p.string();
    quoted.insert(quoted.begin(), '\'');
    quoted.push_back('\'');
    return quoted;
}

// The content (signed, with the sample module), keel-serve serving it, and a data folder whose
// cache and preference already hold it, for the whole run.
class Setup {
public:
    Setup() {
        root_ = fs::temp_directory_path() / ("keel-player-bench-" + std::to_string(getpid()));
        const fs::path build = BuildDir();
        const fs::path src = root_ / "src";
        WriteText(src / "prefab_p/canvas.template.json",
                  R"({"name": "Canvas", "components": [{"type": "LogicSample", "fields": {"demo": false}}]})");
        WriteText(src / "components.json", R"(["LogicSample"])");  // the module's types the template uses
        WriteText(src / "ui_p/hello.txt", "hello\n");
        fs::create_directories(src / "scripts_p");
        fs::copy_file(build / "apps/logic-sample/logic.so", src / "scripts_p/logic.so");
        Exec((build / "apps/logic-sample/logic-sample-images").string() + " " + Quote(src / "scripts_p"));
        const std::string content = (build / "apps/keel-content/keel-content").string();
        Exec(content + " keygen --out " + Quote(root_ / "content"));
        Exec(content + " build " + Quote(src) + " --version 2 --out " + Quote(root_ / "v2") + " --key " +
             Quote(root_ / "content.key"));
        StartServer(build / "apps/keel-serve/keel-serve");

        Settings settings;
        settings.contentPublicKey = ReadText(root_ / "content.pub");
        settings.ScriptName = "logic.so";
        Settings::Install(settings);
        HotUpdate::ApplySettings(settings);
        Const::updateUrl = "127.0.0.1:" + port_ + "/download/ashgrove";
        engine::Application::SetStreamingAssetsPath((root_ / "v2/Android").string());
        engine::Application::SetPersistentDataPath((root_ / "data").string());
        fs::create_directories(root_ / "data");
        engine::PreferenceStore::OpenDefault(root_ / "data/prefs.sqlite");
        engine::Caching::SetRoot(root_ / "data/bundles");
        const fs::path source = ReadCacheValue(build / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=");
        updateScreen_ =
            engine::Template::FromJsonText("update", ReadText(source / "apps/keel-player/update.template.json"));
    }
    ~Setup() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        engine::PreferenceStore::CloseDefault();
        fs::remove_all(root_);
    }
    const std::shared_ptr<engine::Template>& UpdateScreen() const { return updateScreen_; }
    fs::path CacheFolder() const { return root_ / "data/bundles"; }

private:
    static std::string ReadCacheValue(const fs::path& cache, const std::string& key) {
        std::istringstream lines(ReadText(cache));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(key)) return line.substr(key.size());
        throw std::runtime_error("no " + key + " in " + cache.string());
    }

    void StartServer(const fs::path& serve) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> args{serve.string(), "--root", (root_ / "v2").string(), "--port", "0", "--quiet"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start keel-serve");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::array<char, 16> digits{};
        size_t length = 0;
        while (length < digits.size() && read(fds[0], &digits[length], 1) == 1 && digits[length] != '\n') ++length;
        close(fds[0]);
        port_.assign(digits.data(), length);
    }

    fs::path root_;
    pid_t pid_ = 0;
    std::string port_;
    std::shared_ptr<engine::Template> updateScreen_;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

bool HasCanvas(engine::Player& player) {
    for (auto* root : player.Scenes().GetRootObjects())
        if (root->Name() == HotUpdate::RootPrefabName) return true;
    return false;
}

// One start of the player, frames unthrottled; returns the frames it took.
int64_t StartToCanvas(const Setup& setup) {
    engine::Player player;
    const auto screen = setup.UpdateScreen();
    player.Scenes().AddScene("Update", [screen] { engine::Instantiate(*screen); });
    player.Scenes().AddScene("main", [] {});
    player.Scenes().LoadScene(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int64_t frames = 0;
    while (!HasCanvas(player)) {
        // A time limit, not a frame count: unthrottled frames are short, and a loaded machine
        // may take a while to answer on loopback.
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no Canvas");
        ++frames;
        player.Step(0.016F);
    }
    return frames;
}

void BM_PlayerStartToCanvasFromCache(benchmark::State& state) {
    Setup& setup = Shared();
    engine::Log::SetConsoleEnabled(false);
    StartToCanvas(setup);  // the first start loads the packaged set into the cache ("Load From Local")
    for (auto _ : state) benchmark::DoNotOptimize(StartToCanvas(setup));
    engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_PlayerStartToCanvasFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayerStartToCanvasFromCache_Baseline(benchmark::State& state) {
    Setup& setup = Shared();
    engine::Log::SetConsoleEnabled(false);
    StartToCanvas(setup);
    for (auto _ : state) {
        engine::Player player;
        HUResources::RemoveAllAssetBundle(false);
        for (const auto& folder : fs::directory_iterator(setup.CacheFolder()))
            for (const auto& entry : fs::directory_iterator(folder.path()))
                HUResources::AddAssetBundle(engine::AssetBundle::LoadFromFile(entry.path()));
        const auto canvas = HUResources::Load<engine::Template>("prefab_p/Canvas");
        engine::Instantiate(*canvas)->SetName("Canvas");
        player.Step(0.016F);
        benchmark::DoNotOptimize(HasCanvas(player));
    }
    engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_PlayerStartToCanvasFromCache_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

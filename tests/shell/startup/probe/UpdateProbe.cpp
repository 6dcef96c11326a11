// keel-update-probe ADDRESS PUBLIC_KEY_FILE WORK_DIR: one remote update of the set a content
// server offers at ADDRESS (host:port/path), into a fresh bundle cache and preference store under
// WORK_DIR, through the update engine as the player drives it, and nothing else. The memory test
// and the update benchmark read the peak resident memory it prints at the end ("peak resident
// KiB: N", the kernel's VmHWM of this program's own memory: a count of the parent that started it
// is not carried over, as it is in the rusage figures of a child). Exit 0: every bundle
// registered; 1: the update reported a failure (printed); 2: bad command line.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/assets/Caching.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/startup/AssetBundleUpdate.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty packaged set and a cache manifest older than the server's that lists nothing: every
// bundle of the server's set is fetched.
void PrepareRemoteOnly(const fs::path& work) {
    fs::create_directories(work / "packaged");
    std::ofstream(work / "packaged" / "UpdateManifest.txt") << R"({"Version":0,"Items":{}})";
    engine::Application::SetStreamingAssetsPath((work / "packaged").string());
    engine::Caching::SetRoot(work / "cache");
    engine::PreferenceStore::OpenDefault(work / "prefs.sqlite");
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, R"({"Version":1,"Items":{}})");
}

// The high-water mark of this process's resident memory, or -1 when the system does not say.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: keel-update-probe ADDRESS PUBLIC_KEY_FILE WORK_DIR\n";
        return 2;
    }
    const fs::path work = argv[3];
    const std::string publicKey = ReadWhole(argv[2]);
    if (publicKey.empty()) {
        std::cerr << "keel-update-probe: no public key in " << argv[2] << "\n";
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    PrepareRemoteOnly(work);
    int code = 0;
    {
        engine::Player player;
        AssetBundleUpdate update(argv[1], (work / "packaged").string());
        update.SetContentPublicKey(publicKey);
        std::string failure;
        const auto id =
            engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string& text) { failure = text; }));
        while (engine::Routines::IsRunning(id) && failure.empty()) player.Step(1.0F / 60);
        if (!failure.empty()) {
            std::cerr << "keel-update-probe: " << failure << "\n";
            code = 1;
        }
    }
    engine::PreferenceStore::CloseDefault();
    if (code == 0) std::cout << "peak resident KiB: " << PeakResidentKiB() << "\n";
    return code;
}

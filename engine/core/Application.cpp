/*
 * Keeps the application's folder paths in one process-wide record and passes quit and focus
 * questions to the current Player. The first access of any kind fills in defaults from the working
 * directory and the environment; the setters then replace single paths. Reads and writes copy
 * under a mutex, so threads may mix them.
 */
#include "engine/core/Application.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "engine/core/Player.h"

namespace keel::engine {
namespace {

struct Paths {
    std::mutex mutex;
    std::string data;
    std::string persistent;
    std::string streaming;
};

Paths& Folders() {
    static Paths paths;
    static std::once_flag once;
    // Defaults are filled before the first write as well as the first read, so they cannot
    // overwrite a path that was set early.
    std::call_once(once, [] {
        Paths& p = paths;
        std::error_code ec;
        p.data = std::filesystem::current_path(ec).string();
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // An empty XDG_DATA_HOME counts as unset. With HOME at /home/user the result is
        // /home/user/.local/share/keel.
        p.persistent = xdg != nullptr && *xdg != 0 ? std::string(xdg) + "/keel"
                       : home != nullptr           ? std::string(home) + "/.local/share/keel"
                                                   : p.data + "/persistent";
        // Worked out once: a later SetDataPath does not move this folder.
        p.streaming = p.data + "/StreamingAssets";
    });
    return paths;
}

// The member pointer picks the path; the copy is made while the lock is held.
std::string Read(std::string Paths::*field) {
    Paths& p = Folders();
    std::lock_guard lock(p.mutex);
    return p.*field;
}

void Write(std::string Paths::*field, std::string value) {
    Paths& p = Folders();
    std::lock_guard lock(p.mutex);
    p.*field = std::move(value);
}

}  // namespace

RuntimePlatform Application::Platform() { return RuntimePlatform::PC; }

std::string Application::DataPath() { return Read(&Paths::data); }
void Application::SetDataPath(std::string path) { Write(&Paths::data, std::move(path)); }
std::string Application::PersistentDataPath() { return Read(&Paths::persistent); }
void Application::SetPersistentDataPath(std::string path) { Write(&Paths::persistent, std::move(path)); }
std::string Application::StreamingAssetsPath() { return Read(&Paths::streaming); }
void Application::SetStreamingAssetsPath(std::string path) { Write(&Paths::streaming, std::move(path)); }

void Application::Quit() {
    if (Player* p = Player::CurrentOrNull()) p->Quit();
}

bool Application::IsFocused() {
    Player* p = Player::CurrentOrNull();
    // Without a Player the application counts as focused.
    return p == nullptr || p->HasFocus();
}

}  // namespace keel::engine

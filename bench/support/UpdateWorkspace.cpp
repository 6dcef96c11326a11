/*
 * Points the engine's process-wide paths, bundle cache and preference store at one new temporary
 * folder, then closes the store and deletes the folder. A second workspace alive at the same time
 * would redirect the first.
 */
#include "support/UpdateWorkspace.h"

#include <stdlib.h>

#include <stdexcept>

#include "engine/assets/Caching.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/prefs/PreferenceStore.h"
#include "support/Files.h"

namespace keel::bench {

UpdateWorkspace::UpdateWorkspace(const std::string& prefix) {
    engine::Log::SetConsoleEnabled(false);
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    root_ = pattern;
    test::WriteText(root_ / "packaged" / "UpdateManifest.txt", R"({"Version":0,"Items":{}})");
    engine::Application::SetStreamingAssetsPath((root_ / "packaged").string());
    engine::Caching::SetRoot(root_ / "cache");
    engine::PreferenceStore::OpenDefault(root_ / "prefs.sqlite");
}

UpdateWorkspace::~UpdateWorkspace() {
    // The store's database lies inside the folder, so it is closed before the folder goes.
    engine::PreferenceStore::CloseDefault();
    std::error_code ignored;
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace keel::bench

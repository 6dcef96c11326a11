/*
 * Picks the data and cache folders from the settings first and the user's environment second. With
 * both folders named in the settings the environment is not read at all.
 */
#include "DataFolders.h"

#include <cstdlib>
#include <string>

namespace keel::player {
namespace {

namespace fs = std::filesystem;

// $variable when it is an absolute path, else $HOME/fallback.
fs::path BaseFolder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && fs::path(value).is_absolute()) return value;
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, since joining it would give a path relative to the working
    // directory.
    if (home == nullptr || *home == '\0')
        throw SettingsError(std::string("neither ") + variable + " nor HOME is set: give the folders with --data");
    return fs::path(home) / fallback;
}

}  // namespace

DataFolders ResolveDataFolders(const Settings& settings) {
    DataFolders folders;
    folders.data =
        settings.dataFolder.empty() ? BaseFolder("XDG_DATA_HOME", ".local/share") / "keel" : settings.dataFolder;
    // With a data folder of /srv/k and no cache folder, the cache becomes /srv/k/bundles.
    if (!settings.cacheFolder.empty())
        folders.cache = settings.cacheFolder;
    else if (!settings.dataFolder.empty())
        folders.cache = settings.dataFolder / "bundles";
    else
        folders.cache = BaseFolder("XDG_CACHE_HOME", ".cache") / "keel" / "bundles";
    return folders;
}

}  // namespace keel::player

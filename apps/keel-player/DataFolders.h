#pragma once
// Where keel-player keeps its preferences and bundle cache. Folders named in the settings win;
// otherwise the desktop convention (XDG base directories) applies:
//   data:  $XDG_DATA_HOME/keel,         or ~/.local/share/keel
//   cache: $XDG_CACHE_HOME/keel/bundles, or ~/.cache/keel/bundles
// A data folder given without a cache folder keeps the cache in <data>/bundles. A relative
// XDG_* value is ignored, as the convention says.
#include <filesystem>

#include "shell/core/Settings.h"

namespace keel::player {

struct DataFolders {
    std::filesystem::path data;
    std::filesystem::path cache;
};

// Throws SettingsError when a folder is needed and neither the XDG variable nor HOME is set.
DataFolders ResolveDataFolders(const Settings& settings);

}  // namespace keel::player

#pragma once
// keel-player's command line: the settings file, one override per setting and the front-end's
// own options.
#include <optional>
#include <string>

#include "ScreenFrontEnd.h"
#include "shell/core/Settings.h"

namespace keel::player {

struct PlayerOptions {
    Settings settings;
    // Seconds after which a shown retry dialog is confirmed without a terminal; none: give up.
    std::optional<double> autoRetry;
    bool quiet = false;  // no live progress line
    ScreenOptions screen;
};

// Parses argv. Returns the exit code to end with when the program should stop now (--help, a
// bad option or settings file), otherwise none and fills options.
std::optional<int> ParseOptions(int argc, char** argv, PlayerOptions& options);

}  // namespace keel::player

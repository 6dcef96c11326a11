#pragma once
// keel-player's exit codes, named once: main returns them, --help lists them with the meanings
// below, and docs/programs.md states the same list.
#include <exception>
#include <string>

#include "shell/core/Settings.h"

namespace keel::player {

enum class Exit : int {
    TookOver = 0,      // the logic module took over and quit
    UpdateFailed = 1,  // an update failure was cancelled, or given up on after the auto-retry limit
    Usage = 2,         // bad options or settings
    NoTakeOver = 3,    // the logic module did not take over
    Failed = 4,        // the player itself failed while setting up or running its frames
};

constexpr int Code(Exit exit) { return static_cast<int>(exit); }

struct ExitMeaning {
    Exit exit;
    const char* meaning;
};

// What --help prints, in order.
inline constexpr ExitMeaning kExitMeanings[] = {
    {Exit::TookOver, "the logic module took over and quit"},
    {Exit::UpdateFailed,
     "an update failure was cancelled, or given up on after --auto-retry-limit retries of one step (the "
     "message names the step and its cause)"},
    {Exit::Usage, "bad options or settings (the message names them)"},
    {Exit::NoTakeOver,
     "the logic module did not take over: no scripts bundle, no module under ScriptName, a module whose "
     "metadata images are missing or do not match this player, a module that does not load, a module whose "
     "registration or root component's Start threw, no \"Canvas\" template, or a release that failed its trial "
     "with no known-good version to fall back to (the message names the module and the cause)"},
    {Exit::Failed,
     "the player failed: a data folder, cache or preference store that cannot be opened, or an error that "
     "escaped the frame loop (the message names it)"},
};

// How far the player had come when an error escaped to main.
enum class Stage { Options, Services, Frames };

// The exit for an error that escaped at a stage: a settings error, or any error while the
// command line and settings are read, is a usage error; anything else is the player's failure.
inline Exit ExitFor(Stage stage, const std::exception& error) {
    if (stage == Stage::Options || dynamic_cast<const SettingsError*>(&error) != nullptr) return Exit::Usage;
    return Exit::Failed;
}

// "Exit codes:" and one line per code, for the end of --help.
inline std::string ExitCodesText() {
    std::string text = "Exit codes:";
    for (const auto& [exit, meaning] : kExitMeanings) text += "\n  " + std::to_string(Code(exit)) + "  " + meaning;
    return text;
}

}  // namespace keel::player

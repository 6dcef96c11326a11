/*
 * Turns argv into the player's options in two passes. The parser first writes the front-end's
 * options straight into their fields and collects the setting overrides as text. Once parsing has
 * succeeded, the settings are built in layers where the later write wins: settings file, then
 * overrides, then the key file. The result is validated last, so a value is judged only after
 * everything that may replace it has been applied.
 */
#include "PlayerOptions.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "ExitCodes.h"
#include "RequiredSettings.h"
#include "apps/common/CommandLine.h"

namespace keel::player {
namespace {

// Command-line option -> dotted setting name. The value is kept as text and checked by the
// settings; type is what --help names it (a number for the numeric settings).
struct Override {
    const char* option;
    const char* setting;
    const char* help;
    const char* type = "TEXT";
};

// ParseOptions walks this table twice and pairs each row with its text by index, so a new row
// needs no other change there.
constexpr Override kOverrides[] = {
    {"--update-url", "Const.updateUrl", "content server address (host:port/path, no scheme); required"},
    {"--ip-url", "Const.ipUrl", "game server address (host:port)"},
    {"--packaged", "folders.packagedContent",
     "packaged-content folder (UpdateManifest.txt, AssetBundles/): the content the player starts from; required"},
    {"--data", "folders.data",
     "data folder: preferences, bundle cache (default: $XDG_DATA_HOME/keel, ~/.local/share/keel)"},
    {"--cache", "folders.cache",
     "bundle cache folder (default: <data>/bundles with --data, else $XDG_CACHE_HOME/keel/bundles, "
     "~/.cache/keel/bundles)"},
    {"--public-key", "contentPublicKey", "content public key (PEM or base64 text)"},
    {"--script-name", "ScriptName", "logic module's text asset in scripts_p, such as logic.so; required"},
    {"--frame-cap", "frameCap", "frames per second at most (0: no cap)", "UINT"},
    {"--auto-retry-limit", "update.autoRetryLimit",
     "with --auto-retry, give up (exit 1) after this many automatic retries of one failing step (10)", "UINT"},
};

// Returns the file's bytes unchanged, line ends included. It throws SettingsError so that
// ParseOptions reports an unreadable file as a usage error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SettingsError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

static_assert(Code(Exit::Usage) == apps::kExitUsage, "the parser's usage errors are the player's");

void SetUpHelp(CLI::App& app) { app.footer(ExitCodesText()); }

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, PlayerOptions& options) {
    CLI::App app{"keel-player: brings the content up to date, then hands over to the logic module"};
    std::string config;
    std::string publicKeyFile;
    app.add_option("--config", config, "settings file (keel.json)")->check(CLI::ExistingFile);
    std::vector<std::pair<const Override*, std::string>> values;
    // Each option keeps a reference to the string in its entry. Without the reserve, a growing
    // vector would move the strings and leave the parser writing through dangling references.
    values.reserve(std::size(kOverrides));
    for (const Override& o : kOverrides) {
        values.emplace_back(&o, std::string());
        app.add_option(o.option, values.back().second, o.help)->type_name(o.type);
    }
    app.add_option("--public-key-file", publicKeyFile, "read the content public key from this file")
        ->check(CLI::ExistingFile);
    app.add_option("--auto-retry", options.autoRetry,
                   "without a terminal, confirm the retry dialog on its own: the first time after about this many "
                   "seconds, each further retry of the same step after twice as long, at most 30 s, with jitter")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--quiet", options.quiet, "no live progress line");
    std::string windowSize;
    app.add_flag("--window", options.screen.window, "show the UI in a window (mouse, touch and keys as input)");
    app.add_option("--window-size", windowSize, "the window's or screenshots' size in pixels, WIDTHxHEIGHT (1280x720)");
    app.add_option("--dpi-scale", options.screen.scale, "multiplies the window's size (a DPI scale)")
        ->check(CLI::Range(0.25, 8.0));
    app.add_option("--screenshot", options.screen.screenshots,
                   "draw the UI off-screen and write every N-th frame into this folder as PNG");
    app.add_option("--every", options.screen.every, "frames between screenshots (30)")->check(CLI::PositiveNumber);
    SetUpHelp(app);
    if (const auto code = apps::ParseCommandLine(app, argc, argv)) return code;
    if (!windowSize.empty()) {
        int w = 0, h = 0;
        char x = 0;
        std::istringstream in(windowSize);
        // The text must be used up exactly: "1280x720" reads 1280, x and 720 and reaches the end,
        // while "1280x720p" stops before the p and is refused, as is "1280x", which has no height.
        if (!(in >> w >> x >> h) || x != 'x' || w < 1 || h < 1 || !in.eof()) {
            std::cerr << "keel-player: --window-size must be WIDTHxHEIGHT, as in 1280x720\n";
            return Code(Exit::Usage);
        }
        options.screen.width = w;
        options.screen.height = h;
    }
    try {
        // Replaces the settings as a whole, so it has to come before the overrides or it would
        // wipe them out.
        if (!config.empty()) options.settings = Settings::Load(config);
        // Only options given on the command line are applied. Without the count check, the empty
        // text of an absent option would overwrite what the settings file says.
        for (size_t i = 0; i < values.size(); ++i)
            if (app.count(kOverrides[i].option) > 0) options.settings.Set(kOverrides[i].setting, values[i].second);
        // Comes after the overrides, so --public-key-file wins when --public-key is given too.
        if (!publicKeyFile.empty()) options.settings.contentPublicKey = ReadText(publicKeyFile);
        options.settings.Validate();
        CheckRequiredSettings(options.settings);
    } catch (const SettingsError& e) {
        std::cerr << "keel-player: " << e.what() << "\n";
        return Code(Exit::Usage);
    }
    return std::nullopt;
}

}  // namespace keel::player

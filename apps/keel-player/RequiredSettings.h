#pragma once
// The settings keel-player cannot start without, checked before the first frame so that a
// missing or malformed one is reported by name at once instead of failing later in the update:
// Const.updateUrl (host[:port][/path], no scheme, a port from 1 to 65535), contentPublicKey (an
// Ed25519 public key), ScriptName, and folders.packagedContent (a folder with UpdateManifest.txt).
#include "shell/core/Settings.h"

namespace keel::player {

// Throws SettingsError naming the first setting that is missing or malformed.
void CheckRequiredSettings(const Settings& settings);

}  // namespace keel::player

#pragma once
// The settings keel-player cannot start without, checked before the first frame so that a
// missing or malformed one is reported by name at once instead of failing later in the update:
// Const.updateUrl (host:port/path, no scheme), contentPublicKey (an Ed25519 public key) and
// ScriptName.
#include "shell/core/Settings.h"

namespace keel::player {

// Throws SettingsError naming the first setting that is missing or malformed.
void CheckRequiredSettings(const Settings& settings);

}  // namespace keel::player

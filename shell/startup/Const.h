#pragma once
// The two server endpoints the start-up path and the logic module read. Both come from the
// deployment settings (Apply); neither holds a scheme, the update engine adds it.
#include <string>

#include "shell/startup/PlatForm.h"

namespace keel {

class Settings;

class Const {
public:
    // The game server: an IPv4 literal, ":" and a port.
    static inline std::string ipUrl;
    // The content server: an IPv4 literal, ":", a port and the content path.
    static inline std::string updateUrl;

    // Takes both values from the settings.
    static void Apply(const Settings& settings);

    // IOS on the iPhone player, Android on the Android player, PC everywhere else.
    static PlatForm GetCurPlatForm();
};

}  // namespace keel

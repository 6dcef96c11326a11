#pragma once
// The two server endpoints the start-up path and the logic module read. Both come from the
// deployment settings (Apply); neither holds a scheme, the update engine adds it.
#include <string>

#include "shell/startup/PlatForm.h"

namespace keel {

class Settings;

class Const {
public:
    // The game server: an IPv4 literal, ":" and a port. Written by Apply at start-up on the main
    // thread (the logic module may set it too); read by the logic module on the main thread.
    static inline std::string ipUrl;
    // The content server: an IPv4 literal, ":", a port and the content path. Written by Apply at
    // start-up on the main thread; read by the start-up driver and its front-ends there.
    static inline std::string updateUrl;

    // Takes both values from the settings.
    static void Apply(const Settings& settings);

    // IOS on the iPhone player, Android on the Android player, PC everywhere else.
    static PlatForm GetCurPlatForm();
};

}  // namespace keel

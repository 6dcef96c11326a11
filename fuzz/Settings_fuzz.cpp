// keel.json from a hostile or careless hand: every malformed file is a SettingsError with a
// message, never another exception (which would end the player outside its error handling).
#include <cstdint>
#include <string_view>

#include "engine/core/Log.h"
#include "shell/core/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (keel::engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    try {
        keel::Settings::Parse(std::string_view(reinterpret_cast<const char*>(data), size)).Validate();
    } catch (const keel::SettingsError&) {
    }
    return 0;
}

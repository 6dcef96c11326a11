// A template read from hostile text and, when it reads, built into a scene through the global
// component registry (every engine component type with its fields), then destroyed again.
#include <cstdint>
#include <string_view>

#include "engine/assets/Instantiate.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (keel::engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    std::shared_ptr<keel::engine::Template> tree;
    try {
        tree =
            keel::engine::Template::FromJsonText("fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    keel::engine::Player player;
    keel::engine::Instantiate(*tree);
    player.Step(0.02F);
    return 0;
}

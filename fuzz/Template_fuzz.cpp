// A template read from hostile text, first under tight ceilings (so the scene-object count and
// depth stop the parser often) and then under the default ones; when it reads, it is built into
// a scene through the global component registry (every engine component type with its fields),
// then destroyed again. A tree the tight ceilings accept must read under the default ones too.
#include <cstdint>
#include <string_view>

#include "engine/assets/Instantiate.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (keel::engine::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = [&](keel::engine::TemplateLimits limits) -> std::shared_ptr<keel::engine::Template> {
        keel::engine::Template::SetLimits(limits);
        try {
            return keel::engine::Template::FromJsonText("fuzz", text);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    const bool tightlyRead = read({.maxDepth = 2, .maxNodes = 6}) != nullptr;
    const std::shared_ptr<keel::engine::Template> tree = read({});
    if (tightlyRead && !tree) __builtin_trap();
    if (!tree) return 0;
    keel::engine::Player player;
    keel::engine::Instantiate(*tree);
    player.Step(0.02F);
    return 0;
}

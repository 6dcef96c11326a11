#pragma once
// The player's build list: scene 0 "Update", built from the update screen's template that is
// compiled into the player, and scene 1 "main", empty until the driver creates "Canvas" in it.
#include <string_view>

namespace keel::engine {
class SceneManager;
}

namespace keel::player {

extern const std::string_view kUpdateTemplate;

void AddPlayerScenes(engine::SceneManager& scenes);

}  // namespace keel::player

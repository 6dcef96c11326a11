#include "PlayerScenes.h"

#include "engine/assets/Instantiate.h"
#include "engine/assets/Template.h"
#include "engine/core/SceneManager.h"

namespace keel::player {

void AddPlayerScenes(engine::SceneManager& scenes) {
    // Read once: a bad template is a build fault and should stop the player before any frame.
    const auto updateScreen = engine::Template::FromJsonText("update", kUpdateTemplate);
    scenes.AddScene("Update", [updateScreen] { engine::Instantiate(*updateScreen); });
    scenes.AddScene("main", [] {});
}

}  // namespace keel::player

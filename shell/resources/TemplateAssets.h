#pragma once
// Gives a freshly instantiated tree the sprites and fonts its template names: every image and
// sprite renderer without a sprite and every text label without a font, below and on the root,
// loads the asset of its name through HUResources. A texture's sprite may be named after the
// texture's file ("ui_p/panel.png") or asset ("ui_p/panel"). Returns how many names did not
// resolve; HUResources logs each. Main thread only.
#include <cstddef>

namespace keel::engine {
class SceneObject;
}

namespace keel::TemplateAssets {

size_t Resolve(engine::SceneObject& root);

}  // namespace keel::TemplateAssets

#include "engine/scene/SceneComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/scene/Camera.h"

namespace keel::engine {

void RegisterSceneComponents(ComponentRegistry& registry) { registry.Register<Camera>(std::string(Camera::kTypeName)); }

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterSceneComponents(ComponentRegistry::Global()), true);
}  // namespace

}  // namespace keel::engine

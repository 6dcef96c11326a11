/*
 * Ties each scene component type to its kTypeName in a registry, and does so for the global
 * registry during static initialisation.
 */
#include "engine/scene/SceneComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/scene/AudioSource.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SphereCollider.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/scene/TileMap.h"

namespace keel::engine {

void RegisterSceneComponents(ComponentRegistry& registry) {
    registry.Register<Camera>(std::string(Camera::kTypeName));
    registry.Register<SpriteRenderer>(std::string(SpriteRenderer::kTypeName));
    registry.Register<TileMap>(std::string(TileMap::kTypeName));
    registry.Register<ParticleSystem>(std::string(ParticleSystem::kTypeName));
    registry.Register<AudioSource>(std::string(AudioSource::kTypeName));
    registry.Register<BoxCollider>(std::string(BoxCollider::kTypeName));
    registry.Register<SphereCollider>(std::string(SphereCollider::kTypeName));
}

namespace {
// The comma expression runs the registration for its side effect and yields true for the constant,
// which nothing reads. It happens only in a program that links this object file.
[[maybe_unused]] const bool kRegistered = (RegisterSceneComponents(ComponentRegistry::Global()), true);
}  // namespace

}  // namespace keel::engine

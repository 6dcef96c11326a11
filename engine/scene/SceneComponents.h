#pragma once
// Registers the scene component types under the names templates use for them ("Camera",
// "SpriteRenderer", "TileMap", "ParticleSystem", "AudioSource", "BoxCollider", "SphereCollider").
// Done for ComponentRegistry::Global() when the engine loads; other registries (tests, tools)
// call it themselves.
namespace keel::engine {

class ComponentRegistry;

void RegisterSceneComponents(ComponentRegistry& registry);

}  // namespace keel::engine

#pragma once
// The components of one type that are enabled on active objects, in the order they were enabled.
// A component adds itself in OnEnable and removes itself in OnDisable (which the frame loop also
// delivers before destroying it), so a lookup such as "the main camera" or "every collider" never
// meets a disabled or destroyed one. The lists live in EnabledList.cpp, which makes them for
// Camera, Collider, SpriteRenderer, AudioSource, ParticleSystem and TileMap; the components write them on the main
// thread only.
#include <vector>

namespace keel::engine {

template <class T>
class EnabledList {
public:
    static void Add(T* component);
    static void Remove(T* component);
    static const std::vector<T*>& All();
};

class AudioSource;
class Camera;
class Collider;
class ParticleSystem;
class SpriteRenderer;
class TileMap;
extern template class EnabledList<AudioSource>;
extern template class EnabledList<ParticleSystem>;
extern template class EnabledList<TileMap>;
extern template class EnabledList<Camera>;
extern template class EnabledList<Collider>;
extern template class EnabledList<SpriteRenderer>;

}  // namespace keel::engine

/*
 * Holds one list of component pointers per type, without owning the components.
 */
#include "engine/scene/EnabledList.h"

#include <algorithm>

#include "engine/scene/AudioSource.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Collider.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/scene/TileMap.h"

namespace keel::engine {
namespace {

template <class T>
std::vector<T*>& Items() {
    static std::vector<T*> items;
    return items;
}

}  // namespace

template <class T>
void EnabledList<T>::Add(T* component) {
    auto& list = Items<T>();
    // Adding twice keeps the first position and a single entry.
    if (std::find(list.begin(), list.end(), component) == list.end()) list.push_back(component);
}

template <class T>
void EnabledList<T>::Remove(T* component) {
    // Keeps the order of the rest; an absent component changes nothing.
    std::erase(Items<T>(), component);
}

template <class T>
const std::vector<T*>& EnabledList<T>::All() {
    return Items<T>();
}

// The template bodies are visible only here, so each type used elsewhere needs its instantiation.
template class EnabledList<Camera>;
template class EnabledList<Collider>;
template class EnabledList<SpriteRenderer>;
template class EnabledList<AudioSource>;
template class EnabledList<ParticleSystem>;
template class EnabledList<TileMap>;

}  // namespace keel::engine

#pragma once
// The components of one type that are enabled on active objects, in the order they were enabled.
// A component adds itself in OnEnable and removes itself in OnDisable (which the frame loop also
// delivers before destroying it), so a lookup such as "the main camera" or "every collider" never
// meets a disabled or destroyed one. Main thread only.
#include <algorithm>
#include <vector>

namespace keel::engine {

template <class T>
class EnabledList {
public:
    static void Add(T* component) {
        auto& list = Items();
        if (std::find(list.begin(), list.end(), component) == list.end()) list.push_back(component);
    }
    static void Remove(T* component) { std::erase(Items(), component); }
    static const std::vector<T*>& All() { return Items(); }

private:
    static std::vector<T*>& Items() {
        static std::vector<T*> items;
        return items;
    }
};

}  // namespace keel::engine

#pragma once
// Component types by name, so stored templates can name the components they carry.
//
// A type registers under a name with Register<T>("Name"). T is a Component with a default
// constructor; it may have
//   void Deserialize(const nlohmann::json& fields)  - takes a template's field values;
//   nlohmann::json Serialize() const                - gives its field values back, which lets
//                                                     Instantiate(object) copy it.
// A type without Deserialize takes no fields; one without Serialize is copied in its default
// state. The logic module registers its own types when it is loaded. Main thread only.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {

class ComponentRegistry {
public:
    struct Entry {
        std::string name;
        std::type_index type;
        std::function<Component*(SceneObject&)> add;
        std::function<void(Component&, const nlohmann::json&)> deserialize;  // empty: takes no fields
        std::function<nlohmann::json(const Component&)> serialize;           // empty: nothing to copy
    };

    // The registry templates use unless told otherwise.
    static ComponentRegistry& Global();

    // Registers (or re-registers) T under name; a type has one name.
    template <class T>
    void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>);
        Entry entry{name, typeid(T), [](SceneObject& o) -> Component* { return o.AddComponent<T>(); }, {}, {}};
        if constexpr (requires(T & t, const nlohmann::json& j) { t.Deserialize(j); })
            entry.deserialize = [](Component& c, const nlohmann::json& j) { static_cast<T&>(c).Deserialize(j); };
        if constexpr (requires(const T& t) { nlohmann::json(t.Serialize()); })
            entry.serialize = [](const Component& c) { return nlohmann::json(static_cast<const T&>(c).Serialize()); };
        Add(std::move(entry));
    }
    // Registers each type under its own kTypeName.
    template <class... Ts>
    void RegisterNamed() {
        (Register<Ts>(std::string(Ts::kTypeName)), ...);
    }
    void Unregister(std::string_view name);

    const Entry* Find(std::string_view name) const;
    const Entry* Find(const Component& component) const;
    std::vector<std::string> Names() const;

private:
    void Add(Entry entry);

    std::map<std::string, Entry, std::less<>> byName_;
    std::map<std::type_index, std::string> nameOf_;
};

// For a library's static initialiser: registers the types with the global registry under their
// kTypeName, so that templates can name them once the library is loaded.
//   [[maybe_unused]] const bool kRegistered = RegisterGlobally<EndlessScroll>();
template <class... Ts>
bool RegisterGlobally() {
    ComponentRegistry::Global().RegisterNamed<Ts...>();
    return true;
}

}  // namespace keel::engine

/*
 * Keeps two maps in step, entries by name and names by type, so that a component can be looked up
 * from either side.
 */
#include "engine/assets/ComponentRegistry.h"

namespace keel::engine {

ComponentRegistry& ComponentRegistry::Global() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Add(Entry entry) {
    // Both old links are cut first: the type that held this name, and the name this type had.
    // Registering T as "A" and then "B" leaves only "B".
    Unregister(entry.name);
    if (auto old = nameOf_.find(entry.type); old != nameOf_.end()) byName_.erase(old->second);
    nameOf_.insert_or_assign(entry.type, entry.name);
    std::string name = entry.name;
    byName_.insert_or_assign(std::move(name), std::move(entry));
}

void ComponentRegistry::Unregister(std::string_view name) {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return;
    nameOf_.erase(it->second.type);
    byName_.erase(it);
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(const Component& component) const {
    // typeid gives the object's dynamic type, so an unregistered subclass is not found through its
    // base.
    const auto it = nameOf_.find(typeid(component));
    return it == nameOf_.end() ? nullptr : Find(it->second);
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : byName_) names.push_back(name);
    return names;
}

}  // namespace keel::engine

/*
 * Builds object trees from a template's JSON (Build) or from a live object (Copy), each by
 * recursion, parent before children and an object's components before its children. Both make
 * components through registry entries and hand field values to the shared Deserialize, so refused
 * fields are logged and the rest of the tree still gets built. Each public Instantiate starts its
 * builder without a parent and passes the finished root to Place, which attaches and activates it.
 */
#include "engine/assets/Instantiate.h"

#include "engine/core/Log.h"

namespace keel::engine {
namespace {

using nlohmann::json;

Vector3 ReadVector(const json& object, const char* member, Vector3 fallback) {
    const auto it = object.find(member);
    // Only a missing member gives the fallback; one that is present is read as an array of three
    // numbers.
    if (it == object.end()) return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// Callers check first that entry.deserialize is set. Whatever the component took before it threw
// stays in place.
void Deserialize(const ComponentRegistry::Entry& entry, Component& component, const json& fields,
                 const std::string& where) {
    try {
        entry.deserialize(component, fields);
    } catch (const std::exception& e) {
        Log::Error(where + ": fields of " + entry.name + " not taken: " + e.what());
    }
}

void AddComponents(SceneObject& object, const json& components, const ComponentRegistry& registry,
                   const std::string& where) {
    for (const json& c : components) {
        const std::string type = c["type"].get<std::string>();
        const ComponentRegistry::Entry* entry = registry.Find(type);
        if (entry == nullptr) {
            Log::Error(where + ": unknown component type " + type);
            continue;
        }
        Component* component = entry->add(object);
        const auto fields = c.find("fields");
        // Three cases: fields with a taker are handed over, non-empty fields without one give a
        // warning, and an empty object without one passes silently.
        if (fields != c.end() && entry->deserialize) {
            Deserialize(*entry, *component, *fields, where);
        } else if (fields != c.end() && !fields->empty()) {
            Log::Warning(where + ": " + type + " takes no fields");
        }
        // Comes after the fields, so the stored flag, true when absent, has the last word.
        component->SetEnabled(c.value("enabled", true));
    }
}

// Builds one stored object under parent; the caller sets the root's active flag last.
SceneObject* Build(const json& stored, SceneObject* parent, const ComponentRegistry& registry,
                   const std::string& where) {
    SceneObject* object = SceneObject::Create(stored["name"].get<std::string>(), parent);
    // Without a parent this is the root, which stays inactive whatever is stored. Children get
    // their own flag at once, because the inactive root above them keeps them from waking.
    object->SetActive(parent != nullptr && stored.value("active", true));
    if (auto tag = stored.find("tag"); tag != stored.end()) object->SetTag(tag->get<std::string>());
    Node& node = object->GetNode();
    node.SetLocalPosition(ReadVector(stored, "position", {}));
    node.SetLocalEulerAngles(ReadVector(stored, "rotation", {}));
    node.SetLocalScale(ReadVector(stored, "scale", {1, 1, 1}));
    // The path grows by one name a level, as in "template Menu/Panel/Button", so a log line points
    // to the exact object.
    const std::string here = where + "/" + object->Name();
    if (auto components = stored.find("components"); components != stored.end())
        AddComponents(*object, *components, registry, here);
    if (auto children = stored.find("children"); children != stored.end())
        for (const json& child : *children) Build(child, object, registry, here);
    return object;
}

SceneObject* Copy(const SceneObject& original, SceneObject* parent, const ComponentRegistry& registry) {
    SceneObject* object = SceneObject::Create(original.Name(), parent);
    // As in Build, the root waits for Place, while children take the original's own flag straight
    // away.
    object->SetActive(parent != nullptr && original.ActiveSelf());
    object->SetTag(original.Tag());
    const Node& from = original.GetNode();
    Node& node = object->GetNode();
    node.SetLocalPosition(from.LocalPosition());
    node.SetLocalRotation(from.LocalRotation());
    node.SetLocalScale(from.LocalScale());
    for (const auto& c : original.Components()) {
        // Components already on their way out are not carried into the copy; the loop over
        // children below does the same for objects.
        if (c->IsDestroying()) continue;
        const ComponentRegistry::Entry* entry = registry.Find(*c);
        if (entry == nullptr) {
            Log::Warning("Instantiate " + original.Name() + ": a component of an unregistered type is not copied");
            continue;
        }
        Component* copy = entry->add(*object);
        // Values can be carried over only when the type can both give and take them. With just one
        // of the two, the copy keeps its default state.
        if (entry->serialize && entry->deserialize)
            Deserialize(*entry, *copy, entry->serialize(*c), "Instantiate " + original.Name());
        copy->SetEnabled(c->Enabled());
    }
    for (const Node* child : from.Children())
        if (!child->GetSceneObject().IsDestroying()) Copy(child->GetSceneObject(), object, registry);
    return object;
}

// The tree was built as an inactive root so that nothing woke early, and apart from the scene so
// that copying an object into its own subtree cannot meet the copy; now it takes its place.
SceneObject* Place(SceneObject* root, SceneObject* parent, bool active) {
    // Attaching comes before activating: the other way round, the tree would wake as a root even
    // when its new parent is inactive.
    if (parent != nullptr) root->GetNode().SetParent(&parent->GetNode(), false);
    root->SetActive(active);
    return root;
}

}  // namespace

SceneObject* Instantiate(const Template& source, SceneObject* parent, const ComponentRegistry& registry) {
    const json& root = source.Root();
    return Place(Build(root, nullptr, registry, "template " + source.Name()), parent, root.value("active", true));
}

SceneObject* Instantiate(const SceneObject& original, SceneObject* parent, const ComponentRegistry& registry) {
    // ActiveSelf is the original's own flag, so a copy of an object that is inactive only through
    // its parent can be active elsewhere.
    return Place(Copy(original, nullptr, registry), parent, original.ActiveSelf());
}

}  // namespace keel::engine

#include "engine/core/SceneObject.h"

#include "engine/core/World.h"

namespace keel::engine {

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    return World::Current().CreateObject(std::move(name), parent);
}

SceneObject::SceneObject(World& world, std::string name) : world_(world), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Parent() const {
    Node* p = node_.Parent();
    return p != nullptr ? &p->GetSceneObject() : nullptr;
}

void SceneObject::Attach(std::unique_ptr<Component> component, bool updates, bool lateUpdates) {
    Component& c = *component;
    c.owner_ = this;
    components_.push_back(std::move(component));
    world_.Register(c, updates, lateUpdates);
    if (activeInHierarchy_) World::Activate(c);
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool wasActive = activeInHierarchy_;
    activeSelf_ = active;
    OnHierarchyActivationChanged(wasActive);
}

void SceneObject::OnHierarchyActivationChanged(bool wasActive) {
    RefreshActivation();
    if (activeInHierarchy_ == wasActive) return;
    // By index and up to the count at the start: an Awake or OnEnable may add components to this
    // object (which grows the list), and those were activated as they were attached.
    for (size_t i = 0, count = components_.size(); i < count; ++i) {
        Component& c = *components_[i];
        if (activeInHierarchy_)
            World::Activate(c);
        else
            World::Deactivate(c);
    }
    for (Node* child : node_.Children()) {
        SceneObject& o = child->GetSceneObject();
        o.OnHierarchyActivationChanged(o.activeInHierarchy_);
    }
}

void SceneObject::RefreshActivation() {
    const SceneObject* parent = Parent();
    activeInHierarchy_ = activeSelf_ && (parent == nullptr || parent->activeInHierarchy_);
}

void Destroy(SceneObject* object) {
    if (object != nullptr) World::Current().RequestDestroy(*object);
}

void Destroy(Component* component) {
    if (component != nullptr) World::Current().RequestDestroy(*component);
}

}  // namespace keel::engine

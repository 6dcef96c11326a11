/*
 * Creates scene objects in the current world and keeps their active state in line with their
 * ancestors'. The effective state, an object's own flag combined with its parent's state, is
 * cached in activeInHierarchy_. A change is worked out from the changed object downward, switching
 * components on or off along the way. Registration and deferred destruction are left to the World.
 */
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

void SceneObject::Attach(std::unique_ptr<Component> component, detail::PassWalk update, detail::PassWalk lateUpdate) {
    Component& c = *component;
    // The owner and the list entry are set before activation, because activation can run hooks
    // that look for their object.
    c.owner_ = this;
    components_.push_back(std::move(component));
    world_.Register(c, update, lateUpdate);
    if (activeInHierarchy_) World::Activate(c);
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Taken before the flag changes, to compare afterwards. Under an inactive parent,
    // SetActive(true) changes only the object's own flag and no hook runs.
    const bool wasActive = activeInHierarchy_;
    activeSelf_ = active;
    OnHierarchyActivationChanged(wasActive);
}

void SceneObject::OnHierarchyActivationChanged(bool wasActive) {
    RefreshActivation();
    // Ends the descent early: a child whose own flag is off stays inactive when its parent is
    // switched on, so nothing below it changes either.
    if (activeInHierarchy_ == wasActive) return;
    // By index over what was there when the change began: a hook may add components or
    // children, which get their own hooks as they are added (and would move the storage).
    const size_t components = components_.size();
    for (size_t i = 0; i < components && i < components_.size(); ++i) {
        // Read again for each component, so if a hook flips the state, the remaining components
        // follow the new one.
        if (activeInHierarchy_)
            World::Activate(*components_[i]);
        else
            World::Deactivate(*components_[i]);
    }
    // A copy, so hooks that change the child list do not disturb the loop.
    const std::vector<Node*> children = node_.Children();
    for (Node* child : children) {
        SceneObject& o = child->GetSceneObject();
        // The argument is the child's cached state from before the call refreshes it, so it serves
        // as the old state.
        o.OnHierarchyActivationChanged(o.activeInHierarchy_);
    }
}

void SceneObject::RefreshActivation() {
    const SceneObject* parent = Parent();
    // Uses the parent's cached value, so a parent must be refreshed before its children.
    activeInHierarchy_ = activeSelf_ && (parent == nullptr || parent->activeInHierarchy_);
}

void Destroy(SceneObject* object) {
    if (object != nullptr) World::Current().RequestDestroy(*object);
}

void Destroy(Component* component) {
    if (component != nullptr) World::Current().RequestDestroy(*component);
}

}  // namespace keel::engine

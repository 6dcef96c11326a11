#include "engine/core/World.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Player.h"

namespace keel::engine {
namespace {

// A hook that throws is logged and the frame goes on with the next component.
template <class F>
void Guarded(const char* hook, const Component& c, F&& call) {
    try {
        call();
    } catch (...) {
        detail::ReportHookFailure(hook, c);
    }
}

}  // namespace

void detail::ReportHookFailure(const char* hook, const Component& component) {
    const std::string where = std::string("Exception in ") + hook + " of \"" + component.GetSceneObject().Name() + "\"";
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(where + ": " + e.what());
    } catch (...) {
        Log::Error(where);
    }
}

// One per-frame pass in list order. The walk runs over memory that stays put: destruction is
// carried out between passes, never during one, and components registered meanwhile are held
// back until it is over (they wait for the next frame's pass).
void World::RunPass(detail::PassList& list) {
    walking_ = &list;
    // Also when the walk ends by an exception, so that no later registration is held back.
    struct Rejoin {
        World& world;
        detail::PassList& list;
        ~Rejoin() {
            world.walking_ = nullptr;
            list.TakeFrom(world.heldBack_);
        }
    } rejoin{*this, list};
    list.Walk();
}

detail::PassList& World::Joining(detail::PassList& list) { return &list == walking_ ? heldBack_ : list; }

// ticks_ caches "started, and OnEnable delivered without a matching OnDisable" for the passes.
void World::RefreshTicks(Component& c) { c.ticks_ = c.started_ && c.enableNotified_; }

World::~World() { DestroyAll(); }

World* World::CurrentOrNull() {
    Player* p = Player::CurrentOrNull();
    return p != nullptr ? &p->GetWorld() : nullptr;
}

World& World::Current() {
    World* w = CurrentOrNull();
    if (w == nullptr) throw std::logic_error("no Player is running");
    return *w;
}

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    objects_.push_back(std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name))));
    SceneObject* object = objects_.back().get();
    if (parent != nullptr) object->GetNode().SetParent(&parent->GetNode(), false);
    return object;
}

void World::Register(Component& component, detail::PassWalk update, detail::PassWalk lateUpdate) {
    components_.push_back(&component);
    if (update != nullptr) Joining(updaters_).Add(&component, update);
    if (lateUpdate != nullptr) Joining(lateUpdaters_).Add(&component, lateUpdate);
    pendingStart_.push_back(&component);
}

void World::Activate(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        Guarded("Awake", c, [&] { c.Awake(); });
    }
    if (c.enabled_ && !c.enableNotified_ && !c.IsDestroying()) {
        c.enableNotified_ = true;
        RefreshTicks(c);
        Guarded("OnEnable", c, [&] { c.OnEnable(); });
    }
}

void World::Deactivate(Component& c) {
    if (!c.enableNotified_) return;
    c.enableNotified_ = false;
    RefreshTicks(c);
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
}

void World::RequestDestroy(SceneObject& object) {
    if (object.destroying_) return;
    object.destroying_ = true;
    destroyObjects_.push_back(&object);
}

void World::RequestDestroy(Component& component) {
    if (component.destroying_) return;
    component.destroying_ = true;
    destroyComponents_.push_back(&component);
}

void World::CollectDestroy(SceneObject& object, std::vector<SceneObject*>& out) {
    out.push_back(&object);
    for (Node* child : object.GetNode().Children()) CollectDestroy(child->GetSceneObject(), out);
}

void World::FlushDestroyed() {
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        std::vector<SceneObject*> objects;
        for (SceneObject* o : std::exchange(destroyObjects_, {})) {
            // A child whose ancestor goes too is collected with the ancestor.
            bool ancestorGoes = false;
            for (Node* n = o->GetNode().Parent(); n != nullptr; n = n->Parent())
                ancestorGoes = ancestorGoes || n->GetSceneObject().destroying_;
            if (!ancestorGoes) CollectDestroy(*o, objects);
        }
        DestroyNow(std::move(objects), std::exchange(destroyComponents_, {}));
    }
}

void World::DestroyNow(std::vector<SceneObject*> objects, std::vector<Component*> components) {
    // A pass walks its list in place; freeing components under it would leave it stale pointers.
    if (walking_ != nullptr) throw std::logic_error("objects are destroyed between frame passes, not during one");
    for (SceneObject* o : objects) {
        o->destroying_ = true;
        for (auto& c : o->components_) components.push_back(c.get());
    }
    std::sort(components.begin(), components.end());
    components.erase(std::unique(components.begin(), components.end()), components.end());

    for (Component* c : components) {
        c->destroying_ = true;
        Deactivate(*c);
    }
    for (Component* c : components) {
        routines_.StopOwnedBy(c);
        if (c->awoken_) Guarded("OnDestroy", *c, [&] { c->OnDestroy(); });
    }
    const auto destroyed = [](const Component* c) { return c->destroying_; };
    for (auto* list : {&components_, &pendingStart_}) std::erase_if(*list, destroyed);
    updaters_.EraseIf(destroyed);
    lateUpdaters_.EraseIf(destroyed);

    // Components removed from surviving objects.
    for (Component* c : components) {
        SceneObject& owner = c->GetSceneObject();
        if (!owner.destroying_)
            std::erase_if(owner.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    // Objects: detach the top of each destroyed subtree from a surviving parent, then free.
    for (SceneObject* o : objects) {
        Node* parent = o->GetNode().Parent();
        if (parent != nullptr && !parent->GetSceneObject().destroying_) o->GetNode().Detach();
    }
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroying_; });
}

void World::DestroySceneObjects() {
    for (SceneObject* root : RootObjects(false)) RequestDestroy(*root);
    FlushDestroyed();
}

void World::DestroyAll() {
    routines_.Clear();
    for (auto& o : objects_)
        if (o->GetNode().Parent() == nullptr) RequestDestroy(*o);
    FlushDestroyed();
}

void World::RunStarts() {
    // Components that are not active yet keep waiting; those added by a Start wait for the next
    // frame's pass.
    std::vector<Component*> ready;
    std::erase_if(pendingStart_, [&](Component* c) {
        if (!c->IsActiveAndEnabled()) return false;
        ready.push_back(c);
        return true;
    });
    for (Component* c : ready) {
        if (c->destroying_ || c->started_) continue;
        c->started_ = true;
        RefreshTicks(*c);
        Guarded("Start", *c, [&] { c->Start(); });
    }
}

void World::RunUpdates() { RunPass(updaters_); }

void World::RunLateUpdates() { RunPass(lateUpdaters_); }

void World::Broadcast(void (Component::*hook)()) {
    const std::vector<Component*> snapshot = components_;
    for (Component* c : snapshot)
        if (!c->destroying_ && c->IsActiveAndEnabled()) Guarded("hook", *c, [&] { (c->*hook)(); });
}

void World::BroadcastFocus(bool hasFocus) {
    const std::vector<Component*> snapshot = components_;
    for (Component* c : snapshot)
        if (!c->destroying_ && c->IsActiveAndEnabled())
            Guarded("OnApplicationFocus", *c, [&] { c->OnApplicationFocus(hasFocus); });
}

std::vector<SceneObject*> World::RootObjects(bool includeSurvivors) const {
    std::vector<SceneObject*> roots;
    for (const auto& o : objects_)
        if (o->GetNode().Parent() == nullptr && !o->destroying_ && (includeSurvivors || !o->surviveSceneLoad_))
            roots.push_back(o.get());
    return roots;
}

}  // namespace keel::engine

#pragma once
// Everything that lives in one running Player: the scene objects in creation order, the
// component list the frame loop walks, the routines and the pending destructions.
#include <memory>
#include <vector>

#include "engine/core/RoutineScheduler.h"
#include "engine/core/SceneObject.h"
#include "engine/core/detail/PassList.h"

namespace keel::engine {

class World {
public:
    World() = default;
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the running Player; throws std::logic_error when there is none.
    static World& Current();
    static World* CurrentOrNull();

    SceneObject* CreateObject(std::string name, SceneObject* parent);
    // Enters a new component in the frame's lists; a null walk: the pass does not visit it.
    void Register(Component& component, detail::PassWalk update, detail::PassWalk lateUpdate);

    void RequestDestroy(SceneObject& object);
    void RequestDestroy(Component& component);
    // Carries out every requested destruction (end of frame).
    void FlushDestroyed();
    // Destroys at once every root object not marked to survive scene loads (a scene switch).
    void DestroySceneObjects();
    void DestroyAll();

    // Frame phases.
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    void Broadcast(void (Component::*hook)());
    void BroadcastFocus(bool hasFocus);

    std::vector<SceneObject*> RootObjects(bool includeSurvivors) const;
    size_t ObjectCount() const { return objects_.size(); }
    RoutineScheduler& Routines() { return routines_; }

    // Lifecycle transitions used by SceneObject/Component.
    static void Activate(Component& c);
    static void Deactivate(Component& c);

private:
    void RunPass(detail::PassList& list);
    // Where a component joining list goes: list itself, or the held-back list while list is walked.
    detail::PassList& Joining(detail::PassList& list);
    static void RefreshTicks(Component& c);
    void CollectDestroy(SceneObject& object, std::vector<SceneObject*>& out);
    void DestroyNow(std::vector<SceneObject*> objects, std::vector<Component*> components);

    std::vector<std::unique_ptr<SceneObject>> objects_;
    // Creation order; a destroyed component leaves them when it is destroyed.
    std::vector<Component*> components_;
    detail::PassList updaters_;
    detail::PassList lateUpdaters_;
    std::vector<Component*> pendingStart_;
    detail::PassList* walking_ = nullptr;  // the pass list being walked
    detail::PassList heldBack_;            // joined walking_ during the walk
    std::vector<SceneObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    RoutineScheduler routines_;
};

}  // namespace keel::engine

#pragma once
// Everything that lives in one running Player: the scene objects in creation order, the
// component list the frame loop walks, the routines and the pending destructions.
#include <memory>
#include <vector>

#include "engine/core/RoutineScheduler.h"
#include "engine/core/SceneObject.h"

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
    void Register(Component& component, bool updates, bool lateUpdates);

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
    template <void (Component::*Hook)()>
    void RunPass(std::vector<Component*>& list, const char* hook);
    // Where a component joining list goes: list itself, or the held-back list while list is walked.
    std::vector<Component*>& Joining(std::vector<Component*>& list);
    static void RefreshTicks(Component& c);
    void CollectDestroy(SceneObject& object, std::vector<SceneObject*>& out);
    void DestroyNow(std::vector<SceneObject*> objects, std::vector<Component*> components);

    std::vector<std::unique_ptr<SceneObject>> objects_;
    // Creation order; a destroyed component leaves them when it is destroyed.
    std::vector<Component*> components_;
    std::vector<Component*> updaters_;
    std::vector<Component*> lateUpdaters_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*>* walking_ = nullptr;  // the pass list being walked
    std::vector<Component*> heldBack_;            // joined walking_ during the walk
    std::vector<SceneObject*> destroyObjects_;
    std::vector<Component*> destroyComponents_;
    RoutineScheduler routines_;
};

}  // namespace keel::engine

#pragma once
// A behaviour attached to a scene object. The frame loop calls its hooks: Awake and OnEnable when
// it is added (or when its object first becomes active), Start before its first Update, Update
// and LateUpdate every frame while enabled and active, OnDisable/OnDestroy when it goes away.
#include <cstddef>
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace keel::engine {

class SceneObject;
class Node;
namespace detail {
struct PassWalks;
}  // namespace detail

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    // Components come from a pool that packs objects of one size together, so the per-frame
    // passes walk memory that is close together.
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size) noexcept;

    SceneObject& GetSceneObject() const { return *owner_; }
    Node& GetNode() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Runs the routine at once up to its first wait; it is stepped by the frame loop afterwards
    // and stopped when this component is destroyed.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class SceneObject;
    friend class World;
    friend struct detail::PassWalks;

    // The flags first: they fill the end of Object's layout, so a component's state shares the
    // first cache line with its vtable pointer.
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableNotified_ = false;  // OnEnable delivered without a matching OnDisable
    bool ticks_ = false;           // started and enableNotified_: Update/LateUpdate run
    SceneObject* owner_ = nullptr;
};

}  // namespace keel::engine

#include "engine/core/Component.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace keel::engine {

Node& Component::GetNode() const { return owner_->GetNode(); }

bool Component::IsActiveAndEnabled() const { return enabled_ && owner_ != nullptr && owner_->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_ == nullptr || !owner_->ActiveInHierarchy()) return;
    if (enabled)
        World::Activate(*this);
    else
        World::Deactivate(*this);
}

RoutineId Component::StartRoutine(Routine routine) {
    return World::Current().Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineId id) { World::Current().Routines().Stop(id); }

void Component::StopAllRoutines() { World::Current().Routines().StopOwnedBy(this); }

}  // namespace keel::engine

/*
 * Lists colliders under their base type, so all shapes share one list.
 */
#include "engine/scene/Collider.h"

#include "engine/scene/EnabledList.h"

namespace keel::engine {

void Collider::OnEnable() { EnabledList<Collider>::Add(this); }
void Collider::OnDisable() { EnabledList<Collider>::Remove(this); }

}  // namespace keel::engine

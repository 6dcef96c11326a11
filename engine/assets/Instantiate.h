#pragma once
// Building scene objects from stored templates, and copying live objects.
//
// The whole tree is built inactive, components are added and given their fields, and only then
// is the root given its own active flag, so Awake and OnEnable run once everything is in place
// (and not at all while the parent is inactive). Names, tags, active flags, local position,
// rotation and scale are kept as stored; the copy is placed under parent (nullptr: a root of the
// active scene) with the local values of the original.
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/Template.h"
#include "engine/core/SceneObject.h"

namespace keel::engine {

// A component type the registry does not know is logged as an error and left out; a field value
// the component refuses is logged and the component keeps its defaults for the rest.
SceneObject* Instantiate(const Template& source, SceneObject* parent = nullptr,
                         const ComponentRegistry& registry = ComponentRegistry::Global());

// Components of registered types are copied through their field values; those of unregistered
// types are left out with a warning.
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                         const ComponentRegistry& registry = ComponentRegistry::Global());

}  // namespace keel::engine

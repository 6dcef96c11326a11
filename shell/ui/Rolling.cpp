/*
 * Adds a small rotation to the node on each LateUpdate, scaled by the frame time so that the speed
 * does not depend on the frame rate.
 */
#include "shell/ui/Rolling.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/Node.h"
#include "engine/core/Time.h"

namespace keel {

using namespace engine;

void Rolling::LateUpdate() {
    const float t = Time::DeltaTime();
    // With perAngle 0.9 the rate is 90 degrees a second, so a frame of 0.02 seconds turns each
    // enabled axis by 1.8 degrees.
    const float rate = perAngle * 100;
    const Vector3 degrees{x ? rate * t : 0, y ? rate * t : 0, z ? rate * t : 0};
    Node& node = GetNode();
    node.SetLocalRotation(node.LocalRotation() * Quaternion::Euler(degrees));  // about its own axes
}

void Rolling::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadFloat(fields, kTypeName, "perAngle", perAngle);
    fields::ReadBool(fields, kTypeName, "x", x);
    fields::ReadBool(fields, kTypeName, "y", y);
    fields::ReadBool(fields, kTypeName, "z", z);
}

nlohmann::json Rolling::Serialize() const { return {{"perAngle", perAngle}, {"x", x}, {"y", y}, {"z", z}}; }

}  // namespace keel

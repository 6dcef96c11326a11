/*
 * Makes a node follow a target by copying its world position; Awake picks the fallback target
 * once, so a later change of main camera is not followed.
 */
#include "shell/ui/AlwaySamePosition.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/scene/Camera.h"

namespace keel {

using namespace engine;

void AlwaySamePosition::Awake() {
    if (target || !NoTargetWithCamera) return;
    if (Camera* main = Camera::Main()) target = &main->GetSceneObject();
}

void AlwaySamePosition::Update() {
    // Without a live target the node stays where it was.
    if (target) GetNode().SetPosition(target->GetNode().Position());
}

void AlwaySamePosition::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "NoTargetWithCamera", NoTargetWithCamera);
}

nlohmann::json AlwaySamePosition::Serialize() const { return {{"NoTargetWithCamera", NoTargetWithCamera}}; }

}  // namespace keel

#pragma once
// Keeps the object at its target's world position every frame; without a target and with
// NoTargetWithCamera, the target is the main camera's object (taken when the component is set up).
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace keel {

class AlwaySamePosition : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "AlwaySamePosition";

    engine::Ref<engine::SceneObject> target;
    bool NoTargetWithCamera = false;

    // "NoTargetWithCamera" (true/false); the target is code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;
    void Update() override;
};

}  // namespace keel

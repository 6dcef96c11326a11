/*
 * Starts an endless scale punch in Awake and keeps its handle in punch_. speed is handed to the
 * tween only there, so a configured value must be read in before Awake runs.
 */
#include "shell/ui/PunchScale.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/tweening/Tweens.h"

namespace keel {

using namespace engine;

void PunchScale::Awake() {
    punch_ = Tweens::PunchScale(GetSceneObject(), {0.1F, 0.1F, 0.1F}, speed, 10, 1);
    punch_->SetEase(TweenEase::Linear).SetLoops(-1, LoopMode::Restart);
    punch_->Play();
}

void PunchScale::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadFloat(fields, kTypeName, "speed", speed);
}

nlohmann::json PunchScale::Serialize() const { return {{"speed", speed}}; }

}  // namespace keel

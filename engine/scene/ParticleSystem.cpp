#include "engine/scene/ParticleSystem.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {

void ParticleSystem::OnEnable() {
    if (playOnAwake_) Play();
}

void ParticleSystem::Update() {
    playback_.Advance(static_cast<double>(Time::DeltaTime()) * simulationSpeed_, duration_, loop_);
}

void ParticleSystem::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    if (float duration = 0; fields::ReadFloat(fields, kTypeName, "duration", duration)) SetDuration(duration);
    fields::ReadBool(fields, kTypeName, "loop", loop_);
    fields::ReadBool(fields, kTypeName, "playOnAwake", playOnAwake_);
    fields::ReadFloat(fields, kTypeName, "simulationSpeed", simulationSpeed_);
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json ParticleSystem::Serialize() const {
    return {{"duration", duration_},
            {"loop", loop_},
            {"playOnAwake", playOnAwake_},
            {"simulationSpeed", simulationSpeed_},
            {"enabled", Enabled()}};
}

}  // namespace keel::engine

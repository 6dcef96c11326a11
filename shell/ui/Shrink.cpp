/*
 * Moves the image's alpha a little on each Update and turns round at either limit.
 */
#include "shell/ui/Shrink.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace keel {

using namespace engine;

void Shrink::Awake() { img = GetSceneObject().GetComponent<Image>(); }

void Shrink::Update() {
    if (!img) return;
    Color color = img->GetColor();
    // Between the limits revert keeps its last value, so the fade holds its direction.
    if (color.a >= 1)
        revert = true;
    else if (color.a <= 0)
        revert = false;
    // With perUpdateAlpha 0.01 the alpha changes by 0.5 a second, so a full fade takes about 2
    // seconds.
    const float change = perUpdateAlpha * 50 * Time::DeltaTime();
    color.a += revert ? -change : change;
    img->SetColor(color);
}

void Shrink::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadFloat(fields, kTypeName, "perUpdateAlpha", perUpdateAlpha);
}

nlohmann::json Shrink::Serialize() const { return {{"perUpdateAlpha", perUpdateAlpha}}; }

}  // namespace keel

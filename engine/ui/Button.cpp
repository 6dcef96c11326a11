#include "engine/ui/Button.h"

#include <nlohmann/json.hpp>

#include "engine/ui/FieldReader.h"

namespace keel::engine {

bool Button::Click() {
    if (!interactable_ || !IsActiveAndEnabled() || IsDestroying()) return false;
    onClick_.Invoke();
    return true;
}

void Button::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "interactable", interactable_);
    if (bool enabled = Enabled(); fields::ReadBool(fields, kTypeName, "enabled", enabled)) SetEnabled(enabled);
}

nlohmann::json Button::Serialize() const { return {{"interactable", interactable_}, {"enabled", Enabled()}}; }

}  // namespace keel::engine

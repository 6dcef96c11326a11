/*
 * Hooks listeners to a toggle and recolours graphics or a label when its value changes. Listen
 * passes each new value to the virtual Changed, which ToggleColorChange forwards to Notify. The
 * types are also registered by name during static initialization.
 */
#include "shell/ui/ToggleChanges.h"

#include <nlohmann/json.hpp>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/FieldReader.h"
#include "engine/ui/Toggle.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    auto& registry = ComponentRegistry::Global();
    registry.Register<ToggleChange_BottomUI>(std::string(ToggleChange_BottomUI::kTypeName));
    registry.Register<ToggleColorChange>(std::string(ToggleColorChange::kTypeName));
    registry.Register<ToggleTextChange>(std::string(ToggleTextChange::kTypeName));
    return true;
}();

nlohmann::json ColorJson(const Color& c) { return {c.r, c.g, c.b, c.a}; }

void ReadColors(const nlohmann::json& fields, std::string_view type, Color& on, Color& off) {
    fields::RequireObject(fields, type);
    fields::ReadColor(fields, type, "on", on);
    fields::ReadColor(fields, type, "off", off);
}

}  // namespace

void ToggleListener::Listen() {
    // Awake and Start both come here; the flag is set only once a toggle is found, so Start
    // retries after a miss and does not hook a second time after a hit.
    if (listening_) return;
    auto* toggle = GetSceneObject().GetComponent<Toggle>();
    if (toggle == nullptr) return;
    listening_ = true;
    // Nothing here removes the listener, so it holds a Ref and tests it on each call instead of
    // keeping a bare pointer to the component.
    toggle->OnValueChanged().AddListener([self = Ref<ToggleListener>(this)](bool isOn) {
        if (self) self->Changed(isOn);
    });
}

void ToggleColorChange::Notify(bool isOn) {
    for (const auto& graphic : gs)
        if (graphic) graphic->SetColor(isOn ? on : off);
}

void ToggleColorChange::Deserialize(const nlohmann::json& fields) { ReadColors(fields, kTypeName, on, off); }
nlohmann::json ToggleColorChange::Serialize() const { return {{"on", ColorJson(on)}, {"off", ColorJson(off)}}; }

void ToggleTextChange::Deserialize(const nlohmann::json& fields) { ReadColors(fields, kTypeName, on, off); }
nlohmann::json ToggleTextChange::Serialize() const { return {{"on", ColorJson(on)}, {"off", ColorJson(off)}}; }

}  // namespace keel

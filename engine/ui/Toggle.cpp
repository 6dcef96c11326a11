/*
 * Flips an on/off value on a left click or a submit and keeps the check graphic's enabled state in
 * step with it. User input goes through SetIsOn, which notifies listeners, while loading uses
 * SetIsOnWithoutNotify.
 */
#include "engine/ui/Toggle.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/ui/Graphic.h"

namespace keel::engine {

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowCheck();
}

void Toggle::SetIsOn(bool on) {
    // Setting the same value again does nothing, so a listener that sets it back to the current
    // value cannot cause a loop.
    if (isOn_ == on) return;
    SetIsOnWithoutNotify(on);
    onValueChanged_.Invoke(on);
}

void Toggle::SetCheckGraphic(Graphic* graphic) {
    graphic_ = graphic;
    ShowCheck();
}

void Toggle::ShowCheck() {
    if (Graphic* g = graphic_.Get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& data) {
    if (data.button == PointerEventData::InputButton::Left && IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::OnSubmit(BaseEventData& /*data*/) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::Deserialize(const nlohmann::json& fields) {
    ReadSelectableFields(fields, kTypeName);
    if (bool on = isOn_; fields::ReadBool(fields, kTypeName, "isOn", on)) SetIsOnWithoutNotify(on);
}

nlohmann::json Toggle::Serialize() const {
    auto fields = SelectableFields();
    fields["isOn"] = isOn_;
    return fields;
}

}  // namespace keel::engine

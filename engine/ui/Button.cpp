#include "engine/ui/Button.h"

#include <nlohmann/json.hpp>

namespace keel::engine {

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick_.Invoke();
    return true;
}

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button == PointerEventData::InputButton::Left) Click();
}

void Button::OnSubmit(BaseEventData& /*data*/) { Click(); }

void Button::Deserialize(const nlohmann::json& fields) { ReadSelectableFields(fields, kTypeName); }

nlohmann::json Button::Serialize() const { return SelectableFields(); }

}  // namespace keel::engine

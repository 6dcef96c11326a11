/*
 * Holds the state shared by pressable controls and decides whether they respond. A pointer press
 * makes the event system select this object, and the selected flag changes only in the OnSelect
 * and OnDeselect callbacks. Derived controls call IsInteractable before acting, and use the two
 * field helpers for the shared part of their own loading and saving.
 */
#include "engine/ui/Selectable.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace keel::engine {

bool Selectable::IsInteractable() const {
    return interactable_ && IsActiveAndEnabled() && !IsDestroying() && CanvasGroup::AllowsInteraction(GetSceneObject());
}

void Selectable::OnPointerDown(PointerEventData& /*data*/) {
    if (!IsInteractable()) return;
    if (EventSystem* system = EventSystem::Current()) system->SetSelectedGameObject(&GetSceneObject());
}

void Selectable::SetTargetGraphic(Graphic* graphic) { targetGraphic_ = graphic; }

void Selectable::OnSelect(BaseEventData& /*data*/) { selected_ = true; }
void Selectable::OnDeselect(BaseEventData& /*data*/) { selected_ = false; }

void Selectable::ReadSelectableFields(const nlohmann::json& fields, std::string_view typeName) {
    fields::RequireObject(fields, typeName);
    fields::ReadBool(fields, typeName, "interactable", interactable_);
    // Goes through SetEnabled rather than a field, and only when the key was read.
    if (bool enabled = Enabled(); fields::ReadBool(fields, typeName, "enabled", enabled)) SetEnabled(enabled);
}

nlohmann::json Selectable::SelectableFields() const {
    return {{"interactable", interactable_}, {"enabled", Enabled()}};
}

}  // namespace keel::engine

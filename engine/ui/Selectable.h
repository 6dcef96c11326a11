#pragma once
// The base of UI controls the player presses: an interactable flag (also switched off by a
// canvas group above it), an optional target graphic, and selection by the event system when
// pressed. Deserialize reads "interactable" and "enabled".
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Graphic.h"

namespace keel::engine {


class Selectable : public Component, public IPointerDownHandler, public ISelectHandler, public IDeselectHandler {
public:
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }
    // Interactable, enabled, active and not shut off by a canvas group.
    bool IsInteractable() const;
    bool IsSelected() const { return selected_; }

    Graphic* TargetGraphic() const { return targetGraphic_.Get(); }
    void SetTargetGraphic(Graphic* graphic);

    void OnPointerDown(PointerEventData& data) override;
    void OnSelect(BaseEventData& data) override;
    void OnDeselect(BaseEventData& data) override;

protected:
    void ReadSelectableFields(const nlohmann::json& fields, std::string_view typeName);
    nlohmann::json SelectableFields() const;

private:
    Ref<Graphic> targetGraphic_;
    bool interactable_ = true;
    bool selected_ = false;
};

}  // namespace keel::engine

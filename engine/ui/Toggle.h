#pragma once
// A UI toggle: an on/off value flipped by a click (or submit while selected) while interactable.
// Its graphic (a check mark) is shown while it is on; value-changed runs with the new value.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    static constexpr std::string_view kTypeName = "Toggle";
    using ValueChangedEvent = UiEvent<bool>;

    bool IsOn() const { return isOn_; }
    // Runs the value-changed listeners when the value changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ValueChangedEvent& OnValueChanged() { return onValueChanged_; }

    Graphic* CheckGraphic() const { return graphic_.Get(); }
    void SetCheckGraphic(Graphic* graphic);

    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData& data) override;

    // "isOn", "interactable", "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    void ShowCheck();

    ValueChangedEvent onValueChanged_;
    Ref<Graphic> graphic_;
    bool isOn_ = true;
};

}  // namespace keel::engine

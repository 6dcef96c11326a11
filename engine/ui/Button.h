#pragma once
// A UI button. A click (the event system's pointer click, or submit while selected) runs the click
// listeners, only while the button is interactable, enabled and its object active.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    static constexpr std::string_view kTypeName = "Button";
    using ClickEvent = UiEvent<>;

    ClickEvent& OnClick() { return onClick_; }

    // Runs the click listeners; false (and nothing runs) when the button does not take clicks now.
    bool Click();

    void OnPointerClick(PointerEventData& data) override;
    void OnSubmit(BaseEventData& data) override;

    // "interactable" and "enabled" (true/false). Listeners are code; a template cannot carry them.
    // Throws std::invalid_argument, naming the field, when a value has the wrong form.
    void Deserialize(const nlohmann::json& fields);
    // The field values Deserialize takes (the listeners are not copied).
    nlohmann::json Serialize() const;

private:
    ClickEvent onClick_;
};

}  // namespace keel::engine

#pragma once
// A UI button. Input or a front-end calls Click when a press is released over it; the click
// listeners run only while the button is interactable, enabled and its object active.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

class Button : public Component {
public:
    static constexpr std::string_view kTypeName = "Button";
    using ClickEvent = UiEvent<>;

    ClickEvent& OnClick() { return onClick_; }

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable) { interactable_ = interactable; }

    // Runs the click listeners; false (and nothing runs) when the button does not take clicks now.
    bool Click();

    // "interactable" and "enabled" (true/false). Listeners are code; a template cannot carry them.
    // Throws std::invalid_argument, naming the field, when a value has the wrong form.
    void Deserialize(const nlohmann::json& fields);
    // The field values Deserialize takes (the listeners are not copied).
    nlohmann::json Serialize() const;

private:
    ClickEvent onClick_;
    bool interactable_ = true;
};

}  // namespace keel::engine

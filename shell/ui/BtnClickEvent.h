#pragma once
// Click feedback for the button on this object (added when missing): a click disables the button
// and punches its scale for 0.05 s; then the scale comes back, the button is enabled again and
// every object of Object is set active (ClickOpen) or inactive. Clicks during the punch are not
// delivered.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"
#include "engine/ui/Button.h"

namespace keel {

class BtnClickEvent : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "BtnClickEvent";

    std::vector<engine::Ref<engine::SceneObject>> Object;
    bool ClickOpen = true;

    engine::Button* GetButton() const { return button_.Get(); }

    // "ClickOpen" (true/false); the objects are code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;

private:
    void OnClicked();
    void AfterPunch();

    engine::Ref<engine::Button> button_;
    engine::Vector3 scale_;
};

}  // namespace keel

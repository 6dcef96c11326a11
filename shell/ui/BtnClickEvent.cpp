/*
 * Chains a click through callbacks: the listener added in Awake calls OnClicked, whose tween calls
 * AfterPunch on completion. Both callbacks hold the component by Ref and do nothing once it is
 * destroyed.
 */
#include "shell/ui/BtnClickEvent.h"

#include <nlohmann/json.hpp>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/FieldReader.h"
#include "engine/tweening/Tweens.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<BtnClickEvent>();

}  // namespace

void BtnClickEvent::Awake() {
    button_ = GetSceneObject().GetOrAddComponent<Button>();
    // Taken before any punch, so AfterPunch can restore the resting scale whatever value the tween
    // left.
    scale_ = GetNode().LocalScale();
    button_->OnClick().AddListener([self = Ref<BtnClickEvent>(this)] {
        if (self) self->OnClicked();
    });
}

void BtnClickEvent::OnClicked() {
    button_->SetEnabled(false);
    Tweens::PunchScale(button_->GetSceneObject(), {0.1F, 0.1F, 0.1F}, 0.05F, 10, 1)
        ->OnComplete([self = Ref<BtnClickEvent>(this)] {
            if (self) self->AfterPunch();
        });
}

void BtnClickEvent::AfterPunch() {
    // The button may be destroyed while the punch runs; the listed objects then keep their active
    // state.
    if (!button_) return;
    button_->GetNode().SetLocalScale(scale_);
    button_->SetEnabled(true);
    for (const auto& object : Object)
        if (object) object->SetActive(ClickOpen);
}

void BtnClickEvent::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "ClickOpen", ClickOpen);
}

nlohmann::json BtnClickEvent::Serialize() const { return {{"ClickOpen", ClickOpen}}; }

}  // namespace keel

/*
 * Turns pointer events into a repeating action. The handlers registered by Awake only switch
 * onpree and forward down and up; the repeating happens in Update, which compares the clock with
 * last on every frame while onpree is set. A firing starts the punch first and then calls press.
 */
#include "shell/ui/BtnPress.h"

#include <nlohmann/json.hpp>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/FieldReader.h"
#include "engine/core/Ref.h"
#include "engine/tweening/Tweens.h"
#include "shell/core/Format.h"
#include "shell/core/SceneHelpers.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<BtnPress>();

}  // namespace

void BtnPress::Awake() {
    oldScale = GetNode().LocalScale();
    RegisterHandlers();
}

// The handlers outlive nothing: they hold the component by handle, so a trigger left behind by a
// destroyed BtnPress does nothing.
void BtnPress::RegisterHandlers() {
    const Ref<BtnPress> self(this);
    SceneObject& object = GetSceneObject();
    UtilsExtend::OnEvent(object, EventTriggerType::PointerDown, [self](BaseEventData&) {
        if (!self) return;
        self->onpree = true;
        if (self->down) self->down();
    });
    UtilsExtend::OnEvent(object, EventTriggerType::PointerUp, [self](BaseEventData&) {
        if (!self) return;
        self->onpree = false;
        if (self->up) self->up();
    });
    UtilsExtend::OnEvent(object, EventTriggerType::Drop, [self](BaseEventData&) {
        if (self) self->onpree = false;
    });
}

void BtnPress::ResetEvent() {
    onpree = false;
    // Cancelling has to come before registering, since it would otherwise remove the new handlers
    // as well.
    UtilsExtend::EventCancel(GetNode(), false);
    RegisterHandlers();
}

void BtnPress::Update() {
    if (!onpree) return;
    const int64_t now = UtilsExtend::CurTimeOfMills();
    // The gap must be exceeded, not just reached: with gapMills 200 and last 1000, a frame at 1200
    // waits and one at 1201 fires.
    if (now - last <= gapMills) return;
    last = now;
    const Ref<BtnPress> self(this);
    // Dividing milliseconds by 2000 gives half the interval in seconds: a gap of 200 punches for
    // 0.1 s.
    Tweens::PunchScale(GetSceneObject(), oldScale * 0.1F, static_cast<float>(gapMills) / 2000.0F, 10, 1)
        ->OnComplete([self] {
            // Returns to the scale saved in Awake, so repeated punches cannot add up to a drift.
            if (self) self->GetNode().SetLocalScale(self->oldScale);
        });
    if (press) press();
}

void BtnPress::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    if (const auto gap = fields.find("gapMills"); gap != fields.end()) {
        // A missing key keeps the current gap, while a fraction or a string is rejected rather
        // than converted.
        if (!gap->is_number_integer())
            throw std::invalid_argument(std::string(kTypeName) + ".gapMills: expected a whole number");
        gapMills = gap->get<int64_t>();
    }
}

nlohmann::json BtnPress::Serialize() const { return {{"gapMills", gapMills}}; }

namespace UtilsExtend {

BtnPress& OnPress(SceneObject& obj, std::function<void()> call, int gap) {
    // A second call on the same object reuses its component and replaces the earlier action and
    // gap.
    auto* button = obj.GetOrAddComponent<BtnPress>();
    button->OnPressStart(std::move(call), gap);
    return *button;
}

}  // namespace UtilsExtend

}  // namespace keel

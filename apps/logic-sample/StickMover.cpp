// Moves a sprite with the showcase's joystick: while the MoveStick is dragged, the target's UI
// rectangle travels along the stick's direction at `speed` pixels per second, kept inside its
// parent's rectangle. At the end of each drag it logs "logic-sample: joystick left the sprite
// at (x, y)" (its anchored position, whole pixels); where the ring is when a drag begins and
// after it ends is logged too ("logic-sample: joystick ring under the finger at (x, y)", "...
// back at rest at (x, y)", window pixels from the top left).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/ui/UIRect.h"
#include "shell/ui/MoveStick.h"

namespace logic_sample {
namespace {

using keel::engine::Vector2;

class StickMover : public keel::engine::Component {
public:
    // "stick" and "target": paths below this object; "speed" in pixels per second.
    void Deserialize(const nlohmann::json& fields) {
        stickPath_ = fields.value("stick", stickPath_);
        targetPath_ = fields.value("target", targetPath_);
        speed_ = fields.value("speed", speed_);
    }

    void Start() override {
        const auto* stickNode = GetSceneObject().GetNode().Find(stickPath_);
        const auto* targetNode = GetSceneObject().GetNode().Find(targetPath_);
        keel::MoveStick* stick = stickNode ? stickNode->GetSceneObject().GetComponent<keel::MoveStick>() : nullptr;
        target_ = targetNode ? keel::engine::UIRect::Of(targetNode->GetSceneObject()) : nullptr;
        if (stick == nullptr || !target_) {
            keel::engine::Log::Error("logic-sample: the joystick or its sprite is missing");
            return;
        }
        stick_ = stick;
        stick->dragDirection = [this](Vector2 direction) { direction_ = direction; };
        stick->onBeginDrag = [this] { LogRing("under the finger"); };
        stick->onEndDrag = [this] {
            direction_ = {};
            if (!target_) return;
            const Vector2 at = target_->AnchoredPosition();
            keel::engine::Log::Info(fmt::format("logic-sample: joystick left the sprite at ({}, {})", std::lround(at.x),
                                                std::lround(at.y)));
            LogRing("back at rest");
        };
    }

    void Update() override {
        if (!target_ || (direction_.x == 0 && direction_.y == 0)) return;
        const float step = speed_ * keel::engine::Time::DeltaTime();
        Vector2 at = target_->AnchoredPosition();
        at.x += direction_.x * step;
        at.y += direction_.y * step;
        // The target sits on its parent's centre; it may go as far as its own edge meets the parent's.
        if (const auto* parent = target_->GetSceneObject().Parent()) {
            if (const auto* area = keel::engine::UIRect::Of(*parent)) {
                const Vector2 room{(area->Size().x - target_->Size().x) / 2, (area->Size().y - target_->Size().y) / 2};
                at.x = std::clamp(at.x, -room.x, room.x);
                at.y = std::clamp(at.y, -room.y, room.y);
            }
        }
        target_->SetAnchoredPosition(at);
    }

private:
    // Where the ring (the stick's base) is on the screen, in window pixels from the top left.
    void LogRing(std::string_view when) const {
        if (!stick_ || !stick_->selfRect) return;
        const keel::engine::Vector3 at = stick_->selfRect->GetNode().Position();
        keel::engine::Log::Info(fmt::format("logic-sample: joystick ring {} at ({}, {})", when, std::lround(at.x),
                                            std::lround(static_cast<float>(keel::engine::Screen::Height()) - at.y)));
    }

    keel::engine::Ref<keel::MoveStick> stick_;
    std::string stickPath_ = "Stick";
    std::string targetPath_ = "Target";
    float speed_ = 300;
    keel::engine::Ref<keel::engine::UIRect> target_;
    Vector2 direction_;
};

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<StickMover>("StickMover");
    return true;
}();

}  // namespace
}  // namespace logic_sample

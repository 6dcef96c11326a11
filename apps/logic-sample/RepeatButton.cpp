/*
 * Turns a held pointer into a series of OnRepeat calls: the press fires the first, Update counts
 * down to the others, and the release passes the total to OnRelease.
 */
#include "RepeatButton.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace logic_sample {

void RepeatButton::Deserialize(const nlohmann::json& fields) {
    delay_ = std::max(0.0F, fields.value("delay", delay_));
    // The floor lets the loop in Update end, since each pass must add time.
    interval_ = std::max(0.01F, fields.value("interval", interval_));
}

void RepeatButton::OnPointerDown(keel::engine::PointerEventData&) {
    held_ = true;
    fired_ = 0;
    Fire();
    untilNext_ = delay_;
}

void RepeatButton::OnPointerUp(keel::engine::PointerEventData&) {
    if (!held_) return;
    held_ = false;
    OnRelease(fired_);
}

void RepeatButton::Update() {
    if (!held_) return;
    untilNext_ -= keel::engine::Time::UnscaledDeltaTime();
    // A long frame catches up: at -0.1 with interval 0.08 it fires twice, leaving 0.06.
    while (untilNext_ <= 0) {
        Fire();
        untilNext_ += interval_;
    }
}

void RepeatButton::Fire() { OnRepeat(++fired_); }

[[maybe_unused]] const bool kRegistered = [] {
    keel::engine::ComponentRegistry::Global().Register<RepeatButton>(std::string(RepeatButton::kTypeName));
    return true;
}();

}  // namespace logic_sample

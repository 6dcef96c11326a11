#pragma once
// A button that repeats while it is held: one press fires at once, then, after `delay` seconds
// of holding, again every `interval` seconds until the pointer is released (real time, so a
// paused game still repeats). OnRepeat receives how many times this press has fired so far.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/ui/EventHandlers.h"

namespace logic_sample {

class RepeatButton : public keel::engine::Component,
                     public keel::engine::IPointerDownHandler,
                     public keel::engine::IPointerUpHandler {
public:
    static constexpr std::string_view kTypeName = "RepeatButton";

    std::function<void(int)> OnRepeat = [](int) {};
    std::function<void(int)> OnRelease = [](int) {};

    // "delay" and "interval" in seconds.
    void Deserialize(const nlohmann::json& fields);

    void OnPointerDown(keel::engine::PointerEventData& data) override;
    void OnPointerUp(keel::engine::PointerEventData& data) override;
    void Update() override;

private:
    void Fire();

    float delay_ = 0.4F;
    float interval_ = 0.08F;
    bool held_ = false;
    int fired_ = 0;
    float untilNext_ = 0;
};

}  // namespace logic_sample

#pragma once
// A heartbeat: punches the object's scale by 0.1 over speed seconds, linear, restarting forever.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/tweening/Tweener.h"

namespace keel {

class PunchScale : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "PunchScale";

    float speed = 1;  // the punch duration in seconds

    // The running punch (set when the component is set up).
    const std::shared_ptr<engine::Tweener>& Punch() const { return punch_; }

    // "speed" (seconds).
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;

private:
    std::shared_ptr<engine::Tweener> punch_;
};

}  // namespace keel

#pragma once
// Bobs the object back and forth on each enabled local axis: on its first frame one random whole
// k in [0, 10) and one random d in [0, 2) are drawn, and each enabled axis (x, y, z) moves from c
// to c + gap + k over d + time seconds, in-out sine, forever back and forth. Disabling pauses the
// tweens, enabling plays them again.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/tweening/Tweener.h"

namespace keel {

class Floating : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "Floating";

    bool x = false;
    bool y = false;
    bool z = false;
    int32_t gap = 10;
    float time = 1;
    std::shared_ptr<engine::Tweener> ax;
    std::shared_ptr<engine::Tweener> ay;
    std::shared_ptr<engine::Tweener> az;

    // "x", "y", "z" (true/false), "gap" (whole number), "time" (seconds).
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace keel

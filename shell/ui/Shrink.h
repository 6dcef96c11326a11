#pragma once
// Pulses the object's UI image between transparent and opaque at perUpdateAlpha x 50 alpha a
// second: fading out from the frame its alpha reaches 1, fading in from the frame it reaches 0.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/Image.h"

namespace keel {

class Shrink : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "Shrink";

    engine::Ref<engine::Image> img;
    float perUpdateAlpha = 0.01F;
    bool revert = false;  // fading out

    // "perUpdateAlpha".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;
    void Update() override;
};

}  // namespace keel

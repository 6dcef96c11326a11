#pragma once
// A bar drawn between two points: FlashPosition sets the UI rectangle's width to 100 x the
// points' distance (its height stays what it was at set-up), puts it at their midpoint (in the
// points' own units) and turns it along them, its first child turned back so it stays upright.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"
#include "engine/ui/UIRect.h"

namespace keel {

class RootMark : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "RootMark";

    engine::Vector2 startPoint;
    engine::Vector2 endPoint;
    engine::Ref<engine::UIRect> rect;
    float y = 0;  // the rectangle's height at set-up

    void SetStartPoint(engine::Vector2 p) { startPoint = p; }
    void SetEndPoint(engine::Vector2 p) { endPoint = p; }
    void FlashPosition();

    void Awake() override;
};

}  // namespace keel

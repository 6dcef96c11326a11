/*
 * Scales a copy of the stored colour's alpha for drawing, and moves colour, raycast flag and
 * enabled state between the members and JSON fields.
 */
#include "engine/ui/Graphic.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {

UIRect& Graphic::RectTransform() const { return *GetSceneObject().GetOrAddComponent<UIRect>(); }

Color Graphic::DrawnColor() const {
    Color c = color_;
    c.a *= CanvasGroup::EffectiveAlpha(GetSceneObject());
    return c;
}

void Graphic::ReadGraphicFields(const nlohmann::json& fields, std::string_view typeName) {
    fields::RequireObject(fields, typeName);
    fields::ReadColor(fields, typeName, "color", color_);
    fields::ReadBool(fields, typeName, "raycastTarget", raycastTarget_);
    // The local starts at the current state and SetEnabled runs only when the field was read, so a
    // template without it causes no enable change.
    if (bool enabled = Enabled(); fields::ReadBool(fields, typeName, "enabled", enabled)) SetEnabled(enabled);
}

nlohmann::json Graphic::Serialize() const {
    return {
        {"color", {color_.r, color_.g, color_.b, color_.a}}, {"raycastTarget", raycastTarget_}, {"enabled", Enabled()}};
}

}  // namespace keel::engine

#pragma once
// The base of the UI components that draw something: a colour multiplied into what they show.
// Shown while the component is enabled and its object active (Component::IsActiveAndEnabled).
// A raycast target is what pointer input hits (GraphicRaycaster); its UI rectangle is its area.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace keel::engine {

class UIRect;

class Graphic : public Component {
public:
    const Color& GetColor() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }
    bool RaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }
    // The UI rectangle of this graphic's object (added with the graphic when missing).
    UIRect& RectTransform() const;
    // The colour with the alpha of the canvas groups above it folded in: what is drawn.
    Color DrawnColor() const;

    // Sets the fields present in a template's field object and leaves the others as they are:
    // "color" [r, g, b] or [r, g, b, a], "raycastTarget" and "enabled" true/false. Throws std::invalid_argument,
    // naming the field, when a value has the wrong form.
    virtual void Deserialize(const nlohmann::json& fields) { ReadGraphicFields(fields, "Graphic"); }
    // The field values Deserialize takes, so a copy of the object gets the same ones.
    virtual nlohmann::json Serialize() const;

protected:
    // The members every graphic reads; typeName goes into error texts.
    void ReadGraphicFields(const nlohmann::json& fields, std::string_view typeName);

private:
    Color color_ = Color::White();
    bool raycastTarget_ = true;
};

}  // namespace keel::engine

#pragma once
// The base of the UI components that draw something: a colour multiplied into what they show.
// Shown while the component is enabled and its object active (Component::IsActiveAndEnabled).
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace keel::engine {

class Graphic : public Component {
public:
    const Color& GetColor() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }

    // Sets the fields present in a template's field object and leaves the others as they are:
    // "color" [r, g, b] or [r, g, b, a], "enabled" true/false. Throws std::invalid_argument,
    // naming the field, when a value has the wrong form.
    virtual void Deserialize(const nlohmann::json& fields) { ReadGraphicFields(fields, "Graphic"); }
    // The field values Deserialize takes, so a copy of the object gets the same ones.
    virtual nlohmann::json Serialize() const;

protected:
    // The members every graphic reads; typeName goes into error texts.
    void ReadGraphicFields(const nlohmann::json& fields, std::string_view typeName);

private:
    Color color_ = Color::White();
};

}  // namespace keel::engine

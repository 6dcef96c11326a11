#include "engine/ui/Graphic.h"

#include <nlohmann/json.hpp>

#include "engine/ui/FieldReader.h"

namespace keel::engine {

void Graphic::ReadGraphicFields(const nlohmann::json& fields, std::string_view typeName) {
    fields::RequireObject(fields, typeName);
    fields::ReadColor(fields, typeName, "color", color_);
    if (bool enabled = Enabled(); fields::ReadBool(fields, typeName, "enabled", enabled)) SetEnabled(enabled);
}

nlohmann::json Graphic::Serialize() const {
    return {{"color", {color_.r, color_.g, color_.b, color_.a}}, {"enabled", Enabled()}};
}

}  // namespace keel::engine

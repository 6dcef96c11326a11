#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/ui/FieldReader.h"

namespace keel::engine {

void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

void Image::Deserialize(const nlohmann::json& fields) {
    ReadGraphicFields(fields, kTypeName);
    if (float amount = 0; fields::ReadFloat(fields, kTypeName, "fillAmount", amount)) SetFillAmount(amount);
}

nlohmann::json Image::Serialize() const {
    auto fields = Graphic::Serialize();
    fields["fillAmount"] = fillAmount_;
    return fields;
}

}  // namespace keel::engine

/*
 * Takes sprite, fill and type settings from code or JSON and writes them back out. The sprite is
 * held as a pointer and as a name, so a name that matches no known sprite can still be saved.
 * SetSprite registers its sprite, which lets a later Deserialize find it by name.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/Sprite.h"
#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {

// clamp would hand a NaN back, since its comparisons are all false, so it is caught first.
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

void Image::Deserialize(const nlohmann::json& fields) {
    ReadGraphicFields(fields, kTypeName);
    if (float amount = 0; fields::ReadFloat(fields, kTypeName, "fillAmount", amount)) SetFillAmount(amount);
    if (int type = 0; fields::ReadInt(fields, kTypeName, "type", type)) {
        // Checked before the cast so that an out-of-range number never reaches type_. Fields read
        // above are already applied when this throws.
        if (type < 0 || type > 3) throw std::invalid_argument("Image.type must be 0 to 3");
        type_ = static_cast<Type>(type);
    }
    if (int method = 0; fields::ReadInt(fields, kTypeName, "fillMethod", method)) {
        if (method < 0 || method > 4) throw std::invalid_argument("Image.fillMethod must be 0 to 4");
        fillMethod_ = static_cast<FillMethod>(method);
    }
    fields::ReadInt(fields, kTypeName, "fillOrigin", fillOrigin_);
    if (fields::ReadString(fields, kTypeName, "sprite", spriteName_))
        if (auto known = KnownAssets<Sprite>::Find(spriteName_)) sprite_ = std::move(known);
}

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    KnownAssets<Sprite>::Remember(sprite);
    // The name is read before the move below, which leaves the parameter empty.
    spriteName_ = sprite ? sprite->Name() : std::string();
    sprite_ = std::move(sprite);
}

void Image::SetNativeSize() {
    if (!sprite_) return;
    RectTransform().SetSizeDelta(sprite_->GetRect().size());
}

nlohmann::json Image::Serialize() const {
    auto fields = Graphic::Serialize();
    fields["fillAmount"] = fillAmount_;
    fields["type"] = static_cast<int>(type_);
    fields["fillMethod"] = static_cast<int>(fillMethod_);
    fields["fillOrigin"] = fillOrigin_;
    fields["sprite"] = sprite_ ? sprite_->Name() : spriteName_;
    return fields;
}

}  // namespace keel::engine

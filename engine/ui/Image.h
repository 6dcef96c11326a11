#pragma once
// A UI image: a sprite (optional; without one a plain rectangle of the colour is shown), a colour
// and a fill amount in [0, 1], the part of the image shown — progress bars set it. The image type
// says how the sprite covers the rectangle; a filled image shows the fill amount along its fill
// method. SetNativeSize sizes the UI rectangle to the sprite's pixels.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace keel::engine {

class Sprite;

class Image : public Graphic {
public:
    static constexpr std::string_view kTypeName = "Image";
    enum class Type : int { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod : int { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    Type GetType() const { return type_; }
    void SetType(Type type) { type_ = type; }
    FillMethod GetFillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method) { fillMethod_ = method; }
    // 0 starts the fill at the left (bottom) edge, 1 at the right (top).
    int FillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin) { fillOrigin_ = origin; }
    // Sets the UI rectangle's size delta to the sprite's size in pixels; nothing without a sprite.
    void SetNativeSize();
    // The name of the sprite a template asks for; whoever loads the template resolves it.
    const std::string& SpriteName() const { return spriteName_; }

    float FillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; a NaN counts as 0.
    void SetFillAmount(float amount);

    const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite);

    // Graphic's members, "fillAmount" (a number, clamped), "type" (0-3), "fillMethod" (0-4),
    // "fillOrigin" and "sprite" (a name: a sprite some image was given before resolves to it, so
    // copies keep their sprite; other names are left for whoever loads the template). Asset references such as the
    // sprite are not resolved here: whoever loads the template sets them.
    void Deserialize(const nlohmann::json& fields) override;
    nlohmann::json Serialize() const override;

private:
    std::shared_ptr<Sprite> sprite_;
    std::string spriteName_;
    float fillAmount_ = 1;
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    int fillOrigin_ = 0;
};

}  // namespace keel::engine

#pragma once
// A UI image: a sprite (optional; without one a plain rectangle of the colour is shown), a colour
// and a fill amount in [0, 1], the part of the image shown — progress bars set it.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/ui/Graphic.h"

namespace keel::engine {

class Sprite;

class Image : public Graphic {
public:
    static constexpr std::string_view kTypeName = "Image";

    float FillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; a NaN counts as 0.
    void SetFillAmount(float amount);

    const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> sprite) { sprite_ = std::move(sprite); }

    // Graphic's members and "fillAmount" (a number, clamped). Asset references such as the
    // sprite are not resolved here: whoever loads the template sets them.
    void Deserialize(const nlohmann::json& fields) override;
    nlohmann::json Serialize() const override;

private:
    std::shared_ptr<Sprite> sprite_;
    float fillAmount_ = 1;
};

}  // namespace keel::engine

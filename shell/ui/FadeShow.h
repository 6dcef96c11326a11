#pragma once
// A twinkle: a looping sprite clip at a random rate (3 to 19 frames a second) that jumps to a
// random place on the screen at the end of every loop and picks a new rate.
#include <memory>
#include <span>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "shell/ui/SrcAnimator.h"

namespace keel {

class FadeShow : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "FadeShow";

    engine::Ref<SrcAnimator> anima;  // added to this object when it is created
    std::string path;                // not read by the twinkle

    void SetClips(std::span<const std::shared_ptr<engine::Sprite>> sprites);

    void Awake() override;

private:
    void Relocate();
};

}  // namespace keel

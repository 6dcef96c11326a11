#pragma once
// Five animation clips of a character for the logic module; no behaviour.
#include <memory>

#include "engine/assets/AnimationClip.h"
#include "engine/core/Component.h"

namespace keel {

class AnimationList : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "AnimationList";

    std::shared_ptr<engine::AnimationClip> idle;
    std::shared_ptr<engine::AnimationClip> move;
    std::shared_ptr<engine::AnimationClip> die;
    std::shared_ptr<engine::AnimationClip> atk;
    std::shared_ptr<engine::AnimationClip> hit;
};

}  // namespace keel

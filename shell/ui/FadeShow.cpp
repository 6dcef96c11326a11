/*
 * Drives a SrcAnimator that Awake adds, so SetClips must come after it. SetClips picks the first
 * rate; each completed loop then calls Relocate for a new place and rate.
 */
#include "shell/ui/FadeShow.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "shell/core/RandomNames.h"
#include "shell/ui/AnimationList.h"

namespace keel {

using namespace engine;

namespace {

[[maybe_unused]] const bool kRegistered = engine::RegisterGlobally<FadeShow, AnimationList>();

}  // namespace

void FadeShow::Awake() { anima = GetSceneObject().AddComponent<SrcAnimator>(); }

void FadeShow::SetClips(std::span<const std::shared_ptr<Sprite>> sprites) {
    anima->SetClips(sprites, UtilsExtend::RandomRange(3, 20), true);
    // The Ref makes the callback do nothing once this component is gone.
    anima->OnComplete(
        [self = Ref<FadeShow>(this)] {
            if (self) self->Relocate();
        },
        false);
}

void FadeShow::Relocate() {
    const int w = Screen::Width();
    const int h = Screen::Height();
    // A width of 1080 gives x from -540 to 539.
    const auto x = static_cast<float>(UtilsExtend::RandomRange(-w / 2, w / 2));
    const auto y = static_cast<float>(UtilsExtend::RandomRange(-h / 2, h / 2));
    GetNode().SetLocalPosition({x, y, 0});
    anima->speedTime = 1.0F / static_cast<float>(UtilsExtend::RandomRange(3, 20));
}

}  // namespace keel

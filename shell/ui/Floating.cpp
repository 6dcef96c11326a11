/*
 * Start builds one endless tween for each enabled axis, and the enable and disable hooks play or
 * pause those same tweens. The axis flags, gap and time are read once in Start, so later changes
 * to them don't affect running tweens.
 */
#include "shell/ui/Floating.h"

#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/tweening/Tweens.h"
#include "shell/core/RandomNames.h"

namespace keel {

using namespace engine;

namespace {

std::shared_ptr<Tweener> Bob(std::shared_ptr<Tweener> tween) {
    tween->SetEase(TweenEase::InOutSine).SetLoops(-1, LoopMode::Yoyo);
    return tween;
}

}  // namespace

void Floating::Start() {
    const int k = UtilsExtend::RandomRange(0, 10);
    const float d = UtilsExtend::RandomRange(0.0F, 2.0F);
    // One draw serves all axes, which keeps them in step: gap 10 and k 4 move x from 100 to 114.
    const float rise = static_cast<float>(gap + k);
    const float duration = d + time;
    SceneObject& object = GetSceneObject();
    const Vector3 c = GetNode().LocalPosition();
    if (x) ax = Bob(Tweens::LocalMoveX(object, c.x + rise, duration));
    if (y) ay = Bob(Tweens::LocalMoveY(object, c.y + rise, duration));
    if (z) az = Bob(Tweens::LocalMoveZ(object, c.z + rise, duration));
}

void Floating::OnEnable() {
    // A tween is null when its axis is off or Start has not run yet.
    for (const auto& tween : {ax, ay, az})
        if (tween) tween->Play();
}

void Floating::OnDisable() {
    for (const auto& tween : {ax, ay, az})
        if (tween) tween->Pause();
}

void Floating::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "x", x);
    fields::ReadBool(fields, kTypeName, "y", y);
    fields::ReadBool(fields, kTypeName, "z", z);
    int g = gap;
    // Without a value in the fields, gap keeps its default.
    if (fields::ReadInt(fields, kTypeName, "gap", g)) gap = g;
    fields::ReadFloat(fields, kTypeName, "time", time);
}

nlohmann::json Floating::Serialize() const { return {{"x", x}, {"y", y}, {"z", z}, {"gap", gap}, {"time", time}}; }

}  // namespace keel

#include "engine/ui/Canvas.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

std::vector<Canvas*>& EnabledList() {
    static std::vector<Canvas*> list;
    return list;
}

}  // namespace

// Components are not added from Awake (the object is walking its component list then): the
// rectangle links itself when it comes later, or is added by the first child that asks for it.
void Canvas::Awake() {
    if (auto* rect = UIRect::Of(GetSceneObject())) rect->canvas_ = this;
}

void Canvas::OnEnable() {
    auto& list = EnabledList();
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Canvas::OnDisable() { std::erase(EnabledList(), this); }

void Canvas::OnDestroy() {
    std::erase(EnabledList(), this);
    if (auto* rect = GetSceneObject().GetComponent<UIRect>(); rect != nullptr && rect->canvas_ == this)
        rect->canvas_ = nullptr;
}

UIRect& Canvas::RectTransform() {
    auto* rect = GetSceneObject().GetOrAddComponent<UIRect>();
    rect->canvas_ = this;
    return *rect;
}

const std::vector<Canvas*>& Canvas::AllEnabled() { return EnabledList(); }

bool Canvas::IsRootCanvas() const {
    for (const SceneObject* o = GetSceneObject().Parent(); o != nullptr; o = o->Parent())
        if (const Canvas* c = o->GetComponent<Canvas>(); c != nullptr && c->Enabled()) return false;
    return true;
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (const SceneObject* o = GetSceneObject().Parent(); o != nullptr; o = o->Parent())
        if (Canvas* c = o->GetComponent<Canvas>(); c != nullptr && c->Enabled()) root = c;
    return root;
}

const Camera* Canvas::EventCamera() {
    Canvas* root = RootCanvas();
    return root->renderMode_ == RenderMode::ScreenSpaceOverlay ? nullptr : root->worldCamera_;
}

bool Canvas::DrivesItsRectangle() const {
    if (renderMode_ == RenderMode::WorldSpace || !Enabled()) return false;
    return IsRootCanvas();
}

void Canvas::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    if (int mode = 0; fields::ReadInt(fields, kTypeName, "renderMode", mode)) {
        if (mode < 0 || mode > 2) throw std::invalid_argument("Canvas.renderMode must be 0, 1 or 2");
        renderMode_ = static_cast<RenderMode>(mode);
    }
    fields::ReadBool(fields, kTypeName, "overrideSorting", overrideSorting_);
    fields::ReadInt(fields, kTypeName, "sortingOrder", sortingOrder_);
    fields::ReadFloat(fields, kTypeName, "planeDistance", planeDistance_);
}

nlohmann::json Canvas::Serialize() const {
    return {{"renderMode", static_cast<int>(renderMode_)},
            {"overrideSorting", overrideSorting_},
            {"sortingOrder", sortingOrder_},
            {"planeDistance", planeDistance_}};
}

void CanvasGroup::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0F, 1.0F); }

namespace {

// Visits the enabled groups from the object upward until one ignores its parents.
template <class Visit>
void ForEachGroup(const SceneObject& object, Visit visit) {
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        const auto* group = o->GetComponent<CanvasGroup>();
        if (group == nullptr || !group->Enabled()) continue;
        if (!visit(*group) || group->IgnoreParentGroups()) return;
    }
}

}  // namespace

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        alpha *= g.Alpha();
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { return allowed = g.Interactable(); });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { return allowed = g.BlocksRaycasts(); });
    return allowed;
}

void CanvasGroup::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    if (float a = 1; fields::ReadFloat(fields, kTypeName, "alpha", a)) SetAlpha(a);
    fields::ReadBool(fields, kTypeName, "interactable", interactable_);
    fields::ReadBool(fields, kTypeName, "blocksRaycasts", blocksRaycasts_);
    fields::ReadBool(fields, kTypeName, "ignoreParentGroups", ignoreParentGroups_);
}

nlohmann::json CanvasGroup::Serialize() const {
    return {{"alpha", alpha_},
            {"interactable", interactable_},
            {"blocksRaycasts", blocksRaycasts_},
            {"ignoreParentGroups", ignoreParentGroups_}};
}

}  // namespace keel::engine

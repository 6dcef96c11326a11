#pragma once
// A canvas: the root of a tree of UI objects that is drawn and hit-tested together.
//
// Render modes: screen-space overlay (0) draws over everything in screen pixels; screen-space
// camera (1) is the same screen-sized canvas seen through a camera; world space (2) is a
// rectangle in the world like any object. A root canvas in screen space is sized to the Screen.
// A nested canvas belongs to its parent canvas unless it overrides sorting; then it is drawn as a
// layer of its own at its sorting order. Enabled canvases are listed for the drawing order.
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace keel::engine {

class Camera;
class UIRect;

enum class RenderMode : int { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
public:
    static constexpr std::string_view kTypeName = "Canvas";

    RenderMode GetRenderMode() const { return renderMode_; }
    void SetRenderMode(RenderMode mode) { renderMode_ = mode; }
    bool OverrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    // The camera of a screen-space-camera or world-space canvas (not owned; may be null).
    const Camera* WorldCamera() const { return worldCamera_; }
    void SetWorldCamera(const Camera* camera) { worldCamera_ = camera; }
    float PlaneDistance() const { return planeDistance_; }
    void SetPlaneDistance(float distance) { planeDistance_ = distance; }

    // The canvas's UI rectangle (added when missing; not from Awake or OnEnable).
    UIRect& RectTransform();
    // No canvas above it.
    bool IsRootCanvas() const;
    // The topmost canvas of this one's tree (itself when it is a root).
    Canvas* RootCanvas();
    // The camera screen points are measured with for this canvas: null for an overlay canvas.
    const Camera* EventCamera();
    // A root canvas in screen space: its rectangle is the Screen.
    bool DrivesItsRectangle() const;
    // Whether this canvas draws as a layer of its own (a root, or a nested canvas overriding sorting).
    bool IsLayer() const { return overrideSorting_ || IsRootCanvas(); }

    // Every enabled canvas on an active object, in the order they were enabled.
    static const std::vector<Canvas*>& AllEnabled();

    // "renderMode" (0, 1, 2), "overrideSorting", "sortingOrder", "planeDistance".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    bool overrideSorting_ = false;
    int sortingOrder_ = 0;
    float planeDistance_ = 100;
    const Camera* worldCamera_ = nullptr;
};

// Fades a UI subtree: the alpha multiplies down the tree; without interactable its selectables
// take no input; without blocksRaycasts its graphics are not hit.
class CanvasGroup : public Component {
public:
    static constexpr std::string_view kTypeName = "CanvasGroup";

    float Alpha() const { return alpha_; }
    // Clamped to [0, 1].
    void SetAlpha(float alpha);
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool BlocksRaycasts() const { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    bool IgnoreParentGroups() const { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // The product of the alphas of the enabled groups on the object and above it.
    static float EffectiveAlpha(const SceneObject& object);
    static bool AllowsInteraction(const SceneObject& object);
    static bool AllowsRaycasts(const SceneObject& object);

    // "alpha", "interactable", "blocksRaycasts", "ignoreParentGroups".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

}  // namespace keel::engine

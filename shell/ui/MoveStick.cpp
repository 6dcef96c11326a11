#include "shell/ui/MoveStick.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScreenPoint.h"

namespace keel {

using namespace engine;

namespace {

constexpr std::string_view kTypeName = "MoveStick";

[[maybe_unused]] const bool kRegistered = [] {
    ComponentRegistry::Global().Register<MoveStick>(std::string(kTypeName));
    return true;
}();

UIRect* RectOf(const Node* node) { return node != nullptr ? UIRect::Of(node->GetSceneObject()) : nullptr; }

Image* ImageOf(const UIRect* rect) { return rect != nullptr ? rect->GetSceneObject().GetComponent<Image>() : nullptr; }

// The joystick's parts, which the engine cannot check at compile time: a missing one fails the
// frame's call with an error the frame loop logs, as any missing reference would.
template <class T>
T& Required(const Ref<T>& part, const char* what) {
    if (!part) throw std::logic_error(std::string("MoveStick: no ") + what);
    return *part;
}

// The angle from +x to (a, b) in degrees, counter-clockwise, brought into [0, 360).
float KnobAngle(float a, float b) {
    const float d = std::sqrt((1.0F * 1.0F + 0.0F * 0.0F) * (a * a + b * b));
    float angle = d < 1e-15F ? 0.0F : std::acos(std::clamp((1.0F * a + 0.0F * b) / d, -1.0F, 1.0F)) * 57.29578F;
    if (1.0F * b - 0.0F * a < 0) angle = -angle;
    return angle < 0 ? angle + 360.0F : angle;
}

}  // namespace

void MoveStick::Awake() { TakeRectangles(); }

void MoveStick::TakeRectangles() {
    selfRect = UIRect::Of(GetSceneObject());
    parentRect = RectOf(GetNode().Parent());
}

void MoveStick::Start() {
    if (!selfRect) TakeRectangles();  // the rectangle was added after this component
    const auto* rootCanvas = GetNode().Root().GetSceneObject().GetComponent<Canvas>();
    worldCamera = rootCanvas != nullptr && rootCanvas->GetRenderMode() != RenderMode::ScreenSpaceOverlay;
    if (!center && selfRect) center = RectOf(selfRect->GetNode().GetChild(0));
    if (selfRect) {
        radius = selfRect->SizeDelta().x * 0.5F;
        restPosition_ = selfRect->AnchoredPosition();
    }
    dragEvent = [this] { ReportDrag(); };
    selfImg = ImageOf(selfRect.Get());
    centerImg = ImageOf(center.Get());
}

void MoveStick::Update() {
    if (!open) return;
    if (Input::TouchCount() == 0) {
        if (lastTouch && drag) {
            Required(center, "knob").GetNode().SetLocalPosition({});
            if (selfRect) selfRect->SetAnchoredPosition(restPosition_);
            if (onEndDrag) onEndDrag();
            SetAlpha(false);
        }
        lastTouch = false;
        drag = false;
        return;
    }
    Follow(Input::GetTouch(0).position);
}

void MoveStick::Follow(Vector2 screenPos) {
    const Vector3 position{screenPos.x, screenPos.y, 0};
    if (!lastTouch) {
        if (InRectRange(screenPos)) {
            lastClickPosition = position;
            lastTouch = true;
        }
    } else if (drag) {
        SetCenter(screenPos);
        if (dragEvent) dragEvent();
    } else if (Vector3::Distance(lastClickPosition, position) >= deltaMin) {
        SetCirclePosition(screenPos);
        drag = true;
        SetAlpha(true);
        if (onBeginDrag) onBeginDrag();
    }
}

void MoveStick::SetAlpha(bool a) {
    if (!endFade) return;
    if (selfImg) selfImg->SetEnabled(a);
    if (centerImg) centerImg->SetEnabled(a);
}

void MoveStick::FlashPosition() {
    Node& knob = Required(center, "knob").GetNode();
    const Vector3 v = knob.LocalPosition();
    const float m = v.Magnitude();
    direction = m > 0.00001F ? v / m : Vector3{};
    if (onCircle || v.x * v.x + v.y * v.y > radius * radius) knob.SetLocalPosition(direction * radius);
}

const Camera* MoveStick::EventCamera() const { return worldCamera ? Camera::Main() : nullptr; }

bool MoveStick::InRectRange(Vector2 screenPos) const {
    return ScreenPoint::RectangleContains(Required(parentRect, "touch area"), screenPos, EventCamera());
}

// The point measured in a rectangle's local space is where a child's pivot sits, which is the
// child's local position; its anchored position differs from that by the anchor reference (the
// touch area's pivot need not be its middle). The node's local position is set, and the
// rectangle takes it over as its anchored position.
void MoveStick::PlaceAt(UIRect& rect, Vector2 local) {
    Node& node = rect.GetNode();
    node.SetLocalPosition({local.x, local.y, node.LocalPosition().z});
}

bool MoveStick::SetCirclePosition(Vector2 screenPos) {
    if (!InRectRange(screenPos)) return false;
    PlaceAt(Required(selfRect, "base"), ScreenPosToLocalPos(*parentRect, screenPos));
    return true;
}

void MoveStick::SetCenter(Vector2 screenPos) {
    PlaceAt(Required(center, "knob"), ScreenPosToLocalPos(Required(selfRect, "base"), screenPos));
    FlashPosition();
}

Vector2 MoveStick::ScreenPosToLocalPos(const UIRect& rt, Vector2 pos) const {
    return ScreenPoint::ToLocalPointInRectangle(rt, pos, EventCamera()).value_or(Vector2{});
}

void MoveStick::ReportDrag() {
    if (dragDirection) dragDirection({direction.x, direction.y});
    if (onDraging) {
        const Vector3 knob = Required(center, "knob").GetNode().LocalPosition();
        onDraging(KnobAngle(knob.x, knob.y));
    }
}

void MoveStick::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "endFade", endFade);
    fields::ReadBool(fields, kTypeName, "onCircle", onCircle);
    fields::ReadBool(fields, kTypeName, "open", open);
}

nlohmann::json MoveStick::Serialize() const { return {{"endFade", endFade}, {"onCircle", onCircle}, {"open", open}}; }

}  // namespace keel

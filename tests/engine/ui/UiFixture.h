#pragma once
// A screen-space canvas with a ray caster and an event system, 1080 x 1920, so screen points are
// canvas pixels; Box adds a raycast-target image at a rectangle in screen pixels.
#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        Screen::SetResolution(1080, 1920);
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>()->RectTransform();
        canvas->AddComponent<GraphicRaycaster>();
        events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    }

    // An image whose rectangle is (x, y, w, h) in screen pixels, anchored at the parent's
    // bottom-left corner.
    static Image* Box(const char* name, SceneObject* parent, Rect r) {
        SceneObject* object = SceneObject::Create(name, parent);
        auto* rect = object->AddComponent<UIRect>();
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta(r.size());
        rect->SetAnchoredPosition(r.position());
        return object->AddComponent<Image>();
    }

    void Tap(Vector2 at) {
        Input::BeginTouch(0, at);
        player.Step(kFrame);
        Input::EndTouch(0);
        player.Step(kFrame);
    }

    // A finger down at from, moved in equal steps to to over the given frames, then lifted.
    void Drag(Vector2 from, Vector2 to, int frames) {
        Input::BeginTouch(0, from);
        player.Step(kFrame);
        for (int i = 1; i <= frames; ++i) {
            Input::MoveTouch(0, Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(frames)));
            player.Step(kFrame);
        }
        Input::EndTouch(0);
        player.Step(kFrame);
    }

    static constexpr float kFrame = 1.0F / 60;
    Player player;
    SceneObject* canvas = nullptr;
    EventSystem* events = nullptr;
};

}  // namespace keel::engine

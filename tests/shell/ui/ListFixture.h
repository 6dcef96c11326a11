#pragma once
// A scroll list as a screen would hold it: a canvas 1080 x 1920 with an event system; the list
// object (a raycast-target background) at the screen's bottom-left with a ScrollView, a masked
// viewport and a content rectangle hanging from the viewport's top-left; a cell template with
// an image and a text label. Drags are fed to Input and run through Player::Step.
#include <gtest/gtest.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"

namespace keel {

class ListFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0F / 60;

    ListFixture() {
        engine::Screen::SetResolution(1080, 1920);
        canvas = engine::SceneObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>()->RectTransform();
        canvas->AddComponent<engine::GraphicRaycaster>();
        engine::SceneObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
        prefab = engine::SceneObject::Create("Cell");
        prefab->AddComponent<engine::UIRect>()->SetSizeDelta({100, 100});
        prefab->AddComponent<engine::Image>();
        prefab->AddComponent<engine::TextLabel>();
        prefab->SetActive(false);
    }

    // The list object, inactive so that the caller configures its list component before it wakes.
    engine::SceneObject* MakeList(engine::Vector2 size, bool vertical) {
        list = engine::SceneObject::Create("List", canvas);
        list->SetActive(false);
        auto* rect = list->AddComponent<engine::UIRect>();
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition({0, 0});
        list->AddComponent<engine::Image>();
        scroll = list->AddComponent<engine::ScrollView>();
        scroll->SetHorizontal(!vertical);
        scroll->SetVertical(vertical);
        engine::SceneObject* viewportObject = engine::SceneObject::Create("Viewport", list);
        auto* viewport = viewportObject->AddComponent<engine::UIRect>();
        viewport->SetAnchorMin({0, 0});
        viewport->SetAnchorMax({1, 1});
        viewport->SetSizeDelta({0, 0});
        viewport->SetAnchoredPosition({0, 0});
        viewportObject->AddComponent<engine::RectMask>();
        content = engine::SceneObject::Create("Content", viewportObject)->AddComponent<engine::UIRect>();
        if (vertical) {
            content->SetAnchorMin({0, 1});
            content->SetAnchorMax({1, 1});
            content->SetPivot({0.5F, 1});
            content->SetSizeDelta({0, 0});
        } else {
            content->SetAnchorMin({0, 0});
            content->SetAnchorMax({0, 1});
            content->SetPivot({0, 0.5F});
            content->SetSizeDelta({0, 0});
        }
        content->SetAnchoredPosition({0, 0});
        scroll->SetViewport(viewport);
        scroll->SetContent(content);
        return list;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) player.Step(kFrame);
    }

    // A finger down at from, moved in equal steps to to over the frames; lifted when release.
    void Drag(engine::Vector2 from, engine::Vector2 to, int frames, bool release = true) {
        engine::Input::BeginTouch(0, from);
        player.Step(kFrame);
        for (int i = 1; i <= frames; ++i) {
            engine::Input::MoveTouch(0, engine::Vector2::Lerp(from, to, static_cast<float>(i) / frames));
            player.Step(kFrame);
        }
        if (!release) return;
        engine::Input::EndTouch(0);
        player.Step(kFrame);
    }

    engine::Player player;
    engine::SceneObject* canvas = nullptr;
    engine::SceneObject* prefab = nullptr;
    engine::SceneObject* list = nullptr;
    engine::ScrollView* scroll = nullptr;
    engine::UIRect* content = nullptr;
};

}  // namespace keel

// EndlessScroll on a 100,000-item list of varying heights, scrolled by its scroll view for 600
// frames (down, then back up): the frame cost and the re-binds per frame, beside the same scroll view and frame loop
// without the list component (the baseline: what the list adds is the difference).
#include <benchmark/benchmark.h>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"
#include "shell/ui/EndlessScroll.h"

namespace {

using namespace keel::engine;
using keel::EndlessScroll;

constexpr int kItems = 100'000;
constexpr int kFrames = 600;
constexpr float kFrame = 1.0F / 60;

UIRect* Stretch(SceneObject* object) {
    auto* rect = object->AddComponent<UIRect>();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({1, 1});
    rect->SetSizeDelta({0, 0});
    rect->SetAnchoredPosition({0, 0});
    return rect;
}

// A 600 x 1000 vertical scroll view on a screen canvas; with the list when withList.
struct ListScene {
    explicit ListScene(bool withList) {
        Screen::SetResolution(1080, 1920);
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>()->RectTransform();
        SceneObject* prefab = SceneObject::Create("Cell");
        prefab->AddComponent<UIRect>();
        prefab->AddComponent<Image>();
        prefab->AddComponent<TextLabel>();
        prefab->SetActive(false);
        SceneObject* list = SceneObject::Create("List", canvas);
        list->SetActive(false);
        auto* rect = list->AddComponent<UIRect>();
        rect->SetSizeDelta({600, 1000});
        scroll = list->AddComponent<ScrollView>();
        scroll->SetHorizontal(false);
        SceneObject* viewport = SceneObject::Create("Viewport", list);
        scroll->SetViewport(Stretch(viewport));
        viewport->AddComponent<RectMask>();
        content = SceneObject::Create("Content", viewport)->AddComponent<UIRect>();
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5F, 1});
        content->SetSizeDelta({0, 11'000'000});
        content->SetAnchoredPosition({0, 0});
        scroll->SetContent(content);
        if (withList) {
            endless = list->AddComponent<EndlessScroll>();
            endless->Prefab = prefab;
            endless->ItemSpacing = 4;
            endless->OnHeight = [](int32_t i) { return 80 + (i * 37) % 61; };
            endless->OnFill = [this](int32_t, SceneObject*) { ++fills; };
        }
        list->SetActive(true);
        if (endless != nullptr) endless->InitData(kItems);
        player.Step(kFrame);
        fills = 0;
    }

    // One frame of steady scrolling at 3000 units a second, down the list or back up, so that
    // every run scrolls through the middle of the list and never rests at an end.
    void Frame(bool down) {
        scroll->SetVelocity({0, down ? 3000.0F : -3000.0F});
        player.Step(kFrame);
    }

    Player player;
    ScrollView* scroll = nullptr;
    UIRect* content = nullptr;
    EndlessScroll* endless = nullptr;
    int64_t fills = 0;
};

void Report(benchmark::State& state, int64_t fills) {
    const auto frames = static_cast<double>(state.iterations()) * kFrames;
    // Seconds per frame (shown with an SI prefix: "2.5u" is 2.5 microseconds).
    state.counters["frame_time"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fills_per_frame"] = static_cast<double>(fills) / frames;
}

void BM_EndlessScroll_100k_600Frames(benchmark::State& state) {
    ListScene scene(true);
    bool down = true;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) scene.Frame(down);
        down = !down;
    }
    Report(state, scene.fills);
    state.counters["content_y"] = scene.content->AnchoredPosition().y;
}
BENCHMARK(BM_EndlessScroll_100k_600Frames)->Unit(benchmark::kMillisecond);

void BM_EndlessScroll_100k_600Frames_Baseline(benchmark::State& state) {
    ListScene scene(false);
    bool down = true;
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) scene.Frame(down);
        down = !down;
    }
    Report(state, 0);
}
BENCHMARK(BM_EndlessScroll_100k_600Frames_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

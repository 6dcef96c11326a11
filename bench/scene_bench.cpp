// The per-frame cost of sprite-renderer visibility (1,000 renderers checked against a moving
// camera every frame) beside the same frame loop over the same objects each carrying a component
// whose LateUpdate does nothing (what the frame loop itself costs per component), and a physics
// ray cast over 1,000 colliders beside one over a single collider.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/BoxCollider.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Physics.h"
#include "engine/scene/SphereCollider.h"
#include "engine/scene/SpriteRenderer.h"

namespace {

using namespace keel::engine;

constexpr int kObjects = 1000;
constexpr float kFrame = 1.0F / 60;

// The baseline's stand-in for a renderer: visited by the same pass, doing nothing.
class IdleLateUpdate final : public Component {
public:
    void LateUpdate() override {}
};

// kObjects objects on a 40 x 25 grid two units apart, seen by an orthographic camera that pans
// across them, so renderers keep coming into and leaving its view.
struct SpriteField {
    explicit SpriteField(bool withRenderers) {
        SceneObject* cameraObject = SceneObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        camera = cameraObject->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetScreenSize(1080, 1920);
        camera->GetNode().SetPosition({0, 0, -10});
        auto sprite = std::make_shared<Sprite>("bench_p/tile", nullptr, Rect(0, 0, 100, 100), Vector2(0.5F, 0.5F));
        for (int i = 0; i < kObjects; ++i) {
            SceneObject* object = SceneObject::Create("tile");
            object->GetNode().SetPosition({static_cast<float>(i % 40) * 2, static_cast<float>(i / 40) * 2, 0});
            if (withRenderers)
                object->AddComponent<SpriteRenderer>()->SetSprite(sprite);
            else
                object->AddComponent<IdleLateUpdate>();
        }
        player.Step(kFrame);
    }
    void Frame() {
        x = x > 80 ? 0 : x + 0.5F;
        camera->GetNode().SetPosition({x, 20, -10});
        player.Step(kFrame);
    }

    Player player;
    Camera* camera = nullptr;
    float x = 0;
};

void BM_SpriteVisibility_1000Renderers(benchmark::State& state) {
    SpriteField field(true);
    for (auto _ : state) field.Frame();
}
BENCHMARK(BM_SpriteVisibility_1000Renderers)->Unit(benchmark::kMicrosecond);

void BM_SpriteVisibility_1000Renderers_Baseline(benchmark::State& state) {
    SpriteField field(false);
    for (auto _ : state) field.Frame();
}
BENCHMARK(BM_SpriteVisibility_1000Renderers_Baseline)->Unit(benchmark::kMicrosecond);

// Boxes and spheres in alternation along x; the ray runs down onto the middle one.
void RaycastOver(benchmark::State& state, int colliders) {
    Player player;
    for (int i = 0; i < colliders; ++i) {
        SceneObject* object = SceneObject::Create("collider");
        object->GetNode().SetPosition({static_cast<float>(i - colliders / 2) * 3, 0, 0});
        if (i % 2 == 0)
            object->AddComponent<BoxCollider>();
        else
            object->AddComponent<SphereCollider>();
    }
    const Ray ray({0, 10, 0}, {0, -1, 0});
    int hits = 0;
    for (auto _ : state) {
        const auto hit = Physics::Raycast(ray);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_PhysicsRaycast_1000Colliders(benchmark::State& state) { RaycastOver(state, kObjects); }
BENCHMARK(BM_PhysicsRaycast_1000Colliders)->Unit(benchmark::kMicrosecond);

void BM_PhysicsRaycast_1000Colliders_Baseline(benchmark::State& state) { RaycastOver(state, 1); }
BENCHMARK(BM_PhysicsRaycast_1000Colliders_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

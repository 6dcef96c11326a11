// Particles and tile maps in the off-screen target at 1280 x 720, each frame timed beside a plain
// SDL2 loop drawing the same quads into an SDL software renderer of the same size (the baseline).
//
// - 10,000 live particles (a steady fountain: 5,000 born a second, each living two seconds) with a
//   sprite: our frame is the simulation step plus the draw. Two baselines draw the same 10,000
//   textured quads, built once: one SDL_RenderCopy each, tinted (the faster, "ratio"), and all
//   in one SDL_RenderGeometry call ("ratio_geometry"). Budget: a 60 Hz frame (16.7 ms); goal:
//   ratio <= 1.5.
// - A tile map of 32-pixel cells scrolled by the camera, 100 x 100 beside 1,000 x 1,000: the
//   frame costs what the screen shows (about 41 x 23 cells), so both rows should be alike. The
//   baseline is a hand-culled loop of SDL_RenderCopy calls from the same atlas.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Bitmap.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/TileMap.h"
#include "support/SoftwareTarget.h"

namespace {

using namespace keel::engine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrame = 1.0F / 60;
constexpr double kBudgetUs = 1e6 / 60;
constexpr float kPixelsPerUnit = 32;  // the camera's scale: a tile is one unit

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

Bitmap Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Bitmap bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap.Pixel(x, y);
            p[0] = static_cast<uint8_t>(r ^ (x * 8));
            p[1] = g;
            p[2] = static_cast<uint8_t>(b ^ (y * 8));
            p[3] = 255;
        }
    return bitmap;
}

// The scene: an orthographic main camera at 32 pixels a unit, centred on the origin.
struct Scene {
    Scene() {
        Log::SetConsoleEnabled(false);
        Screen::SetResolution(kWidth, kHeight);
        auto* object = SceneObject::Create("Main Camera");
        object->SetTag(std::string(Camera::kMainCameraTag));
        object->GetNode().SetPosition({0, 0, -10});
        camera = object->AddComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kHeight / kPixelsPerUnit / 2);
    }
    Player player;
    Camera* camera = nullptr;
    std::unique_ptr<RenderDevice> device = RenderDevice::Offscreen(kWidth, kHeight);
    UiRenderer renderer;
};

class PlainSdl {
public:
    PlainSdl() = default;
    ~PlainSdl() {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    }
    PlainSdl(const PlainSdl&) = delete;
    PlainSdl& operator=(const PlainSdl&) = delete;

    void Upload(const Bitmap& bitmap) { texture_ = target_.Upload(bitmap); }
    void Clear() {
        SDL_SetRenderDrawColor(renderer_, 26, 26, 31, 255);
        SDL_RenderClear(renderer_);
    }
    void Geometry(const std::vector<SDL_Vertex>& vertices) {
        SDL_RenderGeometry(renderer_, texture_, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
    }
    void Copy(const SDL_Rect& from, const SDL_FRect& to) { SDL_RenderCopyF(renderer_, texture_, &from, &to); }
    void Copy(const SDL_FRect& to, SDL_Color tint) {
        SDL_SetTextureColorMod(texture_, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture_, tint.a);
        SDL_RenderCopyF(renderer_, texture_, nullptr, &to);
    }
    void Present() { SDL_RenderPresent(renderer_); }

private:
    keel::bench::SoftwareTarget target_{kWidth, kHeight};
    SDL_Renderer* renderer_ = target_.Renderer();
    SDL_Texture* texture_ = nullptr;
};

void BM_TenThousandParticlesBesidePlainSdl(benchmark::State& state) {
    Scene scene;
    const Bitmap dot = Filled(8, 8, 255, 200, 80);
    const auto texture = Texture::FromPng("dot", EncodePng(dot));
    auto* object = SceneObject::Create("fountain");
    object->SetActive(false);
    object->GetNode().SetPosition({0, -8, 0});
    auto* system = object->AddComponent<ParticleSystem>();
    system->SetMaxParticles(10'000);
    system->SetEmissionRate(5'000);
    system->SetStartLifetime({2, 2});
    system->SetStartSpeed({4, 9});
    system->SetStartSize({0.2F, 0.5F});
    system->SetSizeOverLifetime(0.5F);
    system->SetColorOverLifetime(Color(1, 0.4F, 0.4F, 0.2F));
    system->SetGravityModifier(0.5F);
    system->SetShapeAngle(40);
    system->SetSprite(std::make_shared<Sprite>("dot", texture, Rect(0, 0, 8, 8), Vector2(0.5F, 0.5F), 8.0F));
    object->SetActive(true);
    for (int i = 0; i < 150; ++i) scene.player.Step(kFrame);  // past the first lifetime: steady
    scene.renderer.DrawFrame(*scene.device);

    // The baseline's quads: the particles' places, sizes and colours of this moment, built once.
    PlainSdl plain;
    plain.Upload(dot);
    std::vector<SDL_Vertex> quads;
    for (const Particle& p : system->Particles()) {
        const Vector3 s = scene.camera->WorldToScreenPoint(system->WorldPosition(p));
        const float half = system->SizeOf(p) * kPixelsPerUnit / 2;
        const Color c = system->ColorOf(p);
        const SDL_Color color{static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255),
                              static_cast<uint8_t>(c.b * 255), static_cast<uint8_t>(c.a * 255)};
        const float x = s.x, y = kHeight - s.y;
        const SDL_Vertex a{{x - half, y + half}, color, {0, 1}}, b{{x - half, y - half}, color, {0, 0}};
        const SDL_Vertex cc{{x + half, y - half}, color, {1, 0}}, d{{x + half, y + half}, color, {1, 1}};
        quads.insert(quads.end(), {a, b, cc, a, cc, d});
    }

    std::vector<std::pair<SDL_FRect, SDL_Color>> rects;
    for (size_t i = 0; i < quads.size(); i += 6)
        rects.push_back({SDL_FRect{quads[i + 1].position.x, quads[i + 1].position.y,
                                   quads[i + 2].position.x - quads[i + 1].position.x,
                                   quads[i].position.y - quads[i + 1].position.y},
                         quads[i].color});
    Clock::duration simulate{}, draw{}, baseline{}, copies{};
    size_t live = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        scene.player.Step(kFrame);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(scene.renderer.DrawFrame(*scene.device));
        const auto t2 = Clock::now();
        plain.Clear();
        plain.Geometry(quads);
        plain.Present();
        const auto t3 = Clock::now();
        plain.Clear();
        for (const auto& [to, color] : rects) plain.Copy(to, color);
        plain.Present();
        copies += Clock::now() - t3;
        baseline += t3 - t2;
        simulate += t1 - t0;
        draw += t2 - t1;
        live += system->ParticleCount();
    }
    const auto n = static_cast<double>(state.iterations());
    const double ours = (Microseconds(simulate) + Microseconds(draw)) / n;
    state.counters["particles"] = static_cast<double>(live) / n;
    state.counters["us_frame"] = ours;
    state.counters["us_simulate"] = Microseconds(simulate) / n;
    state.counters["us_draw"] = Microseconds(draw) / n;
    state.counters["sdl_us_frame"] = Microseconds(copies) / n;
    state.counters["ratio"] = ours / (Microseconds(copies) / n);
    state.counters["sdl_geometry_us_frame"] = Microseconds(baseline) / n;
    state.counters["ratio_geometry"] = ours / (Microseconds(baseline) / n);
    state.counters["budget_us"] = kBudgetUs;
    state.counters["in_budget"] = ours <= kBudgetUs ? 1 : 0;
}
BENCHMARK(BM_TenThousandParticlesBesidePlainSdl)->Unit(benchmark::kMicrosecond);

// Each iteration scrolls the camera diagonally across the map (wrapping inside it) and draws a
// frame; the baseline culls the same view by hand and copies each cell's tile from the atlas.
void BM_TileMapScrolledBesidePlainSdl(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    Scene scene;
    Bitmap atlasPixels(64, 32);
    for (int tile = 0; tile < 2; ++tile) {
        const Bitmap t = Filled(32, 32, tile == 0 ? 60 : 30, tile == 0 ? 170 : 90, tile == 0 ? 50 : 200);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) std::copy_n(t.Pixel(x, y), 4, atlasPixels.Pixel(tile * 32 + x, y));
    }
    const auto atlas = Texture::FromPng("atlas", EncodePng(atlasPixels));
    auto* map = SceneObject::Create("map")->AddComponent<TileMap>();
    map->SetTiles({std::make_shared<Sprite>("atlas/grass", atlas, Rect(0, 0, 32, 32), Vector2(0.5F, 0.5F), 32.0F),
                   std::make_shared<Sprite>("atlas/water", atlas, Rect(32, 0, 32, 32), Vector2(0.5F, 0.5F), 32.0F)});
    map->SetSize(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map->SetTile(x, y, (x * 7 + y * 3) % 5 == 0 ? 1 : 0);
    PlainSdl plain;
    plain.Upload(atlasPixels);
    const float halfW = kWidth / kPixelsPerUnit / 2, halfH = kHeight / kPixelsPerUnit / 2;
    const float travel = static_cast<float>(side) - 2 * halfW - 1;
    Node& eye = scene.camera->GetNode();
    float along = 0;
    Clock::duration ours{}, baseline{};
    size_t cells = 0;
    for (auto _ : state) {
        along = std::fmod(along + 0.37F, travel);
        const Vector3 at{halfW + along, halfH + along * 0.5F, -10};
        eye.SetPosition(at);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(scene.renderer.DrawFrame(*scene.device));
        const auto t1 = Clock::now();
        plain.Clear();
        const int x0 = static_cast<int>(std::floor(at.x - halfW)), x1 = static_cast<int>(std::floor(at.x + halfW));
        const int y0 = static_cast<int>(std::floor(at.y - halfH)), y1 = static_cast<int>(std::floor(at.y + halfH));
        for (int y = std::max(y0, 0); y <= std::min(y1, side - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, side - 1); ++x) {
                const int tile = map->GetTile(x, y);
                const SDL_FRect to{(static_cast<float>(x) - (at.x - halfW)) * kPixelsPerUnit,
                                   kHeight - (static_cast<float>(y + 1) - (at.y - halfH)) * kPixelsPerUnit,
                                   kPixelsPerUnit, kPixelsPerUnit};
                plain.Copy({tile * 32, 0, 32, 32}, to);
                ++cells;
            }
        plain.Present();
        baseline += Clock::now() - t1;
        ours += t1 - t0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["map_cells"] = static_cast<double>(side) * side;
    state.counters["cells_frame"] = static_cast<double>(cells) / n;
    state.counters["us_frame"] = Microseconds(ours) / n;
    state.counters["sdl_us_frame"] = Microseconds(baseline) / n;
    state.counters["ratio"] = Microseconds(ours) / Microseconds(baseline);
}
BENCHMARK(BM_TileMapScrolledBesidePlainSdl)->ArgName("side")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

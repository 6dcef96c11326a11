// The game's round screen (the showcase, its login and lobby screens switched off as a round
// does) in the off-screen target at 1280 x 720: the scene is built from the demo content's own
// canvas template and textures (its logic-module components are left out; the list is filled
// with 10,000 rows here instead), resolved through HUResources as the module does.
// Each frame is timed beside a plain SDL2 loop that copies the same number of textured
// rectangles, at the drawn graphics' own places and sizes, into an SDL software renderer of the
// same size (the baseline; goal: ratio <= 1.25). Also: texture uploads per steady frame (goal 0),
// and the heap taken by 1,000 cached textures beside their raw pixel bytes.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/SpriteSheet.h"
#include "engine/assets/Template.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Bitmap.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"
#include "shell/resources/HUResources.h"
#include "shell/resources/TemplateAssets.h"
#include "shell/ui/EndlessScroll.h"
#include "support/Files.h"
#include "support/SoftwareTarget.h"

namespace {

namespace fs = std::filesystem;
using namespace keel::engine;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kFrame = 1.0F / 60;

fs::path DemoContent() { return fs::path(KEEL_SOURCE_DIR) / "apps/keel-player/demo-content"; }

// ui_p as keel-content builds it: one texture per PNG, its sprite described by the file beside it.
std::shared_ptr<AssetBundle> UiBundle() {
    AssetBundleWriter writer("ui_p");
    for (const auto& entry : fs::directory_iterator(DemoContent() / "ui_p")) {
        if (entry.path().extension() != ".png") continue;
        const std::string stem = entry.path().stem().string();
        const fs::path sheetFile = entry.path().parent_path() / (stem + ".sprite.json");
        const nlohmann::json sheet =
            fs::exists(sheetFile) ? nlohmann::json::parse(keel::test::ReadText(sheetFile)) : nlohmann::json();
        const auto png = keel::test::ReadText(entry.path());
        writer.Add("ui_p/" + stem, AssetType::Texture, "ui_p/" + stem + ".png", {png.begin(), png.end()},
                   SpriteSheetDescriptors(sheet.is_null() ? nullptr : &sheet, stem));
    }
    return AssetBundle::LoadFromMemory(writer.Write());
}

void FillRow(int32_t index, SceneObject* cell) {
    for (const char* name : {"txtIndex", "txtName", "txtAmount"})
        if (const Node* node = cell->GetNode().Find(name))
            node->GetSceneObject().GetComponent<TextLabel>()->SetText(fmt::format("{} {}", name[3], index + 1));
}

// The showcase as the player shows it, in its first frames.
struct Showcase {
    Showcase() {
        Screen::SetResolution(kWidth, kHeight);
        keel::HUResources::AddAssetBundle(UiBundle());
        const auto stored = Template::FromJsonText(
            "prefab_p/canvas", keel::test::ReadText(DemoContent() / "prefab_p/canvas.template.json"));
        Log::SetConsoleEnabled(false);  // the logic module's components are unknown here
        root = Instantiate(*stored);
        Log::SetConsoleEnabled(true);
        keel::TemplateAssets::Resolve(*root);
        // The game's busiest screen is a round: the login and lobby screens have slid away.
        for (const char* screen : {"Login", "Lobby"})
            if (const Node* node = root->GetNode().Find(screen)) node->GetSceneObject().SetActive(false);
        SceneObject& list = root->GetNode().Find("ListCard/List")->GetSceneObject();
        scroll = list.GetComponent<ScrollView>();
        auto* endless = list.GetComponent<keel::EndlessScroll>();
        endless->OnHeight = [](int32_t) { return 56; };
        endless->OnFill = FillRow;
        endless->InitData(10'000);
        for (int i = 0; i < 3; ++i) player.Step(kFrame);
    }
    ~Showcase() { keel::HUResources::RemoveAllAssetBundle(false); }

    // The screen rectangles (y down) and sprites of the graphics a frame draws, in tree order.
    struct Quad {
        SDL_Rect rect;
        std::shared_ptr<Texture> texture;
        SDL_Color color;
    };
    std::vector<Quad> Quads() const {
        std::vector<Quad> quads;
        Collect(root->GetNode(), quads);
        return quads;
    }
    static void Collect(const Node& node, std::vector<Quad>& quads) {
        const SceneObject& object = node.GetSceneObject();
        if (!object.ActiveInHierarchy()) return;
        if (const auto* graphic = object.GetComponent<Graphic>(); graphic != nullptr && graphic->Enabled()) {
            const Rect r = UIRect::Of(object)->WorldRect();
            const auto* image = dynamic_cast<const Image*>(graphic);
            const Color c = graphic->GetColor();
            quads.push_back({{static_cast<int>(r.x), static_cast<int>(kHeight - r.y - r.height),
                              static_cast<int>(r.width), static_cast<int>(r.height)},
                             image != nullptr && image->GetSprite() ? image->GetSprite()->GetTexture() : nullptr,
                             {static_cast<Uint8>(c.r * 255), static_cast<Uint8>(c.g * 255),
                              static_cast<Uint8>(c.b * 255), static_cast<Uint8>(c.a * 255)}});
        }
        for (const Node* child : node.Children()) Collect(*child, quads);
    }

    Player player;
    SceneObject* root = nullptr;
    ScrollView* scroll = nullptr;
};

// The baseline: a software renderer over a 1280 x 720 RGBA surface copying textured rectangles.
class PlainSdl {
public:
    PlainSdl() = default;
    ~PlainSdl() {
        for (auto& [asset, texture] : textures_) SDL_DestroyTexture(texture);
    }
    PlainSdl(const PlainSdl&) = delete;
    PlainSdl& operator=(const PlainSdl&) = delete;

    // Textures made up front: the loop itself only copies.
    void Prepare(const std::vector<Showcase::Quad>& quads) {
        for (const auto& q : quads) TextureOf(q.texture.get());
    }
    void Frame(const std::vector<Showcase::Quad>& quads, size_t count) {
        SDL_SetRenderDrawColor(renderer_, 26, 26, 31, 255);
        SDL_RenderClear(renderer_);
        for (size_t i = 0; i < count; ++i) {
            const auto& q = quads[i % quads.size()];
            SDL_Texture* texture = TextureOf(q.texture.get());
            SDL_SetTextureColorMod(texture, q.color.r, q.color.g, q.color.b);
            SDL_SetTextureAlphaMod(texture, q.color.a);
            SDL_RenderCopy(renderer_, texture, nullptr, &q.rect);
        }
        SDL_RenderPresent(renderer_);
    }

private:
    SDL_Texture* TextureOf(const Texture* asset) {
        auto& texture = textures_[asset];
        if (texture != nullptr) return texture;
        Bitmap bitmap(1, 1);
        std::fill(bitmap.rgba.begin(), bitmap.rgba.end(), uint8_t{255});
        if (asset != nullptr) bitmap = *DecodePng(asset->PngBytes());
        texture = target_.Upload(bitmap);
        return texture;
    }

    keel::bench::SoftwareTarget target_{kWidth, kHeight};
    SDL_Renderer* renderer_ = target_.Renderer();
    std::map<const Texture*, SDL_Texture*> textures_;
};

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Each iteration: one showcase frame through the UI renderer, then the plain SDL2 loop with as
// many rectangles. With scrolling, the list moves between frames (cells re-bound, new glyphs).
void BM_ShowcaseFrameBesidePlainSdl(benchmark::State& state) {
    const bool scrolling = state.range(0) != 0;
    Showcase showcase;
    auto device = RenderDevice::Offscreen(kWidth, kHeight);
    UiRenderer renderer;
    const size_t elements = renderer.DrawFrame(*device);  // warm: textures and glyphs cached
    const auto quads = showcase.Quads();
    PlainSdl plain;
    plain.Prepare(quads);
    const size_t uploadsBefore = device->TextureUploads();
    Clock::duration ours{}, baseline{};
    bool down = true;
    int frame = 0;
    for (auto _ : state) {
        if (scrolling) {
            if (++frame % 120 == 0) down = !down;
            showcase.scroll->SetVelocity({0, down ? 1500.0F : -1500.0F});
            showcase.player.Step(kFrame);
        }
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(renderer.DrawFrame(*device));
        const auto t1 = Clock::now();
        plain.Frame(quads, elements);
        baseline += Clock::now() - t1;
        ours += t1 - t0;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["us_frame"] = Microseconds(ours) / n;
    state.counters["us_element"] = Microseconds(ours) / n / static_cast<double>(elements);
    state.counters["sdl_us_frame"] = Microseconds(baseline) / n;
    state.counters["ratio"] = Microseconds(ours) / Microseconds(baseline);
    state.counters["uploads_frame"] = static_cast<double>(device->TextureUploads() - uploadsBefore) / n;
}
BENCHMARK(BM_ShowcaseFrameBesidePlainSdl)->ArgName("scrolling")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// 1,000 distinct 32 x 32 textures drawn once each, so the device decodes, uploads and caches
// them: the heap that adds, beside the raw RGBA bytes of the same pixels (the baseline).
void BM_MemoryOf1000CachedTextures(benchmark::State& state) {
    constexpr int kTextures = 1000;
    constexpr int kSide = 32;
    std::vector<std::shared_ptr<Texture>> textures;
    for (int i = 0; i < kTextures; ++i) {
        Bitmap bitmap(kSide, kSide);
        for (size_t p = 0; p < bitmap.rgba.size(); ++p) bitmap.rgba[p] = static_cast<uint8_t>(p * 7 + i);
        textures.push_back(Texture::FromPng(fmt::format("t{}", i), EncodePng(bitmap)));
    }
    const Vertex quad[] = {
        {0, 0, Color(1, 1, 1, 1), 0, 0}, {8, 0, Color(1, 1, 1, 1), 1, 0}, {0, 8, Color(1, 1, 1, 1), 0, 1}};
    double bytes = 0;
    size_t cached = 0;
    for (auto _ : state) {
        auto device = RenderDevice::Offscreen(64, 64);
        const size_t before = HeapInUse();
        device->BeginFrame(Color(0, 0, 0, 1));
        for (const auto& texture : textures) device->DrawTriangles(texture, quad);
        bytes = static_cast<double>(HeapInUse()) - static_cast<double>(before);
        cached = device->CachedTextures();
    }
    const double raw = double{kTextures} * kSide * kSide * 4;
    state.counters["cached"] = static_cast<double>(cached);
    state.counters["KiB_per_1000"] = bytes / 1024;
    state.counters["raw_KiB_per_1000"] = raw / 1024;
    state.counters["ratio"] = bytes / raw;
}
BENCHMARK(BM_MemoryOf1000CachedTextures)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

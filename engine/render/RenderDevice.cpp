#include "engine/render/RenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/assets/Texture.h"
#include "engine/core/Log.h"
#include "engine/render/GlyphSource.h"
#include "engine/sdk/Clipboard.h"

namespace keel::engine {
namespace {

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); }

SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

[[noreturn]] void FailSdl(const std::string& what) { throw std::runtime_error(what + ": " + SDL_GetError()); }

}  // namespace

struct RenderDevice::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    struct CachedTexture {
        std::weak_ptr<Texture> asset;
        TexturePtr texture;
    };
    std::unordered_map<const Texture*, CachedTexture> textures;
    std::unordered_map<const Glyph*, TexturePtr> glyphs;
    size_t uploads = 0;
    TexturePtr white;  // the texture of untextured triangles

    ~Impl() {
        textures.clear();
        glyphs.clear();
        white.reset();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (surface != nullptr) SDL_FreeSurface(surface);
        if (window != nullptr) {
            ReleaseClipboard();
            SDL_DestroyWindow(window);
            // All of SDL: only a full quit lets go of its session-bus connection.
            SDL_Quit();
        }
    }

    // The window's clipboard is the desktop's while it is open (see Clipboard.h).
    std::shared_ptr<Clipboard> clipboard;
    void ReleaseClipboard() {
        if (!clipboard || &Clipboard::Current() != clipboard.get()) return;
        auto memory = std::make_shared<MemoryClipboard>();
        memory->SetText(clipboard->GetText());
        Clipboard::Install(std::move(memory));
    }

    SDL_Texture* Upload(const Bitmap& bitmap) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, bitmap.width, bitmap.height);
        if (t == nullptr) FailSdl("cannot create a texture");
        SDL_UpdateTexture(t, nullptr, bitmap.rgba.data(), bitmap.width * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        ++uploads;
        return t;
    }

    // The uploaded texture of an asset; none for PNG bytes that do not decode (logged once).
    SDL_Texture* TextureOf(const std::shared_ptr<Texture>& asset) {
        auto it = textures.find(asset.get());
        if (it != textures.end() && it->second.asset.lock() == asset) return it->second.texture.get();
        std::string error;
        auto bitmap = DecodePng(asset->PngBytes(), &error);
        CachedTexture entry{asset, nullptr};
        if (bitmap)
            entry.texture.reset(Upload(*bitmap));
        else
            Log::Error("Cannot decode texture " + asset->Name() + ": " + error);
        SDL_Texture* t = entry.texture.get();
        textures.insert_or_assign(asset.get(), std::move(entry));
        return t;
    }

    SDL_Texture* White() {
        if (!white) {
            Bitmap one(1, 1);
            std::fill(one.rgba.begin(), one.rgba.end(), uint8_t{255});
            white.reset(Upload(one));
            --uploads;  // part of the device, not of the content
        }
        return white.get();
    }
};

RenderDevice::RenderDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RenderDevice::~RenderDevice() = default;

std::unique_ptr<RenderDevice> RenderDevice::Offscreen(int width, int height) {
    auto impl = std::make_unique<Impl>();
    impl->surface =
        SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_RGBA32);
    if (impl->surface == nullptr) FailSdl("cannot create an off-screen surface");
    impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
    if (impl->renderer == nullptr) FailSdl("cannot create the software renderer");
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<RenderDevice>(new RenderDevice(std::move(impl)));
}

std::unique_ptr<RenderDevice> RenderDevice::Window(const std::string& title, int width, int height, float scale) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) FailSdl("cannot open a display");
    auto impl = std::make_unique<Impl>();
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (impl->window == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        FailSdl("cannot open a window");
    }
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (impl->renderer == nullptr) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (impl->renderer == nullptr) FailSdl("cannot create a renderer for the window");
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    impl->clipboard = std::make_shared<SdlClipboard>();
    Clipboard::Install(impl->clipboard);
    return std::unique_ptr<RenderDevice>(new RenderDevice(std::move(impl)));
}

int RenderDevice::Width() const {
    int w = 0;
    SDL_GetRendererOutputSize(impl_->renderer, &w, nullptr);
    return w;
}

int RenderDevice::Height() const {
    int h = 0;
    SDL_GetRendererOutputSize(impl_->renderer, nullptr, &h);
    return h;
}

bool RenderDevice::IsWindow() const { return impl_->window != nullptr; }
void* RenderDevice::NativeWindow() const { return impl_->window; }
size_t RenderDevice::TextureUploads() const { return impl_->uploads; }
size_t RenderDevice::CachedTextures() const { return impl_->textures.size() + impl_->glyphs.size(); }

void RenderDevice::BeginFrame(Color clear) {
    // Assets that are gone give their textures back.
    std::erase_if(impl_->textures, [](const auto& entry) { return entry.second.asset.expired(); });
    SDL_RenderSetClipRect(impl_->renderer, nullptr);
    const SDL_Color c = ToSdl(clear);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(impl_->renderer);
}

void RenderDevice::EndFrame() {
    if (impl_->window != nullptr) SDL_RenderPresent(impl_->renderer);
}

Bitmap RenderDevice::ReadPixels() const {
    Bitmap bitmap(Width(), Height());
    if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, bitmap.rgba.data(), bitmap.width * 4) !=
        0)
        FailSdl("cannot read the frame's pixels");
    return bitmap;
}

void RenderDevice::SetClip(std::optional<Rect> rect) {
    if (!rect) {
        SDL_RenderSetClipRect(impl_->renderer, nullptr);
        return;
    }
    const int x0 = static_cast<int>(std::floor(rect->x));
    const int y0 = static_cast<int>(std::floor(rect->y));
    const int x1 = static_cast<int>(std::ceil(rect->xMax()));
    const int y1 = static_cast<int>(std::ceil(rect->yMax()));
    // SDL reads an empty clip rectangle as "no clipping"; a clip that shows nothing is one
    // pixel outside the target instead.
    const SDL_Rect clip = x1 > x0 && y1 > y0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{-2, -2, 1, 1};
    SDL_RenderSetClipRect(impl_->renderer, &clip);
}

void RenderDevice::DrawTriangles(const std::shared_ptr<Texture>& texture, std::span<const Vertex> vertices) {
    if (vertices.empty()) return;
    SDL_Texture* t = texture ? impl_->TextureOf(texture) : impl_->White();
    if (t == nullptr) return;
    std::vector<SDL_Vertex> out(vertices.size());
    std::transform(vertices.begin(), vertices.end(), out.begin(), [](const Vertex& v) {
        return SDL_Vertex{{v.x, v.y}, ToSdl(v.color), {v.u, v.v}};
    });
    SDL_RenderGeometry(impl_->renderer, t, out.data(), static_cast<int>(out.size()), nullptr, 0);
}

void RenderDevice::DrawRects(const std::shared_ptr<Texture>& texture, std::span<const TexturedRect> rects) {
    if (rects.empty()) return;
    SDL_Texture* t = texture ? impl_->TextureOf(texture) : impl_->White();
    if (t == nullptr) return;
    std::optional<Color> tint;
    for (const TexturedRect& r : rects) {
        if (tint != r.color) {
            const SDL_Color c = ToSdl(r.color);
            SDL_SetTextureColorMod(t, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(t, c.a);
            tint = r.color;
        }
        const SDL_Rect from{static_cast<int>(r.from.x), static_cast<int>(r.from.y), static_cast<int>(r.from.width),
                            static_cast<int>(r.from.height)};
        const SDL_FRect to{r.to.x, r.to.y, r.to.width, r.to.height};
        SDL_RenderCopyF(impl_->renderer, t, &from, &to);
    }
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
}

void RenderDevice::DrawGlyph(const Glyph& glyph, float x, float y, Color color) {
    if (glyph.width == 0 || glyph.height == 0) return;
    auto& slot = impl_->glyphs[&glyph];
    if (!slot) {
        Bitmap bitmap(glyph.width, glyph.height);
        for (size_t i = 0; i < glyph.coverage.size(); ++i) {
            uint8_t* p = bitmap.rgba.data() + i * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = glyph.coverage[i];
        }
        slot.reset(impl_->Upload(bitmap));
        --impl_->uploads;  // glyphs are counted apart from content textures
    }
    const SDL_Color c = ToSdl(color);
    SDL_SetTextureColorMod(slot.get(), c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(slot.get(), c.a);
    const SDL_FRect to{std::round(x), std::round(y), static_cast<float>(glyph.width), static_cast<float>(glyph.height)};
    SDL_RenderCopyF(impl_->renderer, slot.get(), nullptr, &to);
}

}  // namespace keel::engine

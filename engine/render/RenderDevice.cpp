#include "engine/render/RenderDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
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
    TexturePtr white;                 // the texture of untextured triangles
    std::vector<SDL_Vertex> scratch;  // DrawTriangles' triangles, kept to spare an allocation a call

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

namespace {

// Six vertices that make an upright rectangle of one colour whose texture coordinates grow with
// x and y (two triangles sharing a diagonal, as the UI renderer emits every quad): its place on
// the target and the part of the texture it shows, both as fractions. Anything else (rotated,
// mirrored, shaded, a fan) is drawn as triangles.
struct UprightRect {
    SDL_FRect to;
    float u0, v0, u1, v1;
    Color color;
};

std::optional<UprightRect> AsUprightRect(std::span<const Vertex, 6> v) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (const Vertex& p : v) {
        if (p.color.r != v[0].color.r || p.color.g != v[0].color.g || p.color.b != v[0].color.b ||
            p.color.a != v[0].color.a)
            return std::nullopt;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    // Every vertex on a corner, the texture coordinate of each edge the same at both its corners.
    std::optional<float> edge[4];  // u on the left, u on the right, v on top, v at the bottom
    bool corners[4] = {false, false, false, false};
    const auto agree = [](std::optional<float>& slot, float value) {
        if (slot && *slot != value) return false;
        slot = value;
        return true;
    };
    for (const Vertex& p : v) {
        const bool left = p.x == x0, right = p.x == x1, top = p.y == y0, bottom = p.y == y1;
        if (left == right || top == bottom) return std::nullopt;
        if (!agree(edge[left ? 0 : 1], p.u) || !agree(edge[top ? 2 : 3], p.v)) return std::nullopt;
        corners[(right ? 1 : 0) + (bottom ? 2 : 0)] = true;
    }
    if (!(corners[0] && corners[1] && corners[2] && corners[3])) return std::nullopt;
    if (*edge[1] < *edge[0] || *edge[3] < *edge[2]) return std::nullopt;  // mirrored
    // Snapped to whole pixels edge by edge: the renderer truncates a float rectangle's corner and
    // size apart, so two rectangles sharing an edge (the slices of a sliced image) could leave a
    // pixel's gap between them; rounded edges meet exactly.
    const float left = std::round(x0), top = std::round(y0), right = std::round(x1), bottom = std::round(y1);
    return UprightRect{{left, top, right - left, bottom - top}, *edge[0], *edge[2], *edge[1], *edge[3], v[0].color};
}

}  // namespace

void RenderDevice::DrawTriangles(const std::shared_ptr<Texture>& texture, std::span<const Vertex> vertices) {
    if (vertices.empty()) return;
    SDL_Texture* t = texture ? impl_->TextureOf(texture) : impl_->White();
    if (t == nullptr) return;
    // Upright rectangles go as copies (or fills, untextured): the software renderer blits them
    // row by row, where triangles are rasterised pixel by pixel.
    int tw = 1, th = 1;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    std::vector<SDL_Vertex>& out = impl_->scratch;
    out.clear();
    size_t i = 0;
    for (; i + 6 <= vertices.size(); i += 6) {
        const auto rect = AsUprightRect(std::span<const Vertex, 6>(vertices.data() + i, 6));
        if (!rect) {
            for (size_t k = i; k < i + 6; ++k) {
                const Vertex& v = vertices[k];
                out.push_back(SDL_Vertex{{v.x, v.y}, ToSdl(v.color), {v.u, v.v}});
            }
            continue;
        }
        const SDL_Color c = ToSdl(rect->color);
        if (!texture) {
            SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
            SDL_RenderFillRectF(impl_->renderer, &rect->to);
            continue;
        }
        const auto px = [](float f, int size) { return static_cast<int>(std::lround(f * static_cast<float>(size))); };
        const SDL_Rect from{px(rect->u0, tw), px(rect->v0, th), px(rect->u1, tw) - px(rect->u0, tw),
                            px(rect->v1, th) - px(rect->v0, th)};
        if (from.w <= 0 || from.h <= 0) continue;
        SDL_SetTextureColorMod(t, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(t, c.a);
        SDL_RenderCopyF(impl_->renderer, t, &from, &rect->to);
    }
    for (; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        out.push_back(SDL_Vertex{{v.x, v.y}, ToSdl(v.color), {v.u, v.v}});
    }
    if (out.empty()) return;
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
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

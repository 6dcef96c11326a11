#pragma once
// Where frames are drawn: an SDL2 renderer over a real window, or over an RGBA surface in memory
// (the off-screen target: screenshots and golden-image tests, no display needed). The UI renderer
// draws through this interface only, so a window and a test see the same pixels.
//
// Coordinates are screen pixels from the top-left corner, y downwards. Textures are decoded from
// their PNG bytes and uploaded once, then kept as long as their asset lives; glyphs likewise.
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/render/Bitmap.h"

namespace keel::engine {

class Texture;
struct Glyph;

struct Vertex {
    float x, y;  // screen pixels
    Color color;
    float u, v;  // texture coordinates in [0, 1], top-left origin
};

class RenderDevice {
public:
    // An off-screen target of that size in pixels.
    static std::unique_ptr<RenderDevice> Offscreen(int width, int height);
    // A resizable window; scale multiplies the size (a DPI scale). Throws std::runtime_error
    // when no display can be opened.
    static std::unique_ptr<RenderDevice> Window(const std::string& title, int width, int height, float scale = 1);

    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // The drawable size in pixels (a window's follows its resizing).
    int Width() const;
    int Height() const;
    bool IsWindow() const;

    void BeginFrame(Color clear);
    // Shows the frame in a window; nothing off-screen.
    void EndFrame();
    // The pixels of the frame drawn so far.
    Bitmap ReadPixels() const;

    // Clips what is drawn next to the rectangle (x, y: top-left), or not at all.
    void SetClip(std::optional<Rect> rect);
    // Triangles, each three vertices in a row, textured with the asset when one is given (its
    // colour multiplied by the vertices'), else filled with the vertices' colours.
    void DrawTriangles(const std::shared_ptr<Texture>& texture, std::span<const Vertex> vertices);
    // Axis-aligned copies of parts of the texture (`from` in texture pixels, top-left origin; a
    // 1 x 1 white one without a texture) to device rectangles, each tinted by its colour: the
    // cheap path for tiles and particles.
    struct TexturedRect {
        Rect to;
        Rect from;
        Color color;
    };
    void DrawRects(const std::shared_ptr<Texture>& texture, std::span<const TexturedRect> rects);
    // A glyph's coverage in the colour, its bitmap's top-left corner at (x, y).
    void DrawGlyph(const Glyph& glyph, float x, float y, Color color);

    // How many textures have been decoded and uploaded so far (a steady frame adds none).
    size_t TextureUploads() const;
    size_t CachedTextures() const;

    // SDL's own handles for a front-end that drives the window's events (SDL_Window*).
    void* NativeWindow() const;

private:
    struct Impl;
    explicit RenderDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace keel::engine

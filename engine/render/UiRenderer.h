#pragma once
// Draws the scene each frame: first through the main camera the tile maps (TileMapDrawer.h), the
// sprite renderers (farthest first; simple, or sliced where the sprite has borders; tiled draws
// as simple) and the particle systems (ParticleDrawer.h), then the UI back
// to front in the drawing order of the canvases: images
// (sprite or plain colour; simple, sliced where the sprite has borders, filled horizontally,
// vertically or radially), text labels (wrapped in their rectangles, aligned), each in its
// colour times the alpha of its canvas groups and clipped by the masks above it.
//
// Screen-space overlay canvases are in screen pixels; camera and world canvases go through their
// camera. The front-end keeps Screen at the device's size. Main thread only.
#include <map>
#include <memory>

#include "engine/math/Color.h"

namespace keel::engine {

class Font;
class GlyphSource;
class RenderDevice;

class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // One frame: clears to the colour, draws, shows (a window) and returns how many graphics
    // were drawn.
    size_t DrawFrame(RenderDevice& device, Color clear = Color(0.1F, 0.1F, 0.12F, 1));

private:
    GlyphSource& SourceFor(const std::shared_ptr<Font>& font);

    struct FontEntry {
        std::weak_ptr<Font> font;
        std::unique_ptr<GlyphSource> source;
    };
    std::map<const Font*, FontEntry> fonts_;
};

}  // namespace keel::engine

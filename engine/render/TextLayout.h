#pragma once
// Lays UTF-8 text out inside a rectangle: lines broken at "\n" and wrapped to the width (after
// a space, or between any two CJK characters; a word longer than the line is cut), then placed
// by the label's alignment. A line that does not fit below the others is still laid out (labels
// overflow vertically, as in most game UIs); the rectangle's clip is the renderer's business.
#include <string_view>
#include <vector>

#include "engine/render/GlyphSource.h"
#include "engine/ui/TextLabel.h"

namespace keel::engine {

struct PlacedGlyph {
    const Glyph* glyph;
    float x;  // pen position from the rectangle's left edge
    float y;  // baseline from the rectangle's top edge, downwards
};

std::vector<PlacedGlyph> LayOutText(GlyphSource& source, std::string_view text, int pixelSize, float width,
                                    float height, TextAnchor alignment);

}  // namespace keel::engine

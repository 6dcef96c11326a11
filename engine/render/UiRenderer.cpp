/*
 * Turns sprites, images and labels into textured triangles and glyphs on the device. DrawFrame
 * runs the scene passes first and then walks the canvases' draw order, making each graphic's
 * rectangle a Quad under its own clip and faded colour. The Push helpers work in fractions of that
 * Quad, from 0 to 1 along each side, so a rotated rectangle needs no case of its own. Text is laid
 * out by LayOutText with a glyph source that fonts_ keeps from frame to frame.
 */
#include "engine/render/UiRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/SceneObject.h"
#include "engine/render/GlyphSource.h"
#include "engine/render/ParticleDrawer.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TileMapDrawer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScreenPoint.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

// A UI rectangle on the device: its corners in device pixels (y down) and the texture
// coordinates of the sprite part it shows.
struct Quad {
    Vector2 bl, tl, br;   // bottom-left, top-left, bottom-right; the fourth follows
    Rect uv{0, 0, 1, 1};  // x, y, width, height in the texture, y from the bottom

    // The device point at fractions (fx, fy) of the rectangle (fy from the bottom).
    Vector2 At(float fx, float fy) const { return bl + (br - bl) * fx + (tl - bl) * fy; }
    // The v coordinate is flipped because uv counts from the bottom and vertices from the top:
    // with uv.y 0.25 and height 0.5, the lower edge gets 0.75 and the upper 0.25.
    Vertex VertexAt(float fx, float fy, Color color) const {
        const Vector2 p = At(fx, fy);
        return {p.x, p.y, color, uv.x + uv.width * fx, 1 - (uv.y + uv.height * fy)};
    }
};

void PushTriangle(std::vector<Vertex>& out, const Vertex& a, const Vertex& b, const Vertex& c) {
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// The part [fx0, fx1] x [fy0, fy1] of the quad, texture coordinates mapped from [ux0, ux1] x ...
void PushRegion(std::vector<Vertex>& out, const Quad& q, Rect part, Rect uvPart, Color color) {
    // Both rectangles are fractions of q, not pixels. Equal ones cut a piece out of the picture
    // without distorting it; different ones stretch it, as slicing needs.
    Quad sub = q;
    sub.bl = q.At(part.x, part.y);
    sub.tl = q.At(part.x, part.yMax());
    sub.br = q.At(part.xMax(), part.y);
    sub.uv = {q.uv.x + q.uv.width * uvPart.x, q.uv.y + q.uv.height * uvPart.y, q.uv.width * uvPart.width,
              q.uv.height * uvPart.height};
    const Vertex a = sub.VertexAt(0, 0, color), b = sub.VertexAt(0, 1, color), c = sub.VertexAt(1, 1, color),
                 d = sub.VertexAt(1, 0, color);
    PushTriangle(out, a, b, c);
    PushTriangle(out, a, c, d);
}

// Where a ray from c (inside the unit square or on its edge) leaves the square.
Vector2 Exit(Vector2 c, float degrees) {
    const float r = degrees * std::numbers::pi_v<float> / 180;
    const Vector2 d{std::cos(r), std::sin(r)};
    // The nearest edge ahead of the ray wins. The tolerance matters when c lies on an edge: at 90
    // degrees the float cosine is a tiny nonzero number, and counting it from the corner (0, 0)
    // could give t = 0, leaving the exit at the corner itself. From the middle at 0 degrees only
    // the right edge counts, t is 0.5 and the exit is (1, 0.5).
    float t = 1e9F;
    if (d.x > 1e-6F) t = std::min(t, (1 - c.x) / d.x);
    if (d.x < -1e-6F) t = std::min(t, -c.x / d.x);
    if (d.y > 1e-6F) t = std::min(t, (1 - c.y) / d.y);
    if (d.y < -1e-6F) t = std::min(t, -c.y / d.y);
    return c + d * t;
}

float AngleTo(Vector2 from, Vector2 to) {
    return std::atan2(to.y - from.y, to.x - from.x) * 180 / std::numbers::pi_v<float>;
}

// The radially filled part: a fan around the centre, clockwise from the start angle.
void PushSector(std::vector<Vertex>& out, const Quad& q, Vector2 centre, float start, float sweep, Color color) {
    // Holds the start, the corners the sweep passes and the end. Without the corners the triangles
    // would cut straight across them instead of following the rectangle's outline.
    std::vector<float> angles{start};
    for (const Vector2 corner : {Vector2{0, 0}, Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}}) {
        // A centre that is itself a corner, as in the 90 degree fills, has no direction to that
        // corner. For the others, the added 720 keeps fmod's argument positive, so the distance
        // lands in 0 to 360.
        if (corner == centre) continue;
        // Clockwise distance from the start to the corner.
        float along = std::fmod(start - AngleTo(centre, corner) + 720.0F, 360.0F);
        if (along > 0 && along < sweep) angles.push_back(start - along);
    }
    angles.push_back(start - sweep);
    // Only the corners between the two ends are sorted, falling, since clockwise means decreasing
    // angles here.
    std::sort(angles.begin() + 1, angles.end() - 1, std::greater<>());
    const Vertex middle = q.VertexAt(centre.x, centre.y, color);
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        const Vector2 a = Exit(centre, angles[i]);
        const Vector2 b = Exit(centre, angles[i + 1]);
        PushTriangle(out, middle, q.VertexAt(a.x, a.y, color), q.VertexAt(b.x, b.y, color));
    }
}

void PushFilled(std::vector<Vertex>& out, const Quad& q, const Image& image, Color color) {
    const float f = image.FillAmount();
    const int origin = image.FillOrigin();
    if (f <= 0) return;
    switch (image.GetFillMethod()) {
        case Image::FillMethod::Horizontal: {
            // The same part serves as position and texture, so the fill uncovers the sprite rather
            // than squeezing it: f = 0.25 from origin 1 shows x from 0.75 to 1.
            const Rect part = origin == 1 ? Rect(1 - f, 0, f, 1) : Rect(0, 0, f, 1);
            PushRegion(out, q, part, part, color);
            return;
        }
        case Image::FillMethod::Vertical: {
            const Rect part = origin == 1 ? Rect(0, 1 - f, 1, f) : Rect(0, 0, 1, f);
            PushRegion(out, q, part, part, color);
            return;
        }
        case Image::FillMethod::Radial90: {
            // Origins: bottom-left, top-left, top-right, bottom-right; the sweep starts on the
            // edge that runs clockwise from the corner.
            static constexpr std::array<Vector2, 4> kCorner{Vector2{0, 0}, Vector2{0, 1}, Vector2{1, 1}, Vector2{1, 0}};
            // Degrees counted anticlockwise from the right, in the quad's fractions rather than
            // pixels. From the bottom-left corner the sweep falls from 90 (up) towards 0 (right),
            // and f = 0.5 ends on the diagonal whatever the rectangle's proportions.
            static constexpr std::array<float, 4> kStart{90, 0, -90, 180};
            // An origin outside the tables is pulled to the nearest entry, which keeps both
            // lookups in bounds.
            const int o = std::clamp(origin, 0, 3);
            PushSector(out, q, kCorner[o], kStart[o], 90 * f, color);
            return;
        }
        case Image::FillMethod::Radial180: {
            // Origins: bottom, left, top, right edge's middle.
            static constexpr std::array<Vector2, 4> kEdge{Vector2{0.5F, 0}, Vector2{0, 0.5F}, Vector2{0.5F, 1},
                                                          Vector2{1, 0.5F}};
            // From the middle of the bottom edge the sweep starts at 180, pointing left, and
            // passes over the top to 0.
            static constexpr std::array<float, 4> kStart{180, 90, 0, -90};
            const int o = std::clamp(origin, 0, 3);
            PushSector(out, q, kEdge[o], kStart[o], 180 * f, color);
            return;
        }
        case Image::FillMethod::Radial360: {
            // Origins: bottom, right, top, left.
            static constexpr std::array<float, 4> kStart{-90, 0, 90, 180};
            // With f = 0.25 from the bottom the sweep runs from -90 to -180, passes the corner at
            // -135 and fills the lower left quarter with two triangles.
            PushSector(out, q, {0.5F, 0.5F}, kStart[std::clamp(origin, 0, 3)], 360 * f, color);
            return;
        }
    }
}

// Nine parts: the corners keep their size in pixels, the edges and the middle stretch.
void PushSliced(std::vector<Vertex>& out, const Quad& q, Vector2 size, const Sprite& sprite, Color color) {
    const Vector4 border = sprite.Border();  // left, bottom, right, top in pixels
    const Rect r = sprite.GetRect();
    // The floor keeps the divisions below defined for a rectangle of no size.
    const float w = std::max(size.x, 1e-3F), h = std::max(size.y, 1e-3F);
    // Borders wider than the rectangle shrink together.
    const float sx = std::min(1.0F, w / std::max(border.x + border.z, 1e-3F));
    const float sy = std::min(1.0F, h / std::max(border.y + border.w, 1e-3F));
    // Positions are fractions of the drawn size, texture coordinates fractions of the sprite's
    // rectangle. With borders of 10, a sprite 40 wide and a size of 200, xs is 0, 0.05, 0.95, 1
    // and us is 0, 0.25, 0.75, 1. At a size of 10, sx is 0.5 and both inner positions fall on 0.5,
    // so the middle column vanishes.
    const std::array<float, 4> xs{0, border.x * sx / w, 1 - border.z * sx / w, 1};
    const std::array<float, 4> ys{0, border.y * sy / h, 1 - border.w * sy / h, 1};
    const std::array<float, 4> us{0, border.x / r.width, 1 - border.z / r.width, 1};
    const std::array<float, 4> vs{0, border.y / r.height, 1 - border.w / r.height, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            PushRegion(out, q, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
                       {us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, color);
}

// The item's rectangle on the device.
Quad QuadOf(const UIRect& rect, const Camera* camera, float deviceHeight) {
    const auto corners = rect.GetWorldCorners();  // bottom-left, top-left, top-right, bottom-right
    auto device = [&](Vector3 world) {
        const Vector2 s = ScreenPoint::FromWorldPoint(world, camera);
        return Vector2{s.x, deviceHeight - s.y};
    };
    // The top-right corner is left out because Quad derives it from the other three.
    return {device(corners[0]), device(corners[1]), device(corners[3])};
}

std::optional<Rect> ClipOf(const std::optional<Rect>& world, const Camera* camera, float deviceHeight) {
    if (!world) return std::nullopt;
    const Vector2 a = ScreenPoint::FromWorldPoint({world->x, world->y, 0}, camera);
    const Vector2 b = ScreenPoint::FromWorldPoint({world->xMax(), world->yMax(), 0}, camera);
    // The camera may swap the two corners' order, so the box is sorted before the flip. On a
    // device 600 high, y from 100 to 150 becomes a top of 450 and a height of 50.
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return Rect(x0, deviceHeight - y1, x1 - x0, y1 - y0);
}

Color Faded(Color c, const SceneObject& object) { return {c.r, c.g, c.b, c.a * CanvasGroup::EffectiveAlpha(object)}; }

// The sprite renderers through the main camera, farthest first.
size_t DrawSprites(RenderDevice& device, float deviceHeight) {
    const Camera* camera = Camera::Main();
    if (camera == nullptr) return 0;
    std::vector<const SpriteRenderer*> renderers;
    // Leaving out renderers without a texture here lets the loop below dereference both pointers
    // and makes the returned count that of sprites drawn.
    for (const SpriteRenderer* r : SpriteRenderer::AllEnabled())
        if (r->GetSprite() && r->GetSprite()->GetTexture()) renderers.push_back(r);
    std::stable_sort(renderers.begin(), renderers.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        return a->GetNode().Position().z > b->GetNode().Position().z;
    });
    std::vector<Vertex> vertices;
    for (const SpriteRenderer* r : renderers) {
        const Sprite& sprite = *r->GetSprite();
        const Vector2 size = r->DrawnSize();
        const Vector2 pivot = sprite.Pivot();
        const Node& node = r->GetNode();
        auto onDevice = [&](float fx, float fy) {
            // Puts the pivot on the node's position: a pivot of 0.5 and a size of 2 span -1 to 1.
            const Vector3 world = node.TransformPoint({(fx - pivot.x) * size.x, (fy - pivot.y) * size.y, 0});
            const Vector3 s = camera->WorldToScreenPoint(world);
            return Vector2{s.x, deviceHeight - s.y};
        };
        Quad q{onDevice(0, 0), onDevice(0, 1), onDevice(1, 0)};
        const auto& texture = sprite.GetTexture();
        const Rect rect = sprite.GetRect();
        const auto tw = static_cast<float>(texture->Width()), th = static_cast<float>(texture->Height());
        q.uv = {rect.x / tw, rect.y / th, rect.width / tw, rect.height / th};
        vertices.clear();
        // Borders are in pixels, so the size in world units is multiplied by the pixels per unit
        // before slicing.
        if (r->DrawMode() == SpriteDrawMode::Sliced && sprite.Border() != Vector4{})
            PushSliced(vertices, q, size * sprite.PixelsPerUnit(), sprite, r->GetColor());
        else
            PushRegion(vertices, q, {0, 0, 1, 1}, {0, 0, 1, 1}, r->GetColor());
        device.SetClip(std::nullopt);
        device.DrawTriangles(texture, vertices);
    }
    return renderers.size();
}

}  // namespace

// Constructor and destructor are defined here because the header only declares GlyphSource, and
// destroying the unique_ptr in fonts_ needs the complete type.
UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() = default;

GlyphSource& UiRenderer::SourceFor(const std::shared_ptr<Font>& font) {
    if (!font || font->IsBuiltin() || font->Bytes().empty()) return GlyphSource::Builtin();
    // The key is an address, which a new font can take over once the old one is gone. Comparing
    // the locked weak pointer with the font catches that and rebuilds the source; a fresh entry
    // has no source and is filled the same way.
    auto& entry = fonts_[font.get()];
    if (!entry.source || entry.font.lock() != font) entry = {font, std::make_unique<GlyphSource>(font->Bytes())};
    return *entry.source;
}

size_t UiRenderer::DrawFrame(RenderDevice& device, Color clear) {
    // The entries hold their fonts weakly, so the cache does not keep a font alive; sources of
    // fonts that are gone are dropped before drawing.
    std::erase_if(fonts_, [](const auto& entry) { return entry.second.font.expired(); });
    device.BeginFrame(clear);
    const auto height = static_cast<float>(device.Height());
    // Through the main camera: tile maps behind the sprite renderers, particles in front.
    const Camera* main = Camera::Main();
    // Without a main camera the scene passes draw nothing, but the canvases are still drawn.
    size_t drawn = main != nullptr ? DrawTileMaps(device, *main).maps : 0;
    drawn += DrawSprites(device, height);
    if (main != nullptr) drawn += DrawParticles(device, *main).systems;
    std::vector<Vertex> vertices;
    for (const DrawItem& item : CollectDrawOrder()) {
        const SceneObject& object = item.graphic->GetSceneObject();
        const UIRect* rect = UIRect::Of(object);
        if (rect == nullptr) continue;
        const Camera* camera = item.layer->EventCamera();
        const Quad quad = QuadOf(*rect, camera, height);
        // Set for every item, since an item without a mask must also remove the clip of the one
        // before.
        device.SetClip(ClipOf(item.clip, camera, height));
        const Color color = Faded(item.graphic->GetColor(), object);
        if (const auto* image = dynamic_cast<const Image*>(item.graphic)) {
            vertices.clear();
            Quad q = quad;
            const auto& sprite = image->GetSprite();
            // Stays null for an image without a textured sprite, whose vertices then carry just
            // the colour.
            std::shared_ptr<Texture> texture;
            if (sprite && sprite->GetTexture()) {
                texture = sprite->GetTexture();
                const Rect r = sprite->GetRect();
                const auto tw = static_cast<float>(texture->Width()), th = static_cast<float>(texture->Height());
                q.uv = {r.x / tw, r.y / th, r.width / tw, r.height / th};
            }
            // A sliced image whose sprite has no borders is drawn as a simple one.
            const bool sliced = image->GetType() == Image::Type::Sliced && sprite && sprite->Border() != Vector4{};
            if (image->GetType() == Image::Type::Filled)
                PushFilled(vertices, q, *image, color);
            else if (sliced)
                PushSliced(vertices, q, rect->Size(), *sprite, color);
            else
                PushRegion(vertices, q, {0, 0, 1, 1}, {0, 0, 1, 1}, color);
            device.DrawTriangles(texture, vertices);
            // Counted even when a fill amount of zero left no vertices.
            ++drawn;
        } else if (const auto* label = dynamic_cast<const TextLabel*>(item.graphic)) {
            // Measured on the device, so the canvas's scale and the camera are already in it.
            const float width = (quad.br - quad.bl).Magnitude();
            const float boxHeight = (quad.tl - quad.bl).Magnitude();
            const float unitWidth = std::max(rect->Size().x, 1e-3F);
            // Scales the font by device pixels per unit of the rectangle: size 20 in a rectangle
            // 100 units wide that covers 150 pixels gives 30. Glyphs are thus fetched at their
            // final size, never below one pixel.
            const int pixels = std::max(1, static_cast<int>(std::lround(label->FontSize() * width / unitWidth)));
            GlyphSource& source = SourceFor(label->GetFont());
            // Layout offsets start at the top-left corner and run along the device's axes. The
            // glyph's top is subtracted because it counts upwards from the baseline while device y
            // runs down.
            for (const PlacedGlyph& g : LayOutText(source, label->Text(), pixels, width, boxHeight, label->Alignment()))
                device.DrawGlyph(*g.glyph, quad.tl.x + g.x + static_cast<float>(g.glyph->left),
                                 quad.tl.y + g.y - static_cast<float>(g.glyph->top), color);
            ++drawn;
        }
    }
    // Keeps the last item's clip from reaching the next frame's tile maps, whose drawer sets none.
    device.SetClip(std::nullopt);
    device.EndFrame();
    return drawn;
}

}  // namespace keel::engine

#pragma once
// Shared by the scene drawers (tile maps, particles): a sprite's part of its texture as vertex
// texture coordinates, and a quad pushed as two triangles. Internal to engine/render.
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/math/Vector.h"
#include "engine/render/RenderDevice.h"

namespace keel::engine {
class Camera;
}  // namespace keel::engine

namespace keel::engine::render {

// Texture coordinates (top-left origin) of a sprite's rectangle: u0..u1 left to right, vTop and
// vBottom for the rectangle's upper and lower edge.
struct SpriteUv {
    float u0 = 0, u1 = 1, vTop = 0, vBottom = 1;
};

inline SpriteUv UvOf(const Sprite* sprite) {
    if (sprite == nullptr || !sprite->GetTexture()) return {};
    const Rect r = sprite->GetRect();
    const auto tw = static_cast<float>(sprite->GetTexture()->Width());
    const auto th = static_cast<float>(sprite->GetTexture()->Height());
    return {r.x / tw, (r.x + r.width) / tw, 1 - (r.y + r.height) / th, 1 - r.y / th};
}

// The quad with corners bl (bottom-left), br, tl, tr on the device, as two triangles.
inline void PushQuad(std::vector<Vertex>& out, Vector2 bl, Vector2 br, Vector2 tl, Vector2 tr, Color color,
                     const SpriteUv& uv) {
    const Vertex a{bl.x, bl.y, color, uv.u0, uv.vBottom};
    const Vertex b{tl.x, tl.y, color, uv.u0, uv.vTop};
    const Vertex c{tr.x, tr.y, color, uv.u1, uv.vTop};
    const Vertex d{br.x, br.y, color, uv.u1, uv.vBottom};
    out.insert(out.end(), {a, b, c, a, c, d});
}

// World points onto the device (pixels, y down) through a camera; an orthographic camera maps
// affinely, so its projection is three vectors worked out once.
class Projector {
public:
    Projector(const Camera& camera, float deviceHeight);
    Vector2 operator()(Vector3 world) const;
    bool Affine() const { return affine_; }
    // For an affine projection: the device point of the world origin and the steps of the three
    // world axes.
    Vector2 origin, ex, ey, ez;

private:
    const Camera* camera_;
    float height_;
    bool affine_;
};

}  // namespace keel::engine::render

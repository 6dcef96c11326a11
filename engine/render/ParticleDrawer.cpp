/*
 * Projects live particles to device pixels and hands them to the RenderDevice, one batch per
 * system. Systems are gathered and sorted first, then each gets a single pixel scale that sizes
 * all its particles. An affine projection takes the rectangle path and any other the triangle
 * path; both build squares around the projected centre. The two static buffers are cleared for
 * each system and keep their capacity between calls.
 */
#include "engine/render/ParticleDrawer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/SceneQuads.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleSystem.h"

namespace keel::engine {

ParticleDrawStats DrawParticles(RenderDevice& device, const Camera& camera) {
    std::vector<const ParticleSystem*> systems;
    for (const ParticleSystem* s : ParticleSystem::AllEnabled())
        if (s->ParticleCount() > 0) systems.push_back(s);
    // Larger z is drawn first, so systems with smaller z paint over it. The sort is stable: equal
    // z keeps the order of AllEnabled, which stops such systems from swapping between frames.
    std::stable_sort(systems.begin(), systems.end(), [](const ParticleSystem* a, const ParticleSystem* b) {
        return a->GetNode().Position().z > b->GetNode().Position().z;
    });
    const render::Projector project(camera, static_cast<float>(device.Height()));
    // The camera's right axis in the world: a particle's size along it, in pixels, is its size
    // on the device.
    const Node& eye = camera.GetNode();
    const Vector3 right = eye.TransformPoint({1, 0, 0}) - eye.Position();
    // Normalised so that the axis spans one world unit even if the camera's node is scaled.
    const Vector3 unitRight = right.Normalized();
    ParticleDrawStats stats;
    // Main thread; kept to spare the allocation each frame.
    static std::vector<Vertex> vertices;
    static std::vector<RenderDevice::TexturedRect> rects;
    for (const ParticleSystem* system : systems) {
        const auto& sprite = system->GetSprite();
        const std::shared_ptr<Texture> texture = sprite ? sprite->GetTexture() : nullptr;
        const Vector3 at = system->GetNode().Position();
        // Measured at the system's node: if one unit to the right moves the projection from x 400
        // to x 450, the scale is 50 and a particle of size 0.2 is 10 pixels wide.
        const float pixelsPerUnit = (project(at + unitRight) - project(at)).Magnitude();
        if (project.Affine()) {
            // Upright squares on the device: copied as rectangles, much cheaper than triangles
            // in the software renderer.
            Rect from(0, 0, 1, 1);
            if (texture) {
                const Rect r = sprite->GetRect();
                // The sprite's rectangle counts y from the bottom, the device from the top: in a
                // texture 256 high, y 32 and height 64 give 256 - 32 - 64 = 160.
                from = Rect(r.x, static_cast<float>(texture->Height()) - r.y - r.height, r.width, r.height);
            }
            rects.clear();
            rects.reserve(system->ParticleCount());
            for (const Particle& p : system->Particles()) {
                const Vector2 c = project(system->WorldPosition(p));
                const float side = system->SizeOf(p) * pixelsPerUnit;
                rects.push_back({Rect(c.x - side / 2, c.y - side / 2, side, side), from, system->ColorOf(p)});
            }
            device.DrawRects(texture, rects);
        } else {
            const render::SpriteUv uv = render::UvOf(sprite.get());
            vertices.clear();
            vertices.reserve(system->ParticleCount() * 6);
            for (const Particle& p : system->Particles()) {
                const Vector2 c = project(system->WorldPosition(p));
                const float half = system->SizeOf(p) * pixelsPerUnit * 0.5F;
                // Device y grows downwards, so c.y + half is the lower edge: the corners go lower
                // left, lower right, upper left, upper right.
                render::PushQuad(vertices, {c.x - half, c.y + half}, {c.x + half, c.y + half}, {c.x - half, c.y - half},
                                 {c.x + half, c.y - half}, system->ColorOf(p), uv);
            }
            device.DrawTriangles(texture, vertices);
        }
        // Counts what was handed to the device, including particles that fall outside the target.
        stats.particles += system->ParticleCount();
        ++stats.systems;
    }
    return stats;
}

}  // namespace keel::engine

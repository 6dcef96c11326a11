#pragma once
// Draws the enabled particle systems' live particles through a camera, farthest system first:
// each particle a square of its current size facing the camera, in its current colour, with the
// system's sprite or untextured. Through an orthographic camera the squares are copied as
// rectangles; otherwise they are triangles, one draw per system. Main thread only.
#include <cstddef>

namespace keel::engine {

class Camera;
class RenderDevice;

struct ParticleDrawStats {
    size_t systems = 0;    // systems that drew a particle
    size_t particles = 0;  // particles drawn
};

ParticleDrawStats DrawParticles(RenderDevice& device, const Camera& camera);

}  // namespace keel::engine

#pragma once
// An axis-aligned box in world space, given by its centre and half extents.
#include <array>

#include "engine/math/Vector.h"

namespace keel::engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size on each axis, never negative

    constexpr Vector3 Min() const { return center - extents; }
    constexpr Vector3 Max() const { return center + extents; }
    constexpr Vector3 Size() const { return extents * 2; }
    constexpr bool Contains(Vector3 p) const {
        const Vector3 lo = Min(), hi = Max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
    constexpr std::array<Vector3, 8> Corners() const {
        std::array<Vector3, 8> corners{};
        for (int i = 0; i < 8; ++i)
            corners[static_cast<size_t>(i)] = {center.x + ((i & 1) != 0 ? extents.x : -extents.x),
                                               center.y + ((i & 2) != 0 ? extents.y : -extents.y),
                                               center.z + ((i & 4) != 0 ? extents.z : -extents.z)};
        return corners;
    }
};

}  // namespace keel::engine

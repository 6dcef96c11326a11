/*
 * Answers ray casts by asking each enabled collider for its own hit in a linear pass. A collider's
 * result may lack the collider pointer, so the loops here fill it in.
 */
#include "engine/scene/Physics.h"

#include <algorithm>

#include "engine/scene/EnabledList.h"

namespace keel::engine {

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance) {
    std::vector<RaycastHit> hits;
    if (ray.direction.SqrMagnitude() == 0) return hits;
    for (Collider* collider : EnabledList<Collider>::All()) {
        if (auto hit = collider->Raycast(ray, maxDistance)) {
            hit->collider = collider;
            hits.push_back(*hit);
        }
    }
    // The sort is stable, so hits at equal distance stay in list order, the same tie rule as in
    // Raycast.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance) {
    std::optional<RaycastHit> nearest;
    if (ray.direction.SqrMagnitude() == 0) return nearest;
    for (Collider* collider : EnabledList<Collider>::All()) {
        auto hit = collider->Raycast(ray, maxDistance);
        // With >= an equal distance does not replace the earlier hit: distances 4, 2, 2 end with
        // the second collider.
        if (!hit || (nearest && hit->distance >= nearest->distance)) continue;
        nearest = hit;
        nearest->collider = collider;
    }
    return nearest;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    const auto nearest = Raycast(ray, maxDistance);
    // On a miss the caller's hit keeps its old contents.
    if (nearest) hit = *nearest;
    return nearest.has_value();
}

}  // namespace keel::engine

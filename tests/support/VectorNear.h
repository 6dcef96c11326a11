#pragma once
// Component-wise closeness checks for the engine's vectors, reported through GoogleTest.
#include <gtest/gtest.h>

#include "engine/math/Vector.h"

namespace keel::test {

inline void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-3F) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectNear(engine::Vector2 actual, engine::Vector2 expected, float tolerance = 1e-3F) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

}  // namespace keel::test

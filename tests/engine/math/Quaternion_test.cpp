/*
 * Checks rotations by their effect on vectors instead of by their four components, since q and -q
 * turn a vector the same way. Euler angles are in degrees and are applied z first, then x, then y.
 */
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

namespace keel::engine {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3F) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Quaternion, RotatesAboutEachAxis) {
    struct Case {
        Vector3 euler;
        Vector3 in;
        Vector3 out;
    };
    const Case cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // z first, then x, then y: (1,0,0) -z90-> (0,1,0) -x90-> (0,0,1) -y90-> (1,0,0)
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
        // ... whereas (0,1,0) -z90-> (-1,0,0) -x90-> (-1,0,0) -y90-> (0,0,1)
        {{90, 90, 90}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) ExpectNear(Quaternion::Euler(c.euler) * c.in, c.out);
}

TEST(Quaternion, EulerAnglesRoundTrip) {
    // The angles are compared as plain numbers, so they are given between 0 and 360. The x angles
    // stay away from 90, where y and z are no longer unique.
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {45, 300, 0}, {350, 10, 200}, {0, 0, 270}};
    for (const Vector3& e : cases) ExpectNear(Quaternion::Euler(e).EulerAngles(), e);
}

TEST(Quaternion, InverseAndAngle) {
    const Quaternion q = Quaternion::Euler(30, 40, 50);
    // The inverse is applied last and must undo the turn, bringing the vector back unchanged.
    ExpectNear((q.Inverse() * q) * Vector3{1, 2, 3}, {1, 2, 3});
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 90, 0)), 90.0F, 1e-3F);
}

}  // namespace
}  // namespace keel::engine

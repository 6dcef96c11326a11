/*
 * Builds rotations from an axis or Euler angles, combines them, applies them to vectors and reads
 * the angles back. Euler and EulerAngles must agree on the Y * X * Z product: changing the order
 * in one breaks the other.
 */
#include "engine/math/Quaternion.h"

#include <algorithm>
#include <numbers>

namespace keel::engine {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0F;
constexpr float kRadToDeg = 180.0F / std::numbers::pi_v<float>;

// fmod keeps the sign, so -90 stays -90 and becomes 270 here. The last test catches a tiny
// negative angle, for which adding 360 rounds to exactly 360.
float WrapDegrees(float d) {
    d = std::fmod(d, 360.0F);
    if (d < 0) d += 360.0F;
    if (d >= 360.0F) d -= 360.0F;
    return d;
}

}  // namespace

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    const Vector3 n = axis.Normalized();
    const float half = degrees * kDegToRad * 0.5F;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(Vector3 d) {
    const Quaternion qx = AngleAxis(d.x, {1, 0, 0});
    const Quaternion qy = AngleAxis(d.y, {0, 1, 0});
    const Quaternion qz = AngleAxis(d.z, {0, 0, 1});
    return qy * qx * qz;
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of Ry * Rx * Rz: read the rotation matrix entries that isolate each angle.
    const Quaternion q = Normalized();
    // Rounding can push the sine just past 1, where asin would give NaN.
    const float sinX = std::clamp(2.0F * (q.w * q.x - q.y * q.z), -1.0F, 1.0F);
    float ex = std::asin(sinX);
    float ey = 0;
    float ez = 0;
    // The limit is reached about 0.8 degrees from a vertical x angle; beyond it both atan2
    // arguments of the usual formulas approach zero. ez then stays 0.
    if (std::abs(sinX) < 0.9999F) {
        ey = std::atan2(2.0F * (q.x * q.z + q.w * q.y), 1.0F - 2.0F * (q.x * q.x + q.y * q.y));
        ez = std::atan2(2.0F * (q.x * q.y + q.w * q.z), 1.0F - 2.0F * (q.x * q.x + q.z * q.z));
    } else {
        // Gimbal lock: fold the whole turn into y.
        ey = std::atan2(-2.0F * (q.x * q.z - q.w * q.y), 1.0F - 2.0F * (q.y * q.y + q.z * q.z));
    }
    return {WrapDegrees(ex * kRadToDeg), WrapDegrees(ey * kRadToDeg), WrapDegrees(ez * kRadToDeg)};
}

// The right operand acts first: (a * b) * v equals a * (b * v).
Quaternion Quaternion::operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Expects a unit quaternion, since nothing is normalised here. For 90 degrees about z, (1, 0, 0)
// gives t = (0, 1.414, 0) and the result (0, 1, 0).
Vector3 Quaternion::operator*(Vector3 v) const {
    const Vector3 u{x, y, z};
    const Vector3 t = Vector3::Cross(u, v) * 2.0F;
    return v + t * w + Vector3::Cross(u, t);
}

// Dividing by the squared length makes this the inverse of non-unit quaternions too.
Quaternion Quaternion::Inverse() const {
    const float n = Dot(*this, *this);
    if (n <= 0) return Identity();
    return {-x / n, -y / n, -z / n, w / n};
}

Quaternion Quaternion::Normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    if (n <= 1e-8F) return Identity();
    return {x / n, y / n, z / n, w / n};
}

// q and -q are the same rotation, hence the absolute value, which keeps the result within 0 to 180
// degrees. Angles below roughly 0.16 degrees come out as 0.
float Quaternion::Angle(Quaternion a, Quaternion b) {
    const float d = std::min(std::abs(Dot(a.Normalized(), b.Normalized())), 1.0F);
    return d > 0.999999F ? 0.0F : std::acos(d) * 2.0F * kRadToDeg;
}

}  // namespace keel::engine

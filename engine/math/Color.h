/*
 * Channel-wise colour arithmetic, alpha included, that clamps nowhere, so sums and scaling can
 * leave the nominal range.
 */
#pragma once
// RGBA colour with float channels, nominally in [0, 1].
namespace keel::engine {

struct Color {
    // A default colour is opaque black, equal to Black(); Clear() differs from it only in alpha.
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    // t is not limited: between 0.2 and 0.6, t = 0.5 gives 0.4 and t = 2 gives 1.0.
    static constexpr Color Lerp(Color x, Color y, float t) { return x + (y - x) * t; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

}  // namespace keel::engine

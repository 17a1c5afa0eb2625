// Small vector arithmetic over the entity model's Vec3, for the authors and
// the box check.
#pragma once

#include <array>
#include <cmath>

#include "solid/sab/sab_entity.hpp"

namespace plenwick::author {

using sab::Vec3;

// Copies the array into a Vec3 in x, y, z order.
inline Vec3 vec(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Square root of the self dot product, so components beyond about 1e154 overflow the square to
// infinity.
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const Vec3& a, const Vec3& b) { return length(a - b); }
// True only when all three components are finite; NaN or infinity in any one fails.
inline bool is_finite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// The largest absolute component. fmax skips a NaN operand, so a NaN component is ignored unless
// all three are NaN.
inline double max_magnitude(const Vec3& a) {
    return std::fmax(std::fabs(a.x), std::fmax(std::fabs(a.y), std::fabs(a.z)));
}
// Axis 0 gives x and 1 gives y; every other value, negatives included, gives z.
inline double component(const Vec3& a, int axis) { return axis == 0 ? a.x : axis == 1 ? a.y : a.z; }

}  // namespace plenwick::author

/*
 * Validates a specification's display data against its solid before that data becomes graphics
 * records. validate_display first compares the display bounds and the face and edge counts with
 * the solid. It then checks each face mesh and edge polyline, adding their element counts into one
 * budget. Finally it checks that budget and tests each solid vertex against the widened display
 * bounds. Each stage returns the error text of the first rule that fails.
 */
#include "write/part/display_validation.hpp"

#include <cmath>

namespace plenwick::write {
namespace {

constexpr double kMaxMagnitude = 10000000.0;
constexpr double kWidening = 0.02;
constexpr double kNormalTolerance = 1e-8;
constexpr std::size_t kMaxElements = 200000;
constexpr std::uint64_t kMaxBudget = 1000000;

// NaN and infinities fail isfinite, so they never count as bounded.
bool bounded(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxMagnitude; }

template <std::size_t N>
bool all_bounded(const std::array<double, N>& values) {
    for (double v : values)
        if (!bounded(v)) return false;
    return true;
}

// Bounded values whose minimum is below (strict) or not above its maximum.
bool valid_bounds(const Bounds& b, bool strict) {
    if (!all_bounded(b)) return false;
    for (int a = 0; a < 3; ++a) {
        if (strict ? !(b[a] < b[a + 3]) : !(b[a] <= b[a + 3])) return false;
    }
    return true;
}

// Each coordinate may lie up to kWidening outside the bounds: with bounds 0..10, a coordinate of
// 10.02 passes and 10.03 fails.
bool inside_widened(const Point& p, const Bounds& b) {
    for (int a = 0; a < 3; ++a) {
        if (!(b[a] - kWidening <= p[a] && p[a] <= b[a + 3] + kWidening)) return false;
    }
    return true;
}

bool valid_point(const Point& p, const Bounds& own, const Bounds& display) {
    return all_bounded(p) && inside_widened(p, own) && inside_widened(p, display);
}

bool unit_normal(const Point& n) {
    if (!all_bounded(n)) return false;
    const double squared = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
    // Accepts a squared length within 1e-8 of 1; for example, (0.6, 0.8, 0) gives exactly 1.
    return std::fabs(squared - 1.0) <= kNormalTolerance;
}

bool valid_face(const FaceDisplay& face, const Bounds& display, std::uint64_t& budget) {
    const std::size_t vertices = face.vertices_mm.size();
    const std::size_t triangles = face.triangles.size();
    // Both counts are capped at kMaxElements. A face needs at least three vertices and at least
    // one triangle.
    if (vertices < 3 || vertices > kMaxElements || triangles < 1 || triangles > kMaxElements) return false;
    if (face.normals.size() != vertices || face.uv.size() != vertices) return false;
    if (!valid_bounds(face.bounds_mm, false)) return false;
    // The counts are added before the per-point checks run. The running total is compared with
    // kMaxBudget only in validate_display, after all faces and edges.
    budget += vertices + triangles;
    for (const Point& p : face.vertices_mm)
        if (!valid_point(p, face.bounds_mm, display)) return false;
    for (const Point& n : face.normals)
        if (!unit_normal(n)) return false;
    for (const Pair& uv : face.uv)
        if (!all_bounded(uv)) return false;
    for (const Triangle& t : face.triangles) {
        for (std::uint32_t index : t)
            if (index >= vertices) return false;
        // Rejects degenerate triangles that repeat a vertex index.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return false;
    }
    return true;
}

bool valid_edge(const EdgeDisplay& edge, const Bounds& display, std::uint64_t& budget) {
    const std::size_t points = edge.points_mm.size();
    if (points < 2 || points > kMaxElements) return false;
    if (!valid_bounds(edge.bounds_mm, false)) return false;
    budget += points;
    for (const Point& p : edge.points_mm)
        if (!valid_point(p, edge.bounds_mm, display)) return false;
    return true;
}

}  // namespace

// Returns true on the first failing point, so true signals a failure; an empty span gives false.
bool check_display_points(std::span<const Point> points, const Display& display) {
    for (const Point& p : points) {
        if (!all_bounded(p) || !inside_widened(p, display.bounds_mm)) return true;
    }
    return false;
}

Status validate_display(const Display& display, const Solid& solid) {
    if (!valid_bounds(display.bounds_mm, true) || display.faces.size() != solid.faces.size() ||
        display.edges.size() != solid.edges.size())
        return Error(std::string(kDisplayTopologyDiffers));
    std::uint64_t budget = 0;
    for (const FaceDisplay& face : display.faces)
        if (!valid_face(face, display.bounds_mm, budget)) return Error(std::string(kInvalidDisplayMesh));
    for (const EdgeDisplay& edge : display.edges)
        if (!valid_edge(edge, display.bounds_mm, budget)) return Error(std::string(kInvalidDisplayEdge));
    // The budget counts face vertices, face triangles and edge points. A total above 1,000,000
    // fails, as does any solid vertex outside the widened display bounds.
    if (budget > kMaxBudget || check_display_points(solid.vertices_mm, display))
        return Error(std::string(kDisplayAggregateDiffers));
    return Ok{};
}

}  // namespace plenwick::write

// The boundary description of one analytic solid, as the semantic part
// description holds it: vertices, edges on lines and ellipses, faces on
// planes and circular cylinders with loops of edge uses. Millimetres
// throughout; ellipse parameters are radians.
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace plenwick::author {

using Point3 = std::array<double, 3>;

// p(t) = origin + t * direction; direction of unit length.
struct Line {
    Point3 origin{};
    Point3 direction{};
    bool operator==(const Line&) const = default;
};

// p(t) = center + cos t * major_axis + sin t * ratio * (normal x major_axis).
struct Ellipse {
    Point3 center{};
    Point3 normal{};
    Point3 major_axis{};
    double ratio = 0;
    bool operator==(const Ellipse&) const = default;
};

using Curve = std::variant<Line, Ellipse>;

struct Plane {
    Point3 origin{};
    Point3 normal{};
    Point3 u_direction{};
    bool operator==(const Plane&) const = default;
};

struct Cylinder {
    Point3 center{};       // a point on the axis
    Point3 axis{};
    Point3 x_direction{};  // towards the seam
    double radius = 0;
    bool operator==(const Cylinder&) const = default;
};

using Surface = std::variant<Plane, Cylinder>;

struct Edge {
    std::array<std::uint64_t, 2> vertices{};  // start, end
    std::array<double, 2> parameters{};       // start, end on the curve
    Curve curve;
    bool operator==(const Edge&) const = default;
};

// One use of an edge in a loop; reversed walks it from its end vertex to its start.
struct EdgeUse {
    std::uint64_t edge = 0;
    bool reversed = false;
    bool operator==(const EdgeUse&) const = default;
};

using EdgeLoop = std::vector<EdgeUse>;

struct Face {
    Surface surface;
    bool reversed = false;  // the outward side is opposite to the surface normal
    std::vector<EdgeLoop> loops;
    bool operator==(const Face&) const = default;
};

struct Solid {
    std::vector<Point3> vertices_mm;
    std::vector<Edge> edges;
    std::vector<Face> faces;
    double tolerance_mm = 0;
    bool operator==(const Solid&) const = default;
};

}  // namespace plenwick::author

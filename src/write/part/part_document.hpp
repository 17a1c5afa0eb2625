// PartDocument: the semantic part specification that encode_analytic_part
// reads from JSON: an analytic solid of planar and cylindrical faces with line
// and ellipse edges, its display mesh, the writer profile and the names.
// Lengths ending in _mm are millimetres.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace plenwick::write {

using Point = std::array<double, 3>;
using Pair = std::array<double, 2>;
// min x, y, z, then max x, y, z
using Bounds = std::array<double, 6>;

struct Line {
    Point origin{};
    Point direction{};
    bool operator==(const Line&) const = default;
};
struct Ellipse {
    Point center{};
    Point normal{};
    Point major_axis{};
    double ratio = 0;
    bool operator==(const Ellipse&) const = default;
};
using Curve = std::variant<Line, Ellipse>;

struct Plane {
    Point origin{};
    Point normal{};
    Point u_direction{};
    bool operator==(const Plane&) const = default;
};
struct Cylinder {
    Point center{};
    Point axis{};
    Point x_direction{};
    double radius = 0;
    bool operator==(const Cylinder&) const = default;
};
using Surface = std::variant<Plane, Cylinder>;

struct Edge {
    std::array<std::uint64_t, 2> vertices{};
    Pair parameters{};
    Curve curve;
    bool operator==(const Edge&) const = default;
};

struct EdgeUse {
    std::uint64_t edge = 0;
    bool reversed = false;
    bool operator==(const EdgeUse&) const = default;
};
using Loop = std::vector<EdgeUse>;

struct Face {
    Surface surface;
    bool reversed = false;
    std::vector<Loop> loops;
    bool operator==(const Face&) const = default;
};

struct Solid {
    std::vector<Point> vertices_mm;
    std::vector<Edge> edges;
    std::vector<Face> faces;
    double tolerance_mm = 0;
    bool operator==(const Solid&) const = default;
};

using Triangle = std::array<std::uint32_t, 3>;

struct FaceDisplay {
    Bounds bounds_mm{};
    std::vector<Point> vertices_mm;
    std::vector<Point> normals;
    std::vector<Pair> uv;
    std::vector<Triangle> triangles;
    bool operator==(const FaceDisplay&) const = default;
};

struct EdgeDisplay {
    Bounds bounds_mm{};
    std::vector<Point> points_mm;
    bool operator==(const EdgeDisplay&) const = default;
};

struct Display {
    Bounds bounds_mm{};
    std::vector<FaceDisplay> faces;
    std::vector<EdgeDisplay> edges;
    bool operator==(const Display&) const = default;
};

struct Metadata {
    std::string document_name;
    std::string feature_name;
    std::string body_name;
    std::string title;
    std::string part_number;
    bool operator==(const Metadata&) const = default;
};

struct PartDocument {
    std::string profile;
    Solid solid;
    Display display;
    Metadata metadata;
    bool operator==(const PartDocument&) const = default;
};

// Reads the whole specification text (UTF-8). Checks form only; what the
// values must satisfy is checked by the writer. Every failure is one text
// ending in " at line L column C".
Result<PartDocument> parse_part_document(std::string_view text);

}  // namespace plenwick::write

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
#include "solid/author/analytic_solid.hpp"

namespace plenwick::write {

// The solid is the solid library's own boundary description.
using Point = author::Point3;
using Pair = std::array<double, 2>;
// min x, y, z, then max x, y, z
using Bounds = std::array<double, 6>;

using author::Curve;
using author::Cylinder;
using author::Edge;
using author::EdgeUse;
using author::Ellipse;
using author::Face;
using author::Line;
using author::Plane;
using author::Solid;
using author::Surface;
using Loop = author::EdgeLoop;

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

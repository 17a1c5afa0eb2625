/*
 * Builds small analytic test solids as vertex, edge and face lists, and compares authored SAB
 * entities with the ones read back. Edges are referred to by their position in s.edges, and each
 * loop lists (edge index, flag) pairs, so the order in which edges are pushed fixes every loop's
 * indices. The comparison checks entities in order and reports the first difference as text. Cone
 * entities may differ by a small relative major radius, and every other kind must match exactly.
 */
#include "support/analytic_solids.hpp"

#include <cmath>
#include <fmt/format.h>

namespace plenwick::testkit {

namespace {

using namespace plenwick::author;

// 2π, the parameter range of a full closed curve.
constexpr double kTurn = 6.283185307179586;

Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Point3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// A line edge from vertex a to vertex b, parameters [0, length].
Edge line_edge(const Solid& s, std::uint64_t a, std::uint64_t b) {
    const Point3 d = minus(s.vertices_mm[b], s.vertices_mm[a]);
    const double l = norm(d);
    // The direction is the unit vector from a to b, so the parameter runs in millimetres from 0 at
    // a to the edge length at b.
    return Edge{{a, b}, {0, l}, Line{s.vertices_mm[a], {d[0] / l, d[1] / l, d[2] / l}}};
}

Edge circle_edge(std::uint64_t v, const Point3& center, double radius) {
    // A closed edge that starts and ends at vertex v over [0, kTurn], with its first axis along +x
    // and its normal along +z.
    return Edge{{v, v}, {0, kTurn}, Ellipse{center, {0, 0, 1}, {radius, 0, 0}, 1}};
}

Face plane_face(const Point3& origin, const Point3& normal, const Point3& u, std::vector<EdgeLoop> loops) {
    return Face{Plane{origin, normal, u}, false, std::move(loops)};
}

// Kinds other than cones must compare equal exactly. For cones, the read major radius may differ
// by up to kConeRadiusTolerance times the authored radius. The read cone then takes the authored
// radius, and every other field must match exactly.
bool same_kind(const sab::SabKind& authored, const sab::SabKind& read) {
    const auto* a = sab::kind_if<sab::ConeSurface>(authored);
    const auto* r = sab::kind_if<sab::ConeSurface>(read);
    if (!a || !r) return authored == read;
    if (!(std::fabs(a->major_radius - r->major_radius) <= kConeRadiusTolerance * a->major_radius)) return false;
    sab::ConeSurface derived = *r;
    derived.major_radius = a->major_radius;
    return derived == *a;
}

}  // namespace

Solid prism_solid(const std::vector<std::pair<double, double>>& polygon, double height) {
    Solid s;
    s.tolerance_mm = 0.000001;
    // Vertices 0..n−1 are the bottom polygon and n..2n−1 the same polygon at the given height.
    const std::uint64_t n = polygon.size();
    for (double z : {0.0, height}) {
        for (const auto& [x, y] : polygon) s.vertices_mm.push_back({x, y, z});
    }
    // Edges come in triples per side i: 3i bottom, 3i+1 top, 3i+2 vertical. The loops below rely
    // on that order.
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t j = (i + 1) % n;
        s.edges.push_back(line_edge(s, i, j));          // bottom i
        s.edges.push_back(line_edge(s, n + i, n + j));  // top i
        s.edges.push_back(line_edge(s, i, n + i));      // vertical i
    }
    EdgeLoop bottom, top;
    // The bottom loop walks the bottom edges in reverse with the flag set. For a square (n = 4) it
    // is edges 9, 6, 3, 0.
    for (std::uint64_t i = n; i-- > 0;) bottom.push_back({3 * i, true});
    for (std::uint64_t i = 0; i < n; ++i) top.push_back({3 * i + 1, false});
    s.faces.push_back(plane_face({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {bottom}));
    s.faces.push_back(plane_face({0, 0, height}, {0, 0, 1}, {1, 0, 0}, {top}));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t j = (i + 1) % n;
        const Point3 d = minus(s.vertices_mm[j], s.vertices_mm[i]);
        const double l = norm(d);
        const Point3 u{d[0] / l, d[1] / l, 0};
        // u rotated by −90° about z, which points outward for a counter-clockwise polygon such as
        // the ones given here. u = (1, 0) gives (0, −1).
        const Point3 outward{u[1], -u[0], 0};
        // Side i runs along bottom edge i and up vertical edge j unflagged, then back along top
        // edge i and down vertical edge i flagged.
        s.faces.push_back(plane_face(s.vertices_mm[i], outward, u,
                                     {{{3 * i, false}, {3 * j + 2, false}, {3 * i + 1, true}, {3 * i + 2, true}}}));
    }
    return s;
}

Solid cube_solid(double side) { return prism_solid({{0, 0}, {side, 0}, {side, side}, {0, side}}, side); }

Solid l_prism_solid() { return prism_solid({{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 15}, {0, 15}}, 8); }

Solid cylinder_solid(double radius, double height) {
    Solid s;
    s.tolerance_mm = 0.000001;
    // Edge 0 is the bottom circle, edge 1 the top circle and edge 2 the seam line joining their
    // start vertices.
    s.vertices_mm = {{radius, 0, 0}, {radius, 0, height}};
    s.edges.push_back(circle_edge(0, {0, 0, 0}, radius));
    s.edges.push_back(circle_edge(1, {0, 0, height}, radius));
    s.edges.push_back(line_edge(s, 0, 1));
    s.faces.push_back(plane_face({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {{{0, true}}}));
    s.faces.push_back(plane_face({0, 0, height}, {0, 0, 1}, {1, 0, 0}, {{{1, false}}}));
    s.faces.push_back(
        Face{Cylinder{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, radius}, false, {{{0, false}, {2, false}, {1, true}, {2, true}}}});
    return s;
}

Solid plate_with_hole_solid() {
    Solid s = prism_solid({{0, 0}, {40, 0}, {40, 30}, {0, 30}}, 5);
    const Point3 axis_point{20, 15, 0};
    const double r = 5;
    // The hole's vertices and edges are appended after the prism's, so vb and eb are their first
    // indices.
    const std::uint64_t vb = s.vertices_mm.size();
    s.vertices_mm.push_back({axis_point[0] + r, axis_point[1], 0});
    s.vertices_mm.push_back({axis_point[0] + r, axis_point[1], 5});
    const std::uint64_t eb = s.edges.size();
    s.edges.push_back(circle_edge(vb, axis_point, r));
    s.edges.push_back(circle_edge(vb + 1, {axis_point[0], axis_point[1], 5}, r));
    s.edges.push_back(line_edge(s, vb, vb + 1));
    // Inner loops run against the outer ones of their caps.
    s.faces[0].loops.push_back({{eb, false}});
    s.faces[1].loops.push_back({{eb + 1, true}});
    s.faces.push_back(Face{Cylinder{axis_point, {0, 0, 1}, {1, 0, 0}, r}, true,
                           {{{eb, false}, {eb + 2, false}, {eb + 1, true}, {eb + 2, true}}}});
    return s;
}

// The top cap is a plane tilted by π/6 (30°) about y. Its circle projects to an ellipse whose
// x-axis has length r and whose second axis ratio is cos a.
Solid slanted_cylinder_solid() {
    const double r = 10, base_height = 20;
    const double a = std::acos(-1.0) / 6;
    const double sa = std::sin(a), ca = std::cos(a);
    Solid s;
    s.tolerance_mm = 0.000001;
    // The seam meets the tilted cap at height base_height + r·tan a, which is about 20 + 5.77 for
    // r = 10.
    s.vertices_mm = {{r, 0, 0}, {r, 0, base_height + r * sa / ca}};
    s.edges.push_back(circle_edge(0, {0, 0, 0}, r));
    s.edges.push_back(
        Edge{{1, 1}, {0, kTurn}, Ellipse{{0, 0, base_height}, {-sa, 0, ca}, {r, 0, r * sa / ca}, ca}});
    s.edges.push_back(line_edge(s, 0, 1));
    s.faces.push_back(plane_face({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {{{0, true}}}));
    s.faces.push_back(plane_face({0, 0, base_height}, {-sa, 0, ca}, {ca, 0, sa}, {{{1, false}}}));
    s.faces.push_back(
        Face{Cylinder{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, r}, false, {{{0, false}, {2, false}, {1, true}, {2, true}}}});
    return s;
}

// Extra trailing entities in read are allowed. For each authored entity, the common fields and the
// kind are checked in a fixed order, and the first mismatch is named. Field values are compared
// only for raw entities.
std::optional<std::string> authored_entity_difference(const std::vector<sab::SabEntity>& authored,
                                                      const std::vector<sab::SabEntity>& read) {
    if (read.size() < authored.size())
        return fmt::format("{} entities read back, {} authored", read.size(), authored.size());
    for (std::size_t i = 0; i < authored.size(); ++i) {
        const sab::EntityCommon& a = authored[i].common;
        const sab::EntityCommon& r = read[i].common;
        const char* what = r.index != a.index                                ? "index"
                           : r.type_name != a.type_name                      ? "type name"
                           : r.attribute != a.attribute                      ? "attribute"
                           : r.semantic_id != a.semantic_id                  ? "semantic ID"
                           : !same_kind(authored[i].kind, read[i].kind)      ? "kind"
                           : sab::is_raw(authored[i]) && !sab::field_values_equal(a.fields, r.fields) ? "fields"
                                                                             : nullptr;
        if (what) return fmt::format("entity {} ({}): {} differs", i, a.type_name, what);
    }
    return std::nullopt;
}

}  // namespace plenwick::testkit

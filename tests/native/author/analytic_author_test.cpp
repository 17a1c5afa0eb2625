/*
 * Tests author_analytic_brep, which turns an analytic Solid into a list of sab entities, and the
 * standalone check_analytic_surface. A Solid has vertices in millimetres, line and ellipse edges
 * with parameter intervals, and plane and cylinder faces whose loops list edge uses. The first
 * test is a table of known-good solids and single mutations, each mapped to the text its check
 * gives; where a solid breaks two rules, the text shows which check runs first. The later tests
 * fix the entity layout: counts, the index where each entity kind begins, unit scaling, loop order
 * on reversed faces, and how a cylinder is written.
 */
#include "solid/author/analytic_author.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "solid/author/analytic_checks.hpp"
#include "support/analytic_solids.hpp"
#include "support/testkit.hpp"

namespace plenwick::author {
namespace {

using testkit::cube_solid;
using testkit::cylinder_solid;

using testkit::kNaN;

// Folds success and failure into one string so a table row can expect either. Success gives the
// fixed text <authored>.
std::string author_text(const Solid& s) {
    auto r = author_analytic_brep(s);
    return r.ok() ? "<authored>" : r.error().text();
}

// Returns a reference to an edge's curve as type T. std::get throws std::bad_variant_access if the
// edge holds another curve type.
template <class T>
T& curve(Solid& s, std::size_t e) {
    return std::get<T>(s.edges[e].curve);
}
// Returns a reference to a face's surface as type T, with the same std::get rule.
template <class T>
T& surface(Solid& s, std::size_t f) {
    return std::get<T>(s.faces[f].surface);
}

// Two cubes side by side in one description, sharing nothing.
Solid two_cubes() {
    // Appends a second cube moved 20 along x. Its vertex and edge indices are offset past the
    // first cube's counts, so both cubes share one table yet have no vertex or edge in common.
    Solid a = cube_solid();
    Solid b = cube_solid();
    const std::uint64_t v0 = a.vertices_mm.size(), e0 = a.edges.size();
    for (auto& v : b.vertices_mm) a.vertices_mm.push_back({v[0] + 20, v[1], v[2]});
    for (Edge e : b.edges) {
        // Edge vertex indices move past the first cube's vertices.
        for (auto& v : e.vertices) v += v0;
        auto& line = std::get<Line>(e.curve);
        line.origin[0] += 20;
        a.edges.push_back(e);
    }
    for (Face f : b.faces) {
        // Loop entries name edges by index, so they move past the first cube's edges.
        for (auto& loop : f.loops)
            for (auto& use : loop) use.edge += e0;
        auto& plane = std::get<Plane>(f.surface);
        plane.origin[0] += 20;
        a.faces.push_back(f);
    }
    return a;
}

// Every vertex, line origin and plane origin moved by dx along x.
Solid shifted_cube(double dx) {
    // Vertices, line origins and plane origins move together, so the shifted cube still lies on
    // its own lines and planes.
    Solid s = cube_solid();
    for (auto& v : s.vertices_mm) v[0] += dx;
    for (auto& e : s.edges) std::get<Line>(e.curve).origin[0] += dx;
    for (auto& f : s.faces) std::get<Plane>(f.surface).origin[0] += dx;
    return s;
}

// One table row: a name for messages, a factory that builds a fresh solid per call, and the
// expected author_text.
struct Case {
    const char* name;
    std::function<Solid()> solid;
    const char* expected;
};

// Builds a fresh cube and applies one mutation to it.
Solid cube_with(const std::function<void(Solid&)>& mutate) {
    Solid s = cube_solid();
    mutate(s);
    return s;
}
Solid cylinder_with(const std::function<void(Solid&)>& mutate) {
    Solid s = cylinder_solid();
    mutate(s);
    return s;
}

TEST(AnalyticAuthor, EveryCheckRefusesItsSingleMutation) {
    // Several checks share one error text. These constants name the shared texts; rows with a text
    // of their own spell it out.
    constexpr const char* kBudget = "analytic topology budget exceeded or empty";
    constexpr const char* kTolerance = "source tolerance exceeds analytic profile";
    constexpr const char* kCurve = "invalid analytic curve frame/radius/coordinate";
    constexpr const char* kInterval = "invalid analytic edge parameter interval";
    constexpr const char* kSurface = "invalid analytic surface frame/radius/coordinate";
    // Worked limits from the rows. Tolerance must be above 0 and at most 0.00001 mm. A cube
    // shifted by 999990 has its far face at x = 1000000 and passes, while 999990.5 puts it at
    // 1000000.5 and fails, as does a line origin at 1000001. On the cylinder's 10 mm major axis, a
    // ratio of 0.00003 gives a 0.0003 mm minor axis, refused like a 0.0003 mm major axis. A
    // parameter of -100000001 is beyond range.
    const Case cases[] = {
        {"cube", [] { return cube_solid(); }, "<authored>"},
        {"cylinder", [] { return cylinder_solid(); }, "<authored>"},
        {"no faces", [] { return cube_with([](Solid& s) { s.faces.clear(); }); }, kBudget},
        {"no edges", [] { return cube_with([](Solid& s) { s.edges.clear(); }); }, kBudget},
        {"no vertices", [] { return cube_with([](Solid& s) { s.vertices_mm.clear(); }); }, kBudget},
        {"4097 faces before coordinates",
         [] {
             return cube_with([](Solid& s) {
                 // 4097 faces is one past the 4096 that the vertex rows admit. The NaN vertex
                 // would fail the coordinate check, but that check is never reached.
                 s.faces.resize(4097, s.faces[0]);
                 s.vertices_mm[0][0] = kNaN;
             });
         },
         kBudget},
        {"4097 vertices", [] { return cube_with([](Solid& s) { s.vertices_mm.resize(4097); }); }, kBudget},
        // Within the budget; the added vertices are then found unused.
        {"4096 vertices", [] { return cube_with([](Solid& s) { s.vertices_mm.resize(4096); }); }, "unused vertex"},
        {"zero tolerance", [] { return cube_with([](Solid& s) { s.tolerance_mm = 0; }); }, kTolerance},
        {"tolerance 0.00002", [] { return cube_with([](Solid& s) { s.tolerance_mm = 0.00002; }); }, kTolerance},
        {"NaN tolerance", [] { return cube_with([](Solid& s) { s.tolerance_mm = kNaN; }); }, kTolerance},
        // The widest tolerance the part writer admits is admitted here too.
        {"tolerance 0.00001", [] { return cube_with([](Solid& s) { s.tolerance_mm = 0.00001; }); }, "<authored>"},
        {"tolerance 0.000001", [] { return cube_with([](Solid& s) { s.tolerance_mm = 0.000001; }); },
         "<authored>"},
        {"vertex at 1000000", [] { return shifted_cube(999990); }, "<authored>"},
        {"vertex at 1000000.5", [] { return shifted_cube(999990.5); }, "invalid vertex coordinate"},
        {"NaN vertex", [] { return cube_with([](Solid& s) { s.vertices_mm[3][2] = kNaN; }); },
         "invalid vertex coordinate"},
        {"edge vertex outside", [] { return cube_with([](Solid& s) { s.edges[4].vertices[1] = 8; }); },
         "edge vertex outside table"},
        {"line direction of length 2",
         [] { return cube_with([](Solid& s) { curve<Line>(s, 0).direction = {2, 0, 0}; }); }, kCurve},
        {"line origin beyond limit",
         [] { return cube_with([](Solid& s) { curve<Line>(s, 0).origin[1] = 1000001; }); }, kCurve},
        {"ellipse normal not unit",
         [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).normal = {0, 0, 1.01}; }); }, kCurve},
        {"ellipse axis not perpendicular",
         [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).major_axis = {10, 0, 0.001}; }); },
         kCurve},
        {"ellipse ratio 0", [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).ratio = 0; }); },
         kCurve},
        {"ellipse ratio above 1",
         [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).ratio = 1.5; }); }, kCurve},
        {"ellipse minor axis too short",
         [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).ratio = 0.00003; }); }, kCurve},
        {"ellipse major axis too short",
         [] { return cylinder_with([](Solid& s) { curve<Ellipse>(s, 0).major_axis = {0.0003, 0, 0}; }); },
         kCurve},
        {"empty interval", [] { return cube_with([](Solid& s) { s.edges[0].parameters = {10, 10}; }); },
         kInterval},
        {"NaN parameter", [] { return cube_with([](Solid& s) { s.edges[0].parameters[0] = kNaN; }); },
         kInterval},
        {"parameter beyond limit",
         [] { return cube_with([](Solid& s) { s.edges[0].parameters[0] = -100000001; }); }, kInterval},
        {"ellipse of 6.3 radians",
         [] { return cylinder_with([](Solid& s) { s.edges[0].parameters = {0, 6.3}; }); },
         "ellipse interval exceeds one turn"},
        {"line end 0.00002 off its vertex",
         [] { return cube_with([](Solid& s) { s.edges[0].parameters[1] = 10.00002; }); },
         "edge parameter does not meet vertex"},
        // A closed ellipse short of a turn by more than its meeting tolerance
        // misses its vertex before the full-turn rule is reached.
        {"closed ellipse of 6.2 radians",
         [] { return cylinder_with([](Solid& s) { s.edges[0].parameters = {0, 6.2}; }); },
         "edge parameter does not meet vertex"},
        {"closed ellipse short of a turn by 7e-8",
         [] { return cylinder_with([](Solid& s) { s.edges[0].parameters = {0, 6.2831853}; }); },
         "closed edge is not a full ellipse"},
        {"closed line",
         [] {
             // Both ends at vertex 0 make the edge closed, and only a full ellipse may be closed.
             return cube_with([](Solid& s) {
                 s.edges[0].vertices = {0, 0};
                 s.edges[0].parameters = {0, 0.000005};
             });
         },
         "closed edge is not a full ellipse"},
        {"unused vertex", [] { return cube_with([](Solid& s) { s.vertices_mm.push_back({5, 5, 5}); }); },
         "unused vertex"},
        {"plane normal not unit",
         [] { return cube_with([](Solid& s) { surface<Plane>(s, 0).normal = {0, 0, -0.5}; }); }, kSurface},
        {"plane u direction not perpendicular",
         [] { return cube_with([](Solid& s) { surface<Plane>(s, 0).u_direction = {0.6, 0, 0.8}; }); }, kSurface},
        {"cylinder radius 0",
         [] { return cylinder_with([](Solid& s) { surface<Cylinder>(s, 2).radius = 0; }); }, kSurface},
        {"face without loops", [] { return cube_with([](Solid& s) { s.faces[3].loops.clear(); }); },
         "empty face or loop budget exceeded"},
        {"empty loop", [] { return cube_with([](Solid& s) { s.faces[3].loops.push_back({}); }); },
         "empty loop or coedge budget exceeded"},
        {"8193 loop entries",
         [] {
             return cube_with([](Solid& s) {
                 // Each copy of the face's first loop adds all its entries again; 2048 copies push
                 // the coedge total past its budget.
                 for (int k = 0; k < 2048; ++k) s.faces[1].loops.push_back(s.faces[1].loops[0]);
             });
         },
         "empty loop or coedge budget exceeded"},
        {"loop names edge 99", [] { return cube_with([](Solid& s) { s.faces[2].loops[0][1].edge = 99; }); },
         "coedge edge outside table"},
        {"loop entries out of order",
         [] { return cube_with([](Solid& s) { std::swap(s.faces[2].loops[0][0], s.faces[2].loops[0][1]); }); },
         "loop walk is disconnected"},
        {"top plane 0.001 above its edges",
         [] { return cube_with([](Solid& s) { surface<Plane>(s, 1).origin[2] += 0.001; }); },
         "edge leaves supporting surface/coordinate budget"},
        {"rim off the cylinder",
         [] { return cylinder_with([](Solid& s) { surface<Cylinder>(s, 2).radius = 10.001; }); },
         "edge leaves supporting surface/coordinate budget"},
        {"edge used twice in one direction", [] { return cube_with([](Solid& s) { s.faces[1].reversed = true; }); },
         "edge must have two oppositely oriented uses"},
        {"edge used once",
         [] {
             return cube_with([](Solid& s) {
                 // Removing face 3 leaves its edges with too few uses, and the copied loop gives
                 // face 2's edges an extra use in the same direction.
                 s.faces[2].loops.push_back(s.faces[2].loops[0]);
                 s.faces.erase(s.faces.begin() + 3);
             });
         },
         "edge must have two oppositely oriented uses"},
        {"two separate cubes", [] { return two_cubes(); }, "disconnected shell"},
    };
    // Ellipse rows: 6.3 exceeds one turn outright, and 6.2 is far enough from 2π that its end
    // misses the vertex first. 6.2831853, about 7e-8 short of 2π, meets the vertex but is refused
    // as not a full turn. A line end at 10.00002 misses its vertex at 10 by 0.00002 mm.
    for (const Case& c : cases) EXPECT_EQ(author_text(c.solid()), c.expected) << c.name;
}

TEST(AnalyticAuthor, CubeLayout) {
    auto model = author_analytic_brep(cube_solid());
    ASSERT_TRUE(model.ok()) << model.error().text();
    const auto& e = model->entities;
    // 86 entities for a cube: 4 leading ones, then 6 faces, 6 loops, 24 coedges, 12 edges, 8
    // vertices, 8 points, 6 planes and 12 lines, in that order.
    ASSERT_EQ(e.size(), 86u);
    for (std::size_t f = 0; f < 6; ++f) {
        EXPECT_EQ(e[4 + f].common.type_name, "face");
        // Faces take semantic ids 1 to 6 in order.
        EXPECT_EQ(e[4 + f].common.semantic_id, BigInt(std::int64_t(f) + 1));
    }
    // Edges follow faces (6), loops (6) and coedges (24); points are model units.
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(e[40 + k].common.semantic_id, BigInt(std::int64_t(k) + 7));
    EXPECT_EQ(std::get<sab::Point>(e[60 + 6].kind).position, (sab::Vec3{1, 1, 1}));
    const auto& line = std::get<sab::StraightCurve>(e[74].kind);
    // The edge's end parameter stays at 10 (millimetres) and the direction is scaled to 0.1, so
    // the full interval spans 1 model unit, the same scale as the point at (1, 1, 1).
    EXPECT_EQ(line.direction, (sab::Vec3{0.1, 0, 0}));
    // The line stores a default, empty range; its interval lives on the edge instead.
    EXPECT_EQ(line.range, sab::ParameterRange{});
    EXPECT_EQ(std::get<sab::Edge>(e[40].kind).end_parameter, 10.0);
    const auto& plane = sab::kind_get<sab::PlaneSurface>(e[68].kind);
    EXPECT_EQ(plane.normal, (sab::Vec3{0, 0, -1}));
    EXPECT_EQ(plane.u_direction, (sab::Vec3{0.1, 0, 0}));
    EXPECT_EQ(model->metadata.format_label, "authored-asm23200-analytic-experimental");
    // A vertex records the last edge that met it: vertex 0 ends bottom edge 3 (entity 40 + 9).
    EXPECT_EQ(std::get<sab::Vertex>(e[52].kind).edge, 40 + 9);
}

TEST(AnalyticAuthor, ReversedFaceWalksItsLoopsBackwards) {
    // The plate's hole is a reversed cylinder face: last face, one loop of four entries.
    const Solid solid = testkit::plate_with_hole_solid();
    auto model = author_analytic_brep(solid);
    ASSERT_TRUE(model.ok()) << model.error().text();
    const auto& e = model->entities;
    // Faces and edges each bring a geometry entity and vertices bring a point, hence the doubled
    // terms: 4 + 14 + 9 + 30 + 30 + 20 = 107 entities.
    const std::int64_t faces = 7, loops = 9, coedges = 30;
    // Coedges start after the 4 leading entities, 7 faces and 9 loops, at index 20.
    const std::int64_t coedge_base = 4 + faces + loops;
    ASSERT_EQ(std::int64_t(e.size()), 4 + 2 * faces + loops + coedges + 2 * 15 + 2 * 10);
    // The hole's loop therefore occupies coedges 46 to 49.
    const std::int64_t first = coedge_base + coedges - 4;  // the hole's loop
    const auto& hole = solid.faces.back().loops[0];
    for (std::int64_t k = 0; k < 4; ++k) {
        const auto& c = std::get<sab::Coedge>(e[first + k].kind);
        // On a reversed face each entry's next is the entry stored before it and its previous is
        // the one after, wrapping mod 4. For example, entry 0's next is entry 3.
        EXPECT_EQ(c.next_coedge, first + (k + 3) % 4) << k;
        EXPECT_EQ(c.previous_coedge, first + (k + 1) % 4) << k;
        // A coedge's sense is the opposite of its loop entry's reversed flag.
        EXPECT_EQ(c.sense, !hole[std::size_t(k)].reversed) << k;
        // Partnering is mutual: a coedge's partner names it back.
        EXPECT_EQ(std::get<sab::Coedge>(e[c.partner_coedge].kind).partner_coedge, first + k);
    }
    // The inner loops hang off their caps' outer loops.
    EXPECT_EQ(std::get<sab::Loop>(e[4 + faces].kind).next_loop, 4 + faces + 1);
    // The last face entity, index 10, is the hole's reversed cylinder face, and it is written with
    // sense true.
    EXPECT_EQ(std::get<sab::Face>(e[4 + faces - 1].kind).sense, true);
}

TEST(AnalyticAuthor, CylinderBecomesAConeOfZeroAngle) {
    auto model = author_analytic_brep(cylinder_solid(10, 20));
    ASSERT_TRUE(model.ok()) << model.error().text();
    const auto& e = model->entities;
    // 3 faces, 3 loops, 6 coedges, 3 edges, 2 vertices: surfaces from 4 + 3 + 3 + 6 + 3 + 2 + 2 = 23.
    const auto& cone = sab::kind_get<sab::ConeSurface>(e[25].kind);
    // Surfaces start at 23, so the side face's surface, the third, is at 25. The first curve, the
    // rim ellipse, follows at 26.
    EXPECT_EQ(e[25].common.type_name, "cone-surface");
    EXPECT_EQ(cone.major_axis, (sab::Vec3{1, 0, 0}));
    EXPECT_EQ(cone.normal, (sab::Vec3{0, 0, 1}));
    EXPECT_EQ(cone.ratio, 1);
    // Sine 0 and cosine 1 give a cone with no half-angle, which is a cylinder. Ratio 1 keeps its
    // section circular.
    EXPECT_EQ(cone.sine_angle, 0);
    EXPECT_EQ(cone.cosine_angle, 1);
    EXPECT_EQ(cone.major_radius, 1);
    EXPECT_EQ(cone.u_scale, 1);
    const auto& rim = sab::kind_get<sab::EllipseCurve>(e[26].kind);
    EXPECT_EQ(e[26].common.type_name, "ellipse-curve");
    EXPECT_EQ(rim.major_axis, (sab::Vec3{1, 0, 0}));
    // The seam edge is used twice by the side face, in opposite directions.
    const auto& seam = std::get<sab::Edge>(e[18].kind);
    const auto& use = std::get<sab::Coedge>(e[seam.coedge].kind);
    const auto& partner = std::get<sab::Coedge>(e[use.partner_coedge].kind);
    // Both uses of the seam lie in the side face's single loop, with opposite senses.
    EXPECT_EQ(use.loop, partner.loop);
    EXPECT_NE(use.sense, partner.sense);
}

TEST(AnalyticAuthor, SurfaceCheckStandsAlone) {
    // check_analytic_surface returns an empty optional for a valid surface and an error otherwise.
    // It refuses a radius of 1000000.5 and a NaN origin coordinate without a solid being built.
    EXPECT_FALSE(check_analytic_surface(Plane{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}).has_value());
    EXPECT_EQ(check_analytic_surface(Cylinder{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1000000.5})->text(),
              "invalid analytic surface frame/radius/coordinate");
    EXPECT_EQ(check_analytic_surface(Plane{{0, 0, kNaN}, {0, 0, 1}, {1, 0, 0}})->text(),
              "invalid analytic surface frame/radius/coordinate");
}

}  // namespace
}  // namespace plenwick::author

/*
 * Checks validate_display on the box example and on synthetic displays. Each table case mutates a
 * fresh copy of the example and expects either acceptance or one specific error constant. The
 * cases cover display bounds and element counts, per-face mesh rules, edge points, containment of
 * solid vertices, the order in which these checks run, and the aggregate and per-element size
 * limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/part_writer_fixtures.hpp"
#include "write/part/display_validation.hpp"

namespace plenwick::write {
namespace {

// The box example: 40 x 20 x 10 mm from the origin, faces of 4 vertices and
// 2 triangles, edges of 2 points.
PartDocument box_document() { return testkit::example_document("box.json"); }

// One table row: a name for the failure message, an edit to apply, and the expected error, where
// an empty error means the document is accepted.
struct DisplayCase {
    const char* name;
    std::function<void(PartDocument&)> mutate;
    std::string_view error;  // empty: accepted
};

TEST(DisplayValidation, EachRuleHasItsText) {
    // Lambdas that need this NaN capture it by reference.
    const double nan = std::nan("");
    const std::vector<DisplayCase> cases = {
        {"the example", [](PartDocument&) {}, ""},
        {"flat display", [](PartDocument& d) { d.display.bounds_mm[5] = d.display.bounds_mm[2]; },
         kDisplayTopologyDiffers},
        {"inverted display", [](PartDocument& d) { std::swap(d.display.bounds_mm[0], d.display.bounds_mm[3]); },
         kDisplayTopologyDiffers},
        {"NaN display bound", [&](PartDocument& d) { d.display.bounds_mm[0] = nan; }, kDisplayTopologyDiffers},
        {"one face too many", [](PartDocument& d) { d.display.faces.push_back(d.display.faces[0]); },
         kDisplayTopologyDiffers},
        {"one edge too few", [](PartDocument& d) { d.display.edges.pop_back(); }, kDisplayTopologyDiffers},
        {"flat face bounds", [](PartDocument& d) { /* the bottom face is already flat in z */ }, ""},
        {"single triangle", [](PartDocument& d) {
             // Drops the fourth vertex and the second triangle, then reindexes the remaining
             // triangle so that no index points at the removed vertex.
             FaceDisplay& f = d.display.faces[0];
             f.vertices_mm.pop_back(), f.normals.pop_back(), f.uv.pop_back(), f.triangles.pop_back();
             f.triangles[0] = {0, 1, 2};
         }, ""},
        {"two vertices", [](PartDocument& d) {
             FaceDisplay& f = d.display.faces[0];
             f.vertices_mm.resize(2), f.normals.resize(2), f.uv.resize(2), f.triangles.resize(1);
             f.triangles[0] = {0, 1, 0};
         }, kInvalidDisplayMesh},
        {"no triangles", [](PartDocument& d) { d.display.faces[0].triangles.clear(); }, kInvalidDisplayMesh},
        {"normals short", [](PartDocument& d) { d.display.faces[0].normals.pop_back(); }, kInvalidDisplayMesh},
        {"uv long", [](PartDocument& d) { d.display.faces[0].uv.push_back({0, 0}); }, kInvalidDisplayMesh},
        {"repeated index", [](PartDocument& d) { d.display.faces[0].triangles[0] = {0, 1, 1}; }, kInvalidDisplayMesh},
        {"index equals count", [](PartDocument& d) { d.display.faces[0].triangles[0] = {0, 1, 4}; },
         kInvalidDisplayMesh},
        {"normal within 1e-8", [](PartDocument& d) {
             // A length of sqrt(1 + 1e-8), about 1 + 5e-9, is accepted, while sqrt(1.0001), about
             // 1.00005, is rejected, so the unit-length tolerance lies between the two.
             d.display.faces[0].normals[0] = {0, 0, -std::sqrt(1 + 1e-8)};
         }, ""},
        {"normal off by 1e-4", [](PartDocument& d) { d.display.faces[0].normals[0] = {0, 0, -std::sqrt(1.0001)}; },
         kInvalidDisplayMesh},
        {"vertex 0.02 beyond face bounds", [](PartDocument& d) {
             // Shrinking the face's upper bound leaves a vertex that far outside it: 0.02 passes
             // and 0.03 fails.
             d.display.faces[0].bounds_mm[3] -= 0.02;
         }, ""},
        {"vertex 0.03 beyond face bounds", [](PartDocument& d) { d.display.faces[0].bounds_mm[3] -= 0.03; },
         kInvalidDisplayMesh},
        {"vertex 0.03 beyond display bounds", [](PartDocument& d) {
             // Face bounds are widened first, so only the display bounds can reject the moved
             // vertex.
             d.display.faces[0].bounds_mm[3] += 1;
             d.display.faces[0].vertices_mm[1][0] += 0.05;  // inside its own, outside the display's
         }, kInvalidDisplayMesh},
        {"uv of 2e7", [](PartDocument& d) { d.display.faces[0].uv[0][0] = 2e7; }, kInvalidDisplayMesh},
        {"inverted face bounds", [](PartDocument& d) { std::swap(d.display.faces[0].bounds_mm[0],
                                                                 d.display.faces[0].bounds_mm[3]); },
         kInvalidDisplayMesh},
        {"single edge point", [](PartDocument& d) { d.display.edges[0].points_mm.pop_back(); }, kInvalidDisplayEdge},
        {"faces fail before edges", [](PartDocument& d) {
             // Both face 5 and edge 0 are broken, but the mesh error is reported because faces are
             // checked before edges.
             d.display.faces[5].triangles.clear();
             d.display.edges[0].points_mm.clear();
         }, kInvalidDisplayMesh},
        {"edge point outside", [](PartDocument& d) { d.display.edges[0].points_mm[0][1] = -0.05; },
         kInvalidDisplayEdge},
        {"infinite edge point", [](PartDocument& d) { d.display.edges[0].points_mm[0][1] = INFINITY; },
         kInvalidDisplayEdge},
        {"solid vertex 0.02 outside", [](PartDocument& d) { d.solid.vertices_mm[0][0] = -0.02; }, ""},
        {"solid vertex 0.05 outside", [](PartDocument& d) { d.solid.vertices_mm[0][0] = -0.05; },
         kDisplayAggregateDiffers},
        {"NaN solid vertex", [&](PartDocument& d) { d.solid.vertices_mm[0][2] = nan; }, kDisplayAggregateDiffers},
    };
    for (const DisplayCase& c : cases) {
        PartDocument d = box_document();
        c.mutate(d);
        Status s = validate_display(d.display, d.solid);
        // An accepted document maps to the empty string, matching the rows whose expected error is
        // empty.
        EXPECT_EQ(s ? std::string() : s.error_text(), c.error) << c.name;
    }
}

// A display that spends `budget` items: one face of 3 vertices and 1
// triangle, the rest as points of one edge.
PartDocument budget_display(std::size_t budget) {
    // Example: a budget of 10 spends 4 items on the face (3 vertices and 1 triangle) and 6 on edge
    // points; a budget of 1000000 leaves 999996 points, split into edges of 200000, 200000,
    // 200000, 200000 and 199996.
    PartDocument d;
    // One solid face and one solid edge match the display's counts before any extra edges are
    // added.
    d.solid.faces.resize(1);
    d.solid.edges.resize(1);
    d.display.bounds_mm = {0, 0, 0, 1, 1, 1};
    FaceDisplay face;
    face.bounds_mm = {0, 0, 0, 1, 1, 0};
    face.vertices_mm = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    face.normals.assign(3, {0, 0, 1});
    face.uv.assign(3, {0, 0});
    face.triangles = {{0, 1, 2}};
    d.display.faces.push_back(face);
    // Budgets passed here are at least 4, the face's own items.
    const std::size_t points = budget - 4;
    EdgeDisplay edge;
    edge.bounds_mm = {0, 0, 0, 1, 0, 0};
    // Each edge holds at most 200000 points; the per-element check below rejects 200001.
    edge.points_mm.assign(std::min<std::size_t>(points, 200000), {0.5, 0, 0});
    d.display.edges.push_back(edge);
    // Moves the remaining points into more edges of at most 200000 each.
    for (std::size_t left = points - edge.points_mm.size(); left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 200000);
        EdgeDisplay more = edge;
        more.points_mm.resize(n);
        d.display.edges.push_back(more);
        // Each added edge display gets a matching solid edge, so the counts still agree and no
        // topology error hides the budget result.
        d.solid.edges.emplace_back();
        left -= n;
    }
    return d;
}

TEST(DisplayValidation, BudgetAndPerElementLimits) {
    // Exactly 1000000 items are accepted; one more is rejected as an aggregate difference.
    PartDocument exact = budget_display(1000000);
    EXPECT_TRUE(validate_display(exact.display, exact.solid));
    PartDocument over = budget_display(1000001);
    EXPECT_EQ(validate_display(over.display, over.solid).error_text(), kDisplayAggregateDiffers);

    PartDocument big = budget_display(10);
    FaceDisplay& f = big.display.faces[0];
    // Normals and uv grow with the vertices, so only the count of 200000 is being tested; one more
    // vertex gives a mesh error.
    f.vertices_mm.resize(200000, {0, 0, 0});
    f.normals.resize(200000, {0, 0, 1});
    f.uv.resize(200000, {0, 0});
    EXPECT_TRUE(validate_display(big.display, big.solid));
    f.vertices_mm.push_back({0, 0, 0});
    f.normals.push_back({0, 0, 1});
    f.uv.push_back({0, 0});
    EXPECT_EQ(validate_display(big.display, big.solid).error_text(), kInvalidDisplayMesh);

    PartDocument edge = budget_display(10);
    // 200001 points on a single edge exceed the per-edge limit and give an edge error.
    edge.display.edges[0].points_mm.resize(200001, {0, 0, 0});
    EXPECT_EQ(validate_display(edge.display, edge.solid).error_text(), kInvalidDisplayEdge);
}

}  // namespace
}  // namespace plenwick::write

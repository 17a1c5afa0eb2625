/*
 * Runs analyze_model over entity tables built by hand, with no document read involved.
 * ModelBuilder appends entities so that each entity's index equals its slot. one_face_body lays
 * out one body chain down to a point, plane and straight curve, and tests then rewrite single
 * references before analysis. The checks cover record tallies, raw and history accounting,
 * per-body visit counts under a work budget shared across bodies, null required references,
 * unresolved raw entities, and the JSON each result serialises to.
 */
#include <gtest/gtest.h>

#include "inspect/model_analysis.hpp"
#include "read_fixtures.hpp"

namespace plenwick::inspect {
namespace {

using namespace plenwick::sab;

// A model table written out entity by entity; indices follow push order.
struct ModelBuilder {
    // References inside entity kinds are plain indices into this vector, so an entity's position
    // is its identity.
    SabModel model;

    // Sets common.index to the current size before the push, so the stored index always equals the
    // returned slot. The slot comes back as int64 because kind references are int64, and -1 stands
    // for a null reference.
    std::int64_t add(std::string type_name, SabKind kind, std::optional<SourceSpan> span = std::nullopt) {
        SabEntity e;
        e.common.index = model.entities.size();
        e.common.type_name = std::move(type_name);
        e.common.source_span = std::move(span);
        e.kind = std::move(kind);
        model.entities.push_back(std::move(e));
        return static_cast<std::int64_t>(model.entities.size() - 1);
    }
    // Raw entities have no typed kind: the analysis tallies them in raw_types and reports any one
    // a body reaches as unresolved geometry.
    std::int64_t raw(std::string type_name, std::optional<SourceSpan> span = std::nullopt) {
        return add(std::move(type_name), Raw{}, std::move(span));
    }
};

// asmheader, then one body down to a point: body 1, lump 2, shell 3, face 4,
// loop 5, coedge 6, edge 7, vertex 8, point 9, plane 10, straight 11.
ModelBuilder one_face_body(bool null_surface = false) {
    // The fields below name indices of entities not yet pushed. This works because the references
    // are only resolved when analyze_model runs, and the push order matches the table above.
    ModelBuilder b;
    b.raw("asmheader");
    Body body;
    body.lump = 2;
    b.add("body", body);
    Lump lump;
    lump.shell = 3;
    b.add("lump", lump);
    Shell shell;
    shell.face = 4;
    b.add("shell", shell);
    Face face;
    face.loop = 5;
    // Passing true leaves face 4 without a surface, which NullRequiredReferences expects to see
    // reported as {4, "surface"}.
    face.surface = null_surface ? -1 : 10;
    b.add("face", face);
    Loop loop;
    loop.coedge = 6;
    b.add("loop", loop);
    Coedge coedge;
    // The coedge names itself as next, a ring of one, so the walk has to stop on its visited set
    // rather than on a null link.
    coedge.next_coedge = 6;
    coedge.edge = 7;
    b.add("coedge", coedge);
    Edge edge;
    // Both ends name vertex 8, so the vertex and its point are each counted once in the 11 visits.
    edge.start_vertex = 8;
    edge.end_vertex = 8;
    edge.curve = 11;
    b.add("edge", edge);
    Vertex vertex;
    vertex.point = 9;
    b.add("vertex", vertex);
    b.add("point", Point{});
    b.add("plane-surface", PlaneSurface{});
    b.add("straight-curve", StraightCurve{});
    return b;
}

TEST(ModelAnalysis, CompleteWalk) {
    const ModelBuilder b = one_face_body();
    // A budget of 1000 is far above the 11 entities one body can reach, so the budget plays no
    // part here.
    const ModelAnalysis a = analyze_model(b.model, 1000);
    // Twelve active records covers all twelve entities; eleven typed excludes only the Raw
    // asmheader.
    EXPECT_EQ(a.active_records, 12u);
    EXPECT_EQ(a.typed_records, 11u);
    EXPECT_EQ(a.raw_types, (std::map<std::string, std::uint64_t>{{"asmheader", 1}}));
    EXPECT_FALSE(a.opaque_history);
    EXPECT_TRUE(a.complete_traversal);
    ASSERT_EQ(a.bodies.size(), 1u);
    const BodyAnalysis& body = a.bodies[0];
    EXPECT_EQ(body.body_index, 1u);
    EXPECT_EQ(body.visited_entities, 11u);  // the body and everything below it, each once
    EXPECT_TRUE(body.complete_traversal);
    EXPECT_TRUE(body.unresolved_geometry.empty());
    EXPECT_TRUE(body.null_geometry_references.empty());
    EXPECT_EQ(test::json_of(a),
              R"({"active_records":12,"typed_records":11,"raw_types":{"asmheader":1},"opaque_history":false,)"
              R"("complete_traversal":true,"bodies":[{"body_index":1,"visited_entities":11,"complete_traversal":true,)"
              R"("unresolved_geometry":[],"null_geometry_references":[]}]})");
}

TEST(ModelAnalysis, NoBodies) {
    ModelBuilder b;
    b.raw("asmheader");
    b.add("point", Point{});
    // With no body there is nothing to walk, so completeness stays true and the budget goes
    // unused.
    const ModelAnalysis a = analyze_model(b.model, 10);
    EXPECT_TRUE(a.bodies.empty());
    EXPECT_TRUE(a.complete_traversal);
    EXPECT_EQ(a.typed_records, 1u);
}

TEST(ModelAnalysis, NullRequiredReferences) {
    ModelBuilder b = one_face_body(true);
    // Entity 8 is the vertex. Its point is a required reference, so nulling it adds {8, "point"}
    // while the walk stays complete.
    std::get<Vertex>(b.model.entities[8].kind).point = -1;
    std::get<Edge>(b.model.entities[7].kind).start_vertex = -1;  // not required: skipped
    const ModelAnalysis a = analyze_model(b.model, 1000);
    const BodyAnalysis& body = a.bodies.at(0);
    EXPECT_TRUE(body.complete_traversal);
    // Reports are ordered by entity index: the face at 4 comes before the vertex at 8.
    EXPECT_EQ(body.null_geometry_references,
              (std::vector<NullGeometryReference>{{4, "surface"}, {8, "point"}}));
    EXPECT_EQ(test::json_of(body.null_geometry_references[0]), R"({"entity_index":4,"field":"surface"})");
}

TEST(ModelAnalysis, RawEntitiesReachedAreUnresolved) {
    ModelBuilder b = one_face_body();
    // Appended after the twelve entities of one_face_body, this lands at index 12 and raw2 at 13,
    // matching the indices in the JSON below.
    const std::int64_t raw =
        b.raw("spline-surface", SourceSpan{SharedText("doc:/B:inflated"), 100, 160});
    const std::int64_t raw2 = b.raw("pcurve");
    // Hooking the two Raw entities onto the shell and the coedge makes the walk reach both of
    // them.
    std::get<Shell>(b.model.entities[3].kind).wire = raw2;
    std::get<Coedge>(b.model.entities[6].kind).pcurve = raw;
    const ModelAnalysis a = analyze_model(b.model, 1000);
    // One unresolved entity in any body is enough to clear model-wide completeness.
    EXPECT_FALSE(a.complete_traversal);
    EXPECT_EQ(a.raw_types.at("spline-surface"), 1u);
    EXPECT_EQ(a.raw_types.at("pcurve"), 1u);
    const BodyAnalysis& body = a.bodies.at(0);
    EXPECT_FALSE(body.complete_traversal);
    ASSERT_EQ(body.unresolved_geometry.size(), 2u);
    // Sorted by entity index, whatever the walk order.
    EXPECT_EQ(body.unresolved_geometry[0].entity_index, static_cast<std::uint64_t>(raw));
    EXPECT_EQ(body.unresolved_geometry[0].source, (EntitySpan{"doc:/B:inflated", 100, 160}));
    EXPECT_EQ(body.unresolved_geometry[1].type_name, "pcurve");
    // pcurve was added without a span, so its source is empty and serialises as null.
    EXPECT_FALSE(body.unresolved_geometry[1].source);
    EXPECT_EQ(test::json_of(body.unresolved_geometry[0]),
              R"({"entity_index":12,"type_name":"spline-surface","source":)"
              R"({"source_id":"doc:/B:inflated","start_offset":100,"end_offset":160}})");
    EXPECT_EQ(test::json_of(body.unresolved_geometry[1]),
              R"({"entity_index":13,"type_name":"pcurve","source":null})");
}

TEST(ModelAnalysis, BodiesShareTheBudgetButNotTheVisitedSet) {
    ModelBuilder b = one_face_body();
    Body second;
    second.lump = 2;
    // The second body lands at index 12 and shares lump 2, so its walk runs over the same ten
    // entities again under its own visited set.
    b.add("body", second);
    ModelAnalysis a = analyze_model(b.model, 1000);
    ASSERT_EQ(a.bodies.size(), 2u);
    EXPECT_EQ(a.bodies[0].visited_entities, 11u);
    EXPECT_EQ(a.bodies[1].visited_entities, 11u);  // its own body plus the ten shared entities
    EXPECT_TRUE(a.complete_traversal);

    // A budget of 8: the first body stops at 8, the second visits nothing.
    a = analyze_model(b.model, 8);
    // The eight budget units are spent inside the first body, leaving nothing for the second.
    EXPECT_EQ(a.bodies[0].visited_entities, 8u);
    EXPECT_FALSE(a.bodies[0].complete_traversal);
    EXPECT_EQ(a.bodies[1].visited_entities, 0u);
    EXPECT_FALSE(a.bodies[1].complete_traversal);
    EXPECT_FALSE(a.complete_traversal);

    // Exactly enough for the first body.
    a = analyze_model(b.model, 11);
    EXPECT_TRUE(a.bodies[0].complete_traversal);
    EXPECT_FALSE(a.bodies[1].complete_traversal);
}

TEST(ModelAnalysis, HistoryIsCountedApart) {
    ModelBuilder b = one_face_body();
    // The history record sits at index 12 with no reference pointing at it yet.
    const std::int64_t history = b.raw("__opaque_sab_history__");
    ModelAnalysis a = analyze_model(b.model, 1000);
    EXPECT_TRUE(a.opaque_history);
    // Active records stay at 12 with thirteen entities, so the history record is counted neither
    // as active nor in raw_types, only through opaque_history.
    EXPECT_EQ(a.active_records, 12u);
    EXPECT_EQ(a.raw_types.count("__opaque_sab_history__"), 0u);
    EXPECT_TRUE(a.complete_traversal);  // not reached

    // Once the body's wire names the history record, the walk reaches it and reports it as
    // unresolved like any other Raw entity.
    std::get<Body>(b.model.entities[1].kind).wire = history;
    a = analyze_model(b.model, 1000);
    ASSERT_EQ(a.bodies[0].unresolved_geometry.size(), 1u);
    EXPECT_EQ(a.bodies[0].unresolved_geometry[0].type_name, "__opaque_sab_history__");
    EXPECT_FALSE(a.complete_traversal);
}

TEST(ModelAnalysis, CyclesEndWithTheVisitedSet) {
    ModelBuilder b = one_face_body();
    // Faces and loops pointing back at themselves.
    std::get<Face>(b.model.entities[4].kind).next_face = 4;
    std::get<Loop>(b.model.entities[5].kind).next_loop = 5;
    // Three self-references are added, yet the visit count stays 11 because each entity enters the
    // visited set once.
    std::get<Lump>(b.model.entities[2].kind).next_lump = 2;
    const ModelAnalysis a = analyze_model(b.model, 1000);
    EXPECT_EQ(a.bodies[0].visited_entities, 11u);
    EXPECT_TRUE(a.complete_traversal);
}

}  // namespace
}  // namespace plenwick::inspect

/*
 * Checks validate_box_profile one rule at a time: each case copies a freshly authored 10 by 20 by
 * 30 box, applies a single lambda mutation and expects the exact refusal text. When a mutation
 * could trip several rules, the expected text shows which check is reached first. Further tests
 * show that face chain order does not matter to the check. They also show that
 * write_checked_box_sab and write_analytic_sab each refuse options of the other profile and report
 * validator failures as Authoring errors.
 */
#include "solid/author/box_profile.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "solid/author/box_author.hpp"
#include "solid/author/profile_write.hpp"

namespace plenwick::author {
namespace {

using namespace sab;
// The entity kinds, not the authoring types of the same names.
using sab::Edge;
using sab::Face;
using sab::Point;

// Entities of the authored layout: faces 4..9, loops 10..15, coedges 16..39,
// edges 40..51, vertices 52..59, points 60..67, planes 68..73, lines 74..85.
SabModel box_model() { return author_box({10, 20, 30}, {0, 0, 0})->model; }

// Returns a mutable reference into the model's entity, so mutation lambdas change the copy in
// place.
template <class K>
K& kind(SabModel& m, std::size_t i) {
    return kind_get<K>(m.entities[i].kind);
}

// Same reduction as in the authoring test: "<box>" on success, otherwise the first refusal text.
std::string check_text(const SabModel& m) {
    auto r = validate_box_profile(m);
    return r.ok() ? "<box>" : r.error().text();
}

// One rule case: the text the check must return and the edit that should trigger it.
struct Mutation {
    const char* expected;
    std::function<void(SabModel&)> mutate;
};

// The first, empty mutation confirms the untouched model passes, so each later refusal comes from
// its own edit alone.
TEST(BoxProfile, EveryRuleRefusesItsSingleMutation) {
    const Mutation cases[] = {
        {"<box>", [](SabModel&) {}},
        {"box entity budget/count differs",
         [](SabModel& m) {
             // The appended copy gets index 86 so the table stays dense. The resabs change is also
             // made, yet the expected text is the count one, showing the entity count is checked
             // before the profile metadata.
             m.entities.push_back(m.entities.back());
             m.entities.back().common.index = 86;
             m.metadata.resabs = 0.0000010000000001;
         }},
        {"unsupported authoring profile", [](SabModel& m) { m.metadata.resabs = 0.0000010000000001; }},
        {"unsupported authoring profile", [](SabModel& m) { m.metadata.units_scale.reset(); }},
        {"unsupported authoring profile", [](SabModel& m) { m.metadata.save_version = BigInt(23300); }},
        {"unsupported authoring profile", [](SabModel& m) { m.metadata.container = SabContainer::Sab; }},
        {"non-dense entity identity", [](SabModel& m) { m.entities[5].common.index = 6; }},
        {"reference outside entity table", [](SabModel& m) { kind<Face>(m, 4).next_face = 86; }},
        {"reference outside entity table",
         [](SabModel& m) { m.entities[3].common.fields.push_back(field::Reference{90}); }},
        {"attributes outside box profile", [](SabModel& m) { m.entities[2].common.attribute = 0; }},
        {"missing semantic entity ID", [](SabModel& m) { m.entities[2].common.semantic_id.reset(); }},
        {"invalid or duplicate semantic entity ID", [](SabModel& m) { m.entities[5].common.semantic_id = 1; }},
        {"invalid or duplicate semantic entity ID", [](SabModel& m) { m.entities[2].common.semantic_id = 0; }},
        {"invalid or duplicate semantic entity ID", [](SabModel& m) { m.entities[40].common.semantic_id = -2; }},
        {"entity outside box profile",
         [](SabModel& m) {
             // Replacing straight-curve 74 with an ellipse puts a curve kind in the table that
             // this profile does not admit.
             m.entities[74].kind = EllipseCurve{-1, {}, {0, 0, 1}, {1, 0, 0}, 1, ParameterRange{}};
         }},
        {"entity outside box profile", [](SabModel& m) { m.entities[3].kind = Raw{}; }},
        {"entity outside box profile",
         [](SabModel& m) { m.entities[0].common.fields.push_back(field::Text{"more"}); }},
        {"entity name/pattern outside profile", [](SabModel& m) { m.entities[68].common.type_name = "plane"; }},
        {"entity name/pattern outside profile", [](SabModel& m) { kind<Point>(m, 60).leading = 0; }},
        {"box entity type counts differ",
         [](SabModel& m) {
             // Turning loop 15 into a face with the unused semantic ID 100 passes the identity and
             // ID rules and leaves seven faces and five loops, so only the type counts fail.
             m.entities[15].common.type_name = "face";
             m.entities[15].common.semantic_id = 100;
             m.entities[15].kind = Face{};
         }},
        {"point shared by multiple vertices", [](SabModel& m) { kind<Vertex>(m, 53).point = 60; }},
        {"vertex/point reference type differs", [](SabModel& m) { kind<Vertex>(m, 52).point = 40; }},
        {"required reference is null", [](SabModel& m) { kind<Vertex>(m, 52).point = -1; }},
        {"invalid point coordinate", [](SabModel& m) { kind<Point>(m, 66).position.x = 200000; }},
        {"invalid point coordinate",
         [](SabModel& m) { kind<Point>(m, 66).position.y = std::numeric_limits<double>::quiet_NaN(); }},
        {"vertex incidence differs", [](SabModel& m) { kind<Vertex>(m, 52).edge = 51; }},
        {"vertex incidence differs", [](SabModel& m) { kind<Vertex>(m, 52).edge = 60; }},
        {"degenerate box bounds",
         [](SabModel& m) {
             // These four points are moved together to z 0.00003. The expected text shows that the
             // bounds check sees a degenerate extent before any corner check looks at the
             // individual points.
             for (std::size_t p = 64; p < 68; ++p) kind<Point>(m, p).position.z = 0.00003;
         }},
        {"point is not a box corner", [](SabModel& m) { kind<Point>(m, 60).position.x = 0.5; }},
        {"duplicate box corner", [](SabModel& m) { kind<Point>(m, 61).position = {0, 0, 0}; }},
        {"body outside single solid profile", [](SabModel& m) { kind<Body>(m, 1).wire = 5; }},
        {"body outside single solid profile", [](SabModel& m) { m.entities[1].common.semantic_id = 50; }},
        {"body/lump type differs", [](SabModel& m) { kind<Body>(m, 1).lump = 3; }},
        {"required reference is null", [](SabModel& m) { kind<Body>(m, 1).lump = -1; }},
        {"lump ownership differs", [](SabModel& m) { kind<Lump>(m, 2).next_lump = 2; }},
        {"lump/shell type differs", [](SabModel& m) { kind<Lump>(m, 2).shell = 1; }},
        {"shell ownership differs", [](SabModel& m) { kind<Shell>(m, 3).wire = 4; }},
        {"required reference is null", [](SabModel& m) { kind<Face>(m, 8).next_face = -1; }},
        {"face chain cycle", [](SabModel& m) { kind<Face>(m, 6).next_face = 4; }},
        {"face reference type differs", [](SabModel& m) { kind<Shell>(m, 3).face = 10; }},
        {"face ownership/sense differs", [](SabModel& m) { kind<Face>(m, 4).sense = true; }},
        {"face ownership/sense differs",
         [](SabModel& m) {
             // Both flags change at once; the expected text shows this pair is refused under the
             // same rule as a flipped face sense.
             kind<Face>(m, 5).sidedness = true;
             kind<Face>(m, 5).containment = false;
         }},
        {"shared loop/surface", [](SabModel& m) { kind<Face>(m, 5).surface = 68; }},
        {"loop reference type differs", [](SabModel& m) { kind<Face>(m, 4).loop = 16; }},
        {"surface reference type differs", [](SabModel& m) { kind<Face>(m, 4).surface = 74; }},
        {"loop ownership differs", [](SabModel& m) { kind<Loop>(m, 10).next_loop = 11; }},
        {"invalid plane frame", [](SabModel& m) { kind<PlaneSurface>(m, 68).reversed = true; }},
        {"invalid plane frame", [](SabModel& m) { kind<PlaneSurface>(m, 68).u_direction = {0, 1, 0}; }},
        {"non-axis-aligned box plane",
         [](SabModel& m) {
             // The new normal has unit length and the new u_direction {0, 0, 0.1} keeps length 0.1
             // and is perpendicular to it (0.6*0 + 0.8*0 + 0*0.1 = 0). The frame is therefore
             // valid and only the axis rule can fail.
             kind<PlaneSurface>(m, 68).normal = {0.6, 0.8, 0};
             kind<PlaneSurface>(m, 68).u_direction = {0, 0, 0.1};
         }},
        {"duplicate/non-axis-aligned face normal",
         [](SabModel& m) { kind<PlaneSurface>(m, 69).normal = {0, 0, -1}; }},
        {"duplicate/non-axis-aligned face normal",
         [](SabModel& m) { kind<PlaneSurface>(m, 68).normal = {1e-12, 0, -1}; }},
        {"missing finite plane range", [](SabModel& m) { kind<PlaneSurface>(m, 68).u_range->end.reset(); }},
        {"invalid plane range", [](SabModel& m) { kind<PlaneSurface>(m, 68).v_range->start = 1; }},
        {"shared/repeated coedge", [](SabModel& m) { kind<Loop>(m, 11).coedge = 16; }},
        {"coedge reference type differs", [](SabModel& m) { kind<Loop>(m, 10).coedge = 40; }},
        {"next coedge type differs", [](SabModel& m) { kind<Coedge>(m, 16).next_coedge = 40; }},
        {"previous coedge type differs", [](SabModel& m) { kind<Coedge>(m, 16).previous_coedge = 40; }},
        {"partner coedge type differs", [](SabModel& m) { kind<Coedge>(m, 16).partner_coedge = 40; }},
        {"edge reference type differs", [](SabModel& m) { kind<Coedge>(m, 16).edge = 16; }},
        {"coedge ownership/links differ", [](SabModel& m) { kind<Coedge>(m, 16).pcurve = 74; }},
        {"coedge ownership/links differ", [](SabModel& m) { kind<Coedge>(m, 18).previous_coedge = 16; }},
        {"coedge partner/sense differs", [](SabModel& m) { kind<Coedge>(m, 16).sense = true; }},
        {"next edge reference type differs", [](SabModel& m) { kind<Coedge>(m, 17).edge = 68; }},
        {"open loop vertex walk", [](SabModel& m) { kind<Edge>(m, 45).end_vertex = 52; }},
        {"loop off face plane", [](SabModel& m) { kind<PlaneSurface>(m, 68).root_point.z = 0.000002; }},
        {"loop does not close after four coedges",
         [](SabModel& m) {
             // Face 0's walk leaves through coedge 24 of face 2, links kept consistent.
             kind<Coedge>(m, 16).previous_coedge = 27;
             // Each forward link is paired with the matching back link, so the ownership and link
             // checks pass and only the four-coedge walk rule fails.
             kind<Coedge>(m, 27).next_coedge = 16;
             kind<Coedge>(m, 19).next_coedge = 24;
             kind<Coedge>(m, 24).previous_coedge = 19;
         }},
        {"inward or degenerate face", [](SabModel& m) { kind<PlaneSurface>(m, 68).normal = {0, 0, 1}; }},
        {"plane range/loop chart differs", [](SabModel& m) { kind<PlaneSurface>(m, 68).u_range->end = 30; }},
        {"face chain/edge coverage differs", [](SabModel& m) { kind<Face>(m, 9).next_face = 10; }},
        {"edge use/sense differs", [](SabModel& m) { kind<Edge>(m, 40).sense = true; }},
        {"edge use/sense differs", [](SabModel& m) { kind<Edge>(m, 40).coedge = 20; }},
        {"edge use/sense differs", [](SabModel& m) { kind<Edge>(m, 40).convexity = "convex"; }},
        {"degenerate edge/shared curve", [](SabModel& m) { kind<Edge>(m, 41).curve = 74; }},
        {"curve reference type differs", [](SabModel& m) { kind<Edge>(m, 40).curve = 68; }},
        {"missing edge parameters", [](SabModel& m) { kind<Edge>(m, 40).end_parameter.reset(); }},
        {"invalid line/parameter range", [](SabModel& m) { kind<Edge>(m, 40).start_parameter = 1; }},
        {"invalid line/parameter range", [](SabModel& m) { kind<StraightCurve>(m, 74).range->end = 11; }},
        {"invalid line/parameter range",
         [](SabModel& m) { kind<StraightCurve>(m, 74).direction = {0.2, 0, 0}; }},
        {"line endpoints differ from vertices",
         [](SabModel& m) { kind<StraightCurve>(m, 74).root_point.y = 0.000002; }},
    };
    // Every case gets its own fresh model, so mutations never accumulate across cases.
    for (const Mutation& c : cases) {
        SabModel m = box_model();
        c.mutate(m);
        EXPECT_EQ(check_text(m), c.expected);
    }
}

// Reverses the face chain: the shell now starts at face 9 and each face links to the one below it.
TEST(BoxProfile, AcceptsAnyFaceOrderAndReportsTheBox) {
    // Walking the chain in reverse order of faces changes nothing the check looks at.
    SabModel m = box_model();
    kind<Shell>(m, 3).face = 9;
    // Face 5 links to 4, and face 4 ends the chain with -1.
    for (std::size_t f = 4; f < 10; ++f) kind<Face>(m, f).next_face = f == 4 ? -1 : std::int64_t(f) - 1;
    auto summary = validate_box_profile(m);
    ASSERT_TRUE(summary.ok()) << summary.error().text();
    // The reported maximum still equals the authored size, since the box sits at the origin.
    EXPECT_EQ(summary->max_mm, (std::array<double, 3>{10, 20, 30}));
}

// Checks both write entries against both option profiles: each entry accepts its own options and
// refuses the other's with the same write profile text.
TEST(BoxProfile, WriteEntriesCheckTheirProfile) {
    const SabModel box = box_model();
    const auto box_options = SabWriteOptions::box();
    const auto analytic_options = SabWriteOptions::analytic();
    EXPECT_TRUE(write_checked_box_sab(box_options, box, false).ok());
    EXPECT_EQ(write_checked_box_sab(analytic_options, box, false).error().text(),
              "field outside the ASM 23200 write profile");
    EXPECT_EQ(write_analytic_sab(box_options, box, false).error().text(),
              "field outside the ASM 23200 write profile");
    // A copy with one rule broken, showing that the box entry runs the profile check and reports
    // it as an Authoring error carrying the validator's text.
    SabModel broken = box;
    kind<Edge>(broken, 40).sense = true;
    auto refused = write_checked_box_sab(box_options, broken, false);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, SabWriteError::Kind::Authoring);
    EXPECT_EQ(sab_write_error_text(refused.error()), "edge use/sense differs");
    // The box budget is exactly one box; an analytic model of 86 entities is written by its own entry.
    EXPECT_EQ(write_analytic_sab(analytic_options, box, false)->size(),
              write_checked_box_sab(box_options, box, false)->size());
    // With the flag set to true, the written output must stay within the box options' byte budget.
    EXPECT_LE(write_checked_box_sab(box_options, box, true)->size(), box_options.max_bytes);
}

}  // namespace
}  // namespace plenwick::author

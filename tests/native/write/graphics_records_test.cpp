/*
 * Tests the graphics records that write_part_graphics appends to the embedded part profile, and
 * the errors rewrite_part_graphics gives for profiles without the expected shape. filled runs the
 * writer over an example document's solid and display. field_named and record_with_role look up a
 * recipe field or a graphics-owned record. The box test checks the record count and where the
 * appended entity, binding and draw records sit. The plate test checks per-face and per-edge
 * values against the document's display data. The last test breaks copies of the embedded profile
 * and compares the exact error texts.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/part_writer_fixtures.hpp"
#include "write/part/graphics_records.hpp"
#include "write/profile/part_profile.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

constexpr const char* kGraphics = "PmGraphicsSegment";
constexpr const char* kEntityClass = "5194e9a3-11d2-289b-6000-6ab72c39cdb0";

// e.g. fmt_key(kEntityClass, 202) gives kEntityClass followed by "/key:202".
std::string fmt_key(const char* cls, int key) { return fmt::format("{}/key:{}", cls, key); }

PartDocument example(const char* name) { return testkit::example_document(name); }

// On failure the test is marked failed and an empty value is returned, so later lookups find
// nothing instead of dereferencing an error.
json filled(const PartDocument& d) {
    auto profile = write_part_graphics(d.solid, d.display);
    EXPECT_TRUE(profile) << profile.error_text();
    return profile ? *profile : json();
}

// Linear search of the record's recipe fields by name. A missing field returns a static empty
// value, which lets tests assert absence by comparing with json().
const json& field_named(const json& record, const std::string& name) {
    for (const json& f : record["recipe"]["fields"])
        if (f["name"] == name) return f;
    static const json kNone;
    return kNone;
}

// Only records owned by PmGraphicsSegment match; the first match wins and nullptr means none.
const json* record_with_role(const json& profile, const std::string& role) {
    for (const json& r : profile["records"])
        if (r["owner"] == kGraphics && r["role"] == role) return &r;
    return nullptr;
}

TEST(GraphicsRecords, BoxShapedPartKeepsTheCensusAndAppendsInOrder) {
    const json embedded = *load_part_profile();
    const json profile = filled(example("box.json"));
    const json& records = profile["records"];
    // The box has 789 records, and the last 42 are the appended 18 entities, 6 bindings and 18
    // draws.
    ASSERT_EQ(records.size(), 789u);
    EXPECT_EQ(profile["owners"], embedded["owners"]);
    // 18 entities (keys 202 to 219), 6 bindings, 18 draws (220 to 237, faces first).
    for (int i = 0; i < 18; ++i) {
        // Entity i sits at 747 + i, bindings at 765 + i and draws at 771 + i.
        const json& entity = records[789 - 42 + i];
        EXPECT_EQ(entity["role"], fmt_key(kEntityClass, 202 + i));
        EXPECT_EQ(entity["keyed"], true);
        EXPECT_EQ(entity["generation_contract"], "graphics-fixed");
        const json& draw = records[789 - 18 + i];
        // The first six draws are faces and use one class; the remaining twelve are edges and use
        // the other.
        const char* draw_class = i < 6 ? "a79eacd2-11d1-c281-6000-a38ab46bceb0" : "a79eaccb-11d1-c281-6000-a38ab46bceb0";
        EXPECT_EQ(draw["role"], fmt_key(draw_class, 220 + i));
        // Each draw's primitive_owner must point at the entity with the same index.
        EXPECT_EQ(field_named(draw, "primitive_owner")["target_role"], entity["role"]);
    }
    // Only the six face entities, keys 202 to 207, get a binding record.
    for (int i = 0; i < 6; ++i) {
        const json& binding = records[789 - 24 + i];
        EXPECT_EQ(binding["role"], fmt_key(kEntityClass, 202 + i) + "/primitive_header_word_unknown_2");
        EXPECT_EQ(binding["class"], "37db9d1e-11d4-38af-6000-b1b7b035f1b0");
        EXPECT_EQ(binding["keyed"], false);
    }
    const json* face_group = record_with_role(profile, "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:4");
    const json* edge_group = record_with_role(profile, "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:5");
    ASSERT_TRUE(face_group && edge_group);
    // The face group lists 6 members starting at key 202 and the edge group 12 starting at 208.
    // Members run from member_0 to member_{count-1}, with no member_{count}.
    for (const auto& [group, count, first] : {std::tuple{face_group, 6, 202}, std::tuple{edge_group, 12, 208}}) {
        const json& fields = (*group)["recipe"]["fields"];
        EXPECT_EQ(field_named(*group, "draw_members_marker"), json());
        EXPECT_EQ(field_named(*group, "draw_members_0")["value"], 805306370u);
        EXPECT_EQ(field_named(*group, "draw_members_1")["value"], static_cast<unsigned>(count));
        EXPECT_EQ(field_named(*group, "draw_members_3")["value"], 16u);
        EXPECT_EQ(field_named(*group, "member_0")["target_role"], fmt_key(kEntityClass, first));
        EXPECT_EQ(field_named(*group, fmt::format("member_{}", count - 1))["target_role"],
                  fmt_key(kEntityClass, first + count - 1));
        EXPECT_EQ(field_named(*group, fmt::format("member_{}", count)), json());
        // Each group's field list must end with the fixed u8 terminal of 0.
        EXPECT_EQ(fields.back(), json::parse(R"({"name":"terminal","kind":"u8","policy":"fixed","value":0})"));
    }
}

TEST(GraphicsRecords, FacesAndEdgesCarryTheirDisplay) {
    const PartDocument plate = example("plate_with_hole.json");
    const json profile = filled(plate);
    const std::size_t faces = plate.solid.faces.size();
    const std::size_t total = faces + plate.solid.edges.size();
    ASSERT_EQ(faces, 7u);
    ASSERT_EQ(total, 21u);
    // 7 faces plus 14 edges give 21 entities and 21 draws, plus 7 bindings: 747 + 42 + 7 = 796
    // records.
    ASSERT_EQ(profile["records"].size(), 789u - 42 + 2 * total + faces);

    // Face 6 is the hole's cylinder; edge 12 (index 19 overall) is a circle.
    const json* hole_entity = record_with_role(profile, fmt_key(kEntityClass, 202 + 6));
    ASSERT_TRUE(hole_entity);
    EXPECT_EQ(field_named(*hole_entity, "primitive_flags_0")["value"], 0x46400000u);
    EXPECT_EQ(field_named(*hole_entity, "binding")["target_class"], "03e3d90b-4d6e-2fcd-5b14-79b35304793b");
    EXPECT_EQ(field_named(*hole_entity, "entity_0")["value"], 7u);
    const json* circle_entity = record_with_role(profile, fmt_key(kEntityClass, 202 + 19));
    ASSERT_TRUE(circle_entity);
    EXPECT_EQ(field_named(*circle_entity, "primitive_flags_0")["value"], 1375731712u);
    // A circle edge has no binding target, just a fixed u32 of 0, unlike the cylinder face above.
    EXPECT_EQ(field_named(*circle_entity, "binding"),
              json::parse(R"({"name":"binding","kind":"u32","policy":"fixed","value":0})"));
    const json* line_entity = record_with_role(profile, fmt_key(kEntityClass, 202 + 7));
    EXPECT_EQ(field_named(*line_entity, "primitive_flags_0")["value"], 1358954496u);
    const json* plane_entity = record_with_role(profile, fmt_key(kEntityClass, 202));
    EXPECT_EQ(field_named(*plane_entity, "primitive_flags_0")["value"], 1161822208u);
    // Bounds are stored in centimetres, so the display's millimetre value is divided by 10.
    EXPECT_DOUBLE_EQ(field_named(*plane_entity, "bounds_cm_3")["value"].get<double>(),
                     plate.display.faces[0].bounds_mm[3] / 10);

    const json* hole_binding =
        record_with_role(profile, fmt_key(kEntityClass, 202 + 6) + "/primitive_header_word_unknown_2");
    ASSERT_TRUE(hole_binding);
    EXPECT_EQ(hole_binding->at("class"), "03e3d90b-4d6e-2fcd-5b14-79b35304793b");
    // The cylinder binding's last recipe field is axis_2, with value 1.0.
    const json& last = hole_binding->at("recipe")["fields"].back();
    EXPECT_EQ(last["name"], "axis_2");
    EXPECT_EQ(last["value"], 1.0);
    EXPECT_EQ(field_named(*hole_binding, "origin_cm_0")["value"], 0.0);

    // The hole's draw: a cylinder keeps u unscaled, a plane divides it by 10.
    const FaceDisplay& hole = plate.display.faces[6];
    // Draw keys start after the 21 entities at 202 + 21 = 223, so face 6's draw is key 229.
    const json* hole_draw = record_with_role(profile, fmt_key("a79eacd2-11d1-c281-6000-a38ab46bceb0", 202 + 21 + 6));
    ASSERT_TRUE(hole_draw);
    EXPECT_EQ(field_named(*hole_draw, "vertices_header_1")["value"], hole.vertices_mm.size());
    // The index count is three per triangle.
    EXPECT_EQ(field_named(*hole_draw, "indices_header_1")["value"], 3 * hole.triangles.size());
    EXPECT_EQ(field_named(*hole_draw, "indices_header_3")["value"], 8u);
    EXPECT_EQ(field_named(*hole_draw, "uv_2")["value"], hole.uv[1][0]);
    EXPECT_EQ(field_named(*hole_draw, "uv_3")["value"], hole.uv[1][1] / 10);
    EXPECT_EQ(field_named(*hole_draw, "mesh_range_0")["value"], -0.1);
    const json* top_draw = record_with_role(profile, fmt_key("a79eacd2-11d1-c281-6000-a38ab46bceb0", 202 + 21 + 1));
    EXPECT_EQ(field_named(*top_draw, "uv_2")["value"], plate.display.faces[1].uv[1][0] / 10);
    // Edge 12's draw is key 223 + 19 = 242 and uses the edge draw class.
    const json* circle_draw = record_with_role(profile, fmt_key("a79eaccb-11d1-c281-6000-a38ab46bceb0", 202 + 21 + 19));
    ASSERT_TRUE(circle_draw);
    const std::size_t points = plate.display.edges[12].points_mm.size();
    EXPECT_EQ(field_named(*circle_draw, "coordinates_header_1")["value"], points);
    // Coordinates are flattened three per point, so the last field is the final point's z,
    // converted to centimetres.
    EXPECT_EQ(field_named(*circle_draw, fmt::format("coordinates_{}", 3 * points - 1))["value"],
              plate.display.edges[12].points_mm.back()[2] / 10);

    // One cylindrical face adds the cylinder binding class to the graphics owner.
    const json& graphics = profile["owners"][0];
    // The added class is the last entry in the classes list and in dependency_order, and its index
    // equals its position in classes.
    EXPECT_EQ(graphics["classes"].back()["guid"], "03e3d90b-4d6e-2fcd-5b14-79b35304793b");
    EXPECT_EQ(graphics["classes"].back()["word3"], 1u);
    EXPECT_EQ(graphics["classes"].back()["index"], graphics["classes"].size() - 1);
    EXPECT_EQ(graphics["dependency_order"].back(), "03e3d90b-4d6e-2fcd-5b14-79b35304793b");
}

TEST(GraphicsRecords, RefusesAProfileWithoutItsGraphicsShape) {
    const PartDocument d = example("box.json");
    const json embedded = *load_part_profile();
    // Each case names a mutation applied to a fresh copy of the embedded profile and the exact
    // error text expected from rewrite_part_graphics.
    struct Case {
        const char* name;
        void (*mutate)(json&);
        const char* error;
    };
    const Case cases[] = {
        {"no records", [](json& p) { p.erase("records"); }, "profile records absent"},
        {"one graphics record more", [](json& p) { p["records"].push_back(json{{"owner", "PmGraphicsSegment"}}); },
         "invariant Graphics census differs"},
        {"group without fields",
         [](json& p) {
             for (json& r : p["records"])
                 if (r["role"] == "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:5") r["recipe"].erase("fields");
         },
         "group fields absent"},
        {"group without marker",
         [](json& p) {
             for (json& r : p["records"])
                 if (r["role"] == "a79eaccf-11d1-c281-6000-a38ab46bceb0/key:4")
                     for (json& f : r["recipe"]["fields"])
                         if (f["name"] == "draw_members_marker") f["name"] = "renamed";
         },
         "group members absent"},
    };
    for (const Case& c : cases) {
        // Copying embedded for each case keeps mutations from carrying over into the next case.
        json profile = embedded;
        c.mutate(profile);
        auto rewritten = rewrite_part_graphics(profile, d.solid, d.display);
        ASSERT_FALSE(rewritten) << c.name;
        EXPECT_EQ(rewritten.error_text(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace plenwick::write

// Every record of the filled part profile, for every example specification,
// becomes its payload: recipe records through the field policies, curve
// caches through their own builder, with the authored box model behind
// every box-shaped value.
#include <gtest/gtest.h>

#include "support/part_writer_fixtures.hpp"
#include "write/profile/box_geometry.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/curve_caches.hpp"
#include "write/profile/field_policies.hpp"
#include "write/profile/part_profile.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {
namespace {

struct Census {
    std::size_t recipes = 0;
    std::size_t curve_caches = 0;
    std::size_t without_recipe = 0;
};

Census encode_all(const std::string& specification) {
    Census census;
    auto document = parse_part_document(specification);
    EXPECT_TRUE(document) << document.error_text();
    if (!document) return census;
    auto prepared = prepare_analytic_part(*document);
    EXPECT_TRUE(prepared) << prepared.error_text();
    if (!prepared) return census;
    auto registry = build_part_registry(*prepared);
    EXPECT_TRUE(registry) << registry.error_text();
    if (!registry) return census;
    registry->label_census = {true, 42};
    for (const ProfileValue& record : registry->profile["records"]) {
        const std::string role = record["role"];
        if (record.contains("recipe") && record["recipe"].is_object()) {
            auto payload = resolve_recipe_fields(*registry, record);
            EXPECT_TRUE(payload) << role << ": " << payload.error_text();
            ++census.recipes;
        } else if (record["generation_contract"] == "graphics-curves") {
            auto body = fill_graphics_records(*registry, record);
            EXPECT_TRUE(body) << role << ": " << body.error_text();
            ++census.curve_caches;
        } else {
            ++census.without_recipe;
        }
    }
    return census;
}

TEST(ProfileRecords, EveryRecordOfEveryExampleEncodes) {
    for (const char* name : testkit::kExampleSpecifications) {
        SCOPED_TRACE(name);
        auto document = parse_part_document(testkit::example_specification(name));
        ASSERT_TRUE(document);
        const std::size_t faces = document->solid.faces.size();
        const std::size_t edges = document->solid.edges.size();
        const Census census = encode_all(testkit::example_specification(name));
        // The embedded profile has 756 recipes, 18 of them the box's face and
        // edge draws and 6 its bindings; each face then adds an entity, a
        // binding and a draw, each edge an entity and a draw.
        EXPECT_EQ(census.recipes, 756 - 24 + 3 * faces + 2 * edges);
        EXPECT_EQ(census.curve_caches, 2u);
        // B-rep shell and carrier records, the source carrier.
        EXPECT_EQ(census.without_recipe, 13u);
    }
}

TEST(ProfileRecords, BoxShapedPartKeepsTheProfileCensus) {
    auto document = parse_part_document(testkit::example_specification("box.json"));
    ASSERT_TRUE(document);
    auto prepared = prepare_analytic_part(*document);
    ASSERT_TRUE(prepared) << prepared.error_text();
    EXPECT_EQ(prepared->record_census, 789u);
    EXPECT_EQ(prepared->box.size, (std::array<double, 3>{40, 20, 10}));
    EXPECT_EQ(prepared->box.document_name, "Box");
    EXPECT_EQ(prepared->box.feature_name, "Extrusion1");
    EXPECT_EQ(prepared->box.body_name, "Solid1");
    EXPECT_EQ(prepared->analytic_model.entities.empty(), false);

    auto registry = build_part_registry(*prepared);
    ASSERT_TRUE(registry) << registry.error_text();
    auto corners = box_corners(registry->box_model);
    ASSERT_TRUE(corners) << corners.error_text();
    EXPECT_EQ((*corners)[0], (Corner{0, 0, 0}));
    EXPECT_EQ((*corners)[6], (Corner{4, 2, 1}));
    EXPECT_EQ(registry->authored_box, &prepared->box);
}

}  // namespace
}  // namespace plenwick::write

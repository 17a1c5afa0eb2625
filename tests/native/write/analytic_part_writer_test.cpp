/*
 * Tests the analytic part writer's front end. check_part_document validates the profile (ahead of
 * the metadata), the metadata and the topology budgets. prepare_analytic_part turns a valid
 * document into a box and a model, and the registry built from that is completed with both
 * labelled SAB passes and the document's title and part number. Each case starts from the box.json
 * example and changes one thing, so the expected text shows which check fires first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/part_writer_fixtures.hpp"
#include "write/part/analytic_part_writer.hpp"
#include "write/part/display_validation.hpp"
#include "write/part/kernel_labels.hpp"

namespace plenwick::write {
namespace {

PartDocument box() { return testkit::example_document("box.json"); }

// mutate edits a fresh copy of the example; error is the expected first failure, empty when every
// check passes.
struct Case {
    const char* name;
    std::function<void(PartDocument&)> mutate;
    std::string_view error;  // empty: the checks pass
};

TEST(AnalyticPartWriter, ChecksProfileMetadataAndBudgetsInOrder) {
    // Limits pinned here: the body name must be present, and the document name and title hold at
    // most 255 units with no NUL. Faces and edges run from 1 to 256, vertices from 0 to 4096, and
    // the tolerance must lie in (0, 1e-5]; NaN is refused.
    const std::vector<Case> cases = {
        {"the example", [](PartDocument&) {}, ""},
        {"profile in capitals", [](PartDocument& d) { d.profile[0] = 'I'; }, kUnsupportedWriterProfile},
        {"profile with a blank", [](PartDocument& d) { d.profile += ' '; }, kUnsupportedWriterProfile},
        {"profile before metadata", [](PartDocument& d) { d.profile = "x", d.metadata.body_name.clear(); },
         kUnsupportedWriterProfile},
        {"empty title and part number", [](PartDocument& d) { d.metadata.title.clear(), d.metadata.part_number.clear(); },
         ""},
        {"empty body name", [](PartDocument& d) { d.metadata.body_name.clear(); }, kInvalidMetadata},
        {"255 units", [](PartDocument& d) { d.metadata.document_name = std::string(255, 'a'); }, ""},
        {"256 units", [](PartDocument& d) { d.metadata.document_name = std::string(256, 'a'); }, kInvalidMetadata},
        {"127 characters of two units and one of one",
         [](PartDocument& d) {
             std::string s;
             // Each four-byte UTF-8 sequence counts as two units, so 127 of them plus "a" make 255
             // units, exactly the limit.
             for (int i = 0; i < 127; ++i) s += "\xF0\x9F\x98\x80";
             d.metadata.title = s + "a";
         },
         ""},
        {"128 characters of two units", [](PartDocument& d) {
             std::string s;
             // 128 × 2 + 1 = 257 units, two over the limit.
             for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x98\x80";
             d.metadata.title = s + "a";
         }, kInvalidMetadata},
        {"NUL in a name", [](PartDocument& d) { d.metadata.feature_name = std::string("a\0b", 3); }, kInvalidMetadata},
        {"NUL in the part number", [](PartDocument& d) { d.metadata.part_number = std::string(1, '\0'); },
         kInvalidMetadata},
        {"256 faces and 256 edges",
         [](PartDocument& d) { d.solid.faces.resize(256, d.solid.faces[0]), d.solid.edges.resize(256, d.solid.edges[0]); },
         ""},
        {"257 faces and 256 edges",
         [](PartDocument& d) { d.solid.faces.resize(257, d.solid.faces[0]), d.solid.edges.resize(256, d.solid.edges[0]); },
         kTopologyBudget},
        {"no faces", [](PartDocument& d) { d.solid.faces.clear(); }, kTopologyBudget},
        {"no edges", [](PartDocument& d) { d.solid.edges.clear(); }, kTopologyBudget},
        {"no vertices", [](PartDocument& d) { d.solid.vertices_mm.clear(); }, ""},
        {"4096 vertices", [](PartDocument& d) { d.solid.vertices_mm.resize(4096); }, ""},
        {"4097 vertices", [](PartDocument& d) { d.solid.vertices_mm.resize(4097); }, kTopologyBudget},
        {"tolerance 1e-5", [](PartDocument& d) { d.solid.tolerance_mm = 0.00001; }, ""},
        {"tolerance above 1e-5", [](PartDocument& d) { d.solid.tolerance_mm = 0.0000100001; }, kTopologyBudget},
        {"tolerance 0", [](PartDocument& d) { d.solid.tolerance_mm = 0; }, kTopologyBudget},
        {"negative tolerance", [](PartDocument& d) { d.solid.tolerance_mm = -1e-6; }, kTopologyBudget},
        {"NaN tolerance", [](PartDocument& d) { d.solid.tolerance_mm = std::nan(""); }, kTopologyBudget},
    };
    for (const Case& c : cases) {
        PartDocument d = box();
        c.mutate(d);
        Status s = check_part_document(d);
        // A passing Status maps to an empty string, so both outcomes compare against the error
        // column.
        EXPECT_EQ(s ? std::string() : s.error_text(), c.error) << c.name;
    }
}

TEST(AnalyticPartWriter, BoxSpansTheDisplayAndFailuresPassThrough) {
    PartDocument shifted = box();
    // Bounds are min x, y, z then max x, y, z. Size is max minus min: 45 − (−5) = 50, 20 − 0 = 20
    // and 28 − (−2) = 30; the origin is the minimum corner.
    shifted.display.bounds_mm = {-5, 0, -2, 45, 20, 28};
    auto part = prepare_analytic_part(shifted);
    ASSERT_TRUE(part) << part.error_text();
    EXPECT_EQ(part->box.size, (std::array<double, 3>{50, 20, 30}));
    EXPECT_EQ(part->box.origin, (std::array<double, 3>{-5, 0, -2}));

    PartDocument bad_display = box();
    // Dropping one display face makes the display's topology differ from the solid's.
    bad_display.display.faces.pop_back();
    EXPECT_EQ(write_analytic_part(bad_display).error_text(), kDisplayTopologyDiffers);

    // The solid is authored before the display is looked at; its text passes unchanged.
    PartDocument bad_solid = bad_display;
    // Flipping one face's orientation leaves its edges with uses that are no longer oppositely
    // oriented.
    bad_solid.solid.faces[0].reversed = !bad_solid.solid.faces[0].reversed;
    EXPECT_EQ(write_analytic_part(bad_solid).error_text(), "edge must have two oppositely oriented uses");
}

TEST(AnalyticPartWriter, RegistryCompletesWithBothLabellingsAndTheMetadata) {
    for (const char* name : testkit::kExampleSpecifications) {
        SCOPED_TRACE(name);
        PartDocument document = testkit::example_document(name);
        // A non-ASCII title and an empty part number must both reach document_metadata unchanged.
        document.metadata.title = "Title \xC3\xA9";
        document.metadata.part_number = "";
        auto part = prepare_analytic_part(document);
        ASSERT_TRUE(part) << part.error_text();
        auto registry = build_part_registry(*part);
        ASSERT_TRUE(registry) << registry.error_text();
        ASSERT_TRUE(complete_part_registry(*registry, *part, document));
        ASSERT_TRUE(registry->labelled_sab);
        // labelled_sab holds the source-pass and result-pass bytes, which must differ.
        const auto& [source, result] = *registry->labelled_sab;
        EXPECT_NE(source, result);
        // Relabelling the prepared model separately with LabelPass::result must reproduce the
        // stored result bytes and census, and the census has at least as many labels as the solid
        // has faces.
        auto relabelled = label_analytic_sab(part->analytic_model, document.solid, LabelPass::result);
        ASSERT_TRUE(relabelled);
        EXPECT_EQ(result, relabelled->bytes);
        EXPECT_TRUE(registry->label_census.present);
        EXPECT_EQ(registry->label_census.count, relabelled->census);
        EXPECT_GE(registry->label_census.count, document.solid.faces.size());
        EXPECT_EQ(registry->document_metadata,
                  (std::optional<std::pair<std::string, std::string>>{{"Title \xC3\xA9", ""}}));
    }
}

}  // namespace
}  // namespace plenwick::write

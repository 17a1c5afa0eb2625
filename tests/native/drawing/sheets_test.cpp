/*
 * Tests read_drawing_sheets, and the scene's use of its bindings, on hand-made document segments
 * and on drawings built by the testkit. The record, sheet_list and definition helpers make records
 * for a document segment, and read wraps segments in an otherwise empty inventory. The tests pin
 * the sheet order, ids, sources and JSON for unbound sheets, then one case for each failure text.
 * A built one-sheet drawing checks binding through stored reference tables for several majors, and
 * two variants break those references.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/guid.hpp"
#include "base/limits.hpp"
#include "drawing/scene.hpp"
#include "drawing/sheets.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_sheets.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::drawing {
namespace {

using testkit::rse::guid_from_seed;

DrawingRecord record(std::uint64_t ordinal, std::string_view interpretation, std::vector<DrawingField> fields) {
    DrawingRecord r;
    r.ordinal = ordinal;
    r.interpretation = interpretation;
    // The source span runs from 10 * ordinal to 10 * ordinal + 8. The sources check below relies
    // on this: list ordinal 1 starts at 10, and definition ordinal 2 starts at 20.
    r.source = {make_origin("d.idw", "/RSeStorage/Bdoc", kInflatedStream), 10 * ordinal, 10 * ordinal + 8};
    r.fields = std::move(fields);
    return r;
}

// Each word has its top bit set and holds ordinal + 1 in the low bits, so 0x80000003 names the
// definition at ordinal 2.
DrawingRecord sheet_list(std::uint64_t ordinal, std::vector<std::uint32_t> words) {
    return record(ordinal, "document_sheet_list_candidate", {{"sheet_references_candidate", std::move(words), 0, 0}});
}

DrawingRecord definition(std::uint64_t ordinal, DrawingFieldValue name) {
    return record(ordinal, "sheet_segment_links_candidate", {{"name", std::move(name), 0, 0}});
}

// The segment's kind, major 28 and framed status are the ones the sheet list is looked for in. A
// wrong kind means no list is found.
DrawingSegment document(std::vector<DrawingRecord> records, std::uint8_t seed = 1) {
    DrawingSegment s;
    s.id = guid_from_seed(seed);
    s.kind = "DlDocDcSegmentType";
    s.major = 28;
    s.status = SegmentStatus::framed;
    s.records = std::move(records);
    return s;
}

DrawingSheets read(std::vector<DrawingSegment> segments, DrawingLimits limits = DrawingLimits::hard()) {
    DrawingInventory inventory;
    inventory.segments = std::move(segments);
    return read_drawing_sheets(inventory, Limits::hard(), limits);
}

TEST(DrawingSheets, SheetsInStoredOrderUnboundWithoutASpace) {
    // The list names ordinal 2 and then ordinal 0, so "Detail" comes first: the order follows the
    // list, not the record order.
    const DrawingSheets got = read({document({definition(0, std::string("Sheet:1")), sheet_list(1, {0x80000003, 0x80000001}),
                                              definition(2, std::string("Detail"))})});
    ASSERT_EQ(got.status, SheetListStatus::stored_order_unverified_state);
    EXPECT_EQ(got.diagnostics, std::vector<std::string>{"physical_units_and_active_state_unverified"});
    ASSERT_EQ(got.sheets.size(), 2u);
    const DrawingSheet& first = got.sheets[0];
    EXPECT_EQ(first.name, "Detail");
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(first.definition_record, 2u);
    // The id is "sheet-", then the segment guid, then "-", then the definition ordinal.
    EXPECT_EQ(first.id, "sheet-" + format_guid(guid_from_seed(1)) + "-2");
    // No sheet-space segment is present, so each sheet is unavailable and carries the binding
    // diagnostic.
    EXPECT_EQ(first.status, SheetStatus::unavailable);
    EXPECT_EQ(first.diagnostics, std::vector<std::string_view>{"missing_or_ambiguous_sheet_space_binding"});
    ASSERT_EQ(first.sources.size(), 2u);
    EXPECT_EQ(first.sources[0].start_offset, 10u);  // the list record, then the definition
    EXPECT_EQ(first.sources[1].start_offset, 20u);
    EXPECT_EQ(got.sheets[1].definition_record, 0u);
    EXPECT_EQ(got.sheets[1].name, "Sheet:1");

    JsonWriter w;
    write_json(w, got.sheets[1]);
    EXPECT_NE(w.text().find(R"("status":"unavailable","space_segment":null,"size_in_source_units":null)"),
              std::string::npos)
        << w.text();

    // An empty list still succeeds, with no sheets.
    const DrawingSheets empty = read({document({sheet_list(1, {})})});
    EXPECT_EQ(empty.status, SheetListStatus::stored_order_unverified_state);
    EXPECT_TRUE(empty.sheets.empty());
}

TEST(DrawingSheets, FailuresLeaveTheListUnavailableWithTheirText) {
    DrawingLimits two = DrawingLimits::hard();
    two.max_sheets = 2;
    DrawingLimits few_visits = DrawingLimits::hard();
    few_visits.max_reference_visits = 1;
    DrawingSegment wrong_type = document({sheet_list(1, {})});
    wrong_type.kind = "DlSheetSmSegmentType";
    struct Case {
        const char* name;
        std::vector<DrawingSegment> segments;
        DrawingLimits limits;
        std::string text;
    };
    // In these cases 0x80000000 has zero low bits and 1 lacks the top bit. 0x80000005 names
    // ordinal 4, which is absent, and 0x80000002 names ordinal 1, the list record itself. One
    // visit is not enough for two segments.
    const std::vector<Case> cases = {
        {"no list", {document({definition(0, std::string("A"))})}, DrawingLimits::hard(),
         "missing or ambiguous document sheet list"},
        {"list in another type", {wrong_type}, DrawingLimits::hard(), "missing or ambiguous document sheet list"},
        {"two lists in two segments", {document({sheet_list(1, {})}), document({sheet_list(1, {})}, 2)},
         DrawingLimits::hard(), "missing or ambiguous document sheet list"},
        {"list not words", {document({record(1, "document_sheet_list_candidate",
                                             {{"sheet_references_candidate", std::string("x"), 0, 0}})})},
         DrawingLimits::hard(), "invalid display references"},
        {"three sheets of two", {document({sheet_list(1, {0x80000001, 0x80000002, 0x80000003})})}, two,
         "drawing sheet limit exceeded"},
        {"top bit only", {document({sheet_list(1, {0x80000000})})}, DrawingLimits::hard(),
         "invalid or repeated document sheet reference"},
        {"top bit clear", {document({sheet_list(1, {1})})}, DrawingLimits::hard(),
         "invalid or repeated document sheet reference"},
        {"repeated", {document({definition(0, std::string("A")), sheet_list(1, {0x80000001, 0x80000001})})},
         DrawingLimits::hard(), "invalid or repeated document sheet reference"},
        {"definition missing", {document({sheet_list(1, {0x80000005})})}, DrawingLimits::hard(),
         "sheet definition not decoded"},
        {"definition is the list", {document({sheet_list(1, {0x80000002})})}, DrawingLimits::hard(),
         "ambiguous or unsupported sheet definition"},
        {"name not text", {document({definition(0, std::uint8_t{1}), sheet_list(1, {0x80000001})})},
         DrawingLimits::hard(), "invalid stored sheet name"},
        {"visits", {document({sheet_list(1, {})}), document({}, 2)}, few_visits, "RSe aggregate work limit exceeded"},
    };
    for (const Case& c : cases) {
        const DrawingSheets got = read(c.segments, c.limits);
        // Any failure leaves no sheets at all, not just the bad one, and puts its text after the
        // fixed first diagnostic.
        EXPECT_EQ(got.status, SheetListStatus::unavailable) << c.name;
        EXPECT_TRUE(got.sheets.empty()) << c.name;
        EXPECT_EQ(got.diagnostics, (std::vector<std::string>{"physical_units_and_active_state_unverified", c.text}))
            << c.name;
    }
    // As many references as sheets allowed is fine.
    const DrawingSheets at_limit = read({document({definition(0, std::string("A")), definition(2, std::string("B")),
                                                   sheet_list(1, {0x80000001, 0x80000003})})},
                                        two);
    EXPECT_EQ(at_limit.status, SheetListStatus::stored_order_unverified_state);
    EXPECT_EQ(at_limit.sheets.size(), 2u);
}


// The built one-sheet drawing, through stored streams: the sheet space's
// reference tables bind it to the listed definition, and its scene binds
// the border group from the space record and the title block group from the
// child placement.
TEST(DrawingSheets, BuiltSheetIsBoundThroughStoredReferenceTables) {
    namespace dk = testkit::drawing;
    // Every major listed here must bind the same way. layouts[2] is the sheet space and layouts[3]
    // holds the title block target.
    for (std::uint8_t major : {23, 24, 26, 28, 29, 31}) {
        SCOPED_TRACE(static_cast<int>(major));
        const std::vector<dk::DrawingSegmentLayout> layouts = dk::sheet_drawing(major);
        const dk::DrawingSegmentLayout& space_segment = layouts[2];
        ASSERT_EQ(space_segment.type_name, "DlSheetSmSegmentType");
        const Result<DrawingInventory> inventory =
            inventory_drawing(dk::build_drawing(layouts), "sheet.idw", Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(inventory.ok()) << inventory.error_text();

        const DrawingSheets sheets = read_drawing_sheets(*inventory, Limits::hard(), DrawingLimits::hard());
        ASSERT_EQ(sheets.status, SheetListStatus::stored_order_unverified_state);
        ASSERT_EQ(sheets.sheets.size(), 1u);
        const DrawingSheet& sheet = sheets.sheets[0];
        EXPECT_EQ(sheet.name, "Sheet:1");
        EXPECT_EQ(sheet.definition_record, 0u);
        EXPECT_EQ(sheet.status, SheetStatus::bound_unverified_state);
        EXPECT_TRUE(sheet.diagnostics.empty());
        EXPECT_EQ(sheet.space_segment, space_segment.segment_id);
        // The size comes from the space record.
        EXPECT_EQ(sheet.size_in_source_units, (std::array<double, 2>{42, 29.7}));
        // The list and the definition, tables 10, 8 and 7 and the definition
        // they name, then the space record.
        EXPECT_EQ(sheet.sources.size(), 7u);

        const DrawingScene scene = read_drawing_scene(*inventory, Limits::hard(), DrawingLimits::hard());
        // The message is evaluated only on failure, so front() is reached only when diagnostics is
        // not empty.
        EXPECT_TRUE(scene.diagnostics.empty()) << scene.diagnostics.front();
        ASSERT_EQ(scene.spaces.size(), 1u);
        const SceneSpace& space = scene.spaces[0];
        EXPECT_EQ(space.segment_id, space_segment.segment_id);
        // The first binding comes from the space record and the second from the child placement.
        // The second targets record 7 in layouts[3].
        ASSERT_EQ(space.bindings.size(), 2u);
        EXPECT_EQ(space.bindings[0].placement_record, 0u);
        EXPECT_EQ(space.bindings[0].display_reference, 1u);
        EXPECT_EQ(space.bindings[0].target_record, 0u);
        EXPECT_EQ(space.bindings[1].placement_record, 1u);
        EXPECT_EQ(space.bindings[1].display_reference, 3u);
        EXPECT_EQ(space.bindings[1].target_record, 7u);
        EXPECT_EQ(space.bindings[1].target_segment, layouts[3].segment_id);
        // The border and title block groups together yield 2 curves, 8 polylines and 1 text, with
        // nothing omitted.
        EXPECT_EQ(testkit::item_counts(space.display),
                  (std::map<std::string, std::uint64_t>{{"curve", 2}, {"polyline", 8}, {"text", 1}}));
        EXPECT_TRUE(space.display.omitted.empty());
    }
}

// A space that names another definition leaves the sheet unbound; a
// placement that names the definition as its display root drops the space.
TEST(DrawingSheets, BuiltSheetWithWrongReferencesIsNotDrawn) {
    namespace dk = testkit::drawing;
    struct Case {
        const char* name;
        std::function<void(dk::DrawingSegmentLayout&)> change;
        bool bound;
        std::string scene_diagnostic;
    };
    // An object id of 8 names no record, so the sheet stays unbound while the space is still
    // built. Copying references[1] over references[2] keeps the sheet bound, but the scene drops
    // the space.
    const std::vector<Case> cases = {
        {"definition key of no record", [](dk::DrawingSegmentLayout& s) { s.references[1].object_id = 8; }, false, ""},
        {"placement binds the definition",
         [](dk::DrawingSegmentLayout& s) { s.references[2] = s.references[1]; }, true,
         ": ambiguous or unsupported display segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<dk::DrawingSegmentLayout> layouts = dk::sheet_drawing(28);
        c.change(layouts[2]);
        const Result<DrawingInventory> inventory =
            inventory_drawing(dk::build_drawing(layouts), "sheet.idw", Limits::hard(), DrawingLimits::hard());
        ASSERT_TRUE(inventory.ok()) << inventory.error_text();
        const DrawingSheets sheets = read_drawing_sheets(*inventory, Limits::hard(), DrawingLimits::hard());
        ASSERT_EQ(sheets.sheets.size(), 1u);
        EXPECT_EQ(sheets.sheets[0].status,
                  c.bound ? SheetStatus::bound_unverified_state : SheetStatus::unavailable);
        const DrawingScene scene = read_drawing_scene(*inventory, Limits::hard(), DrawingLimits::hard());
        if (c.scene_diagnostic.empty()) {
            EXPECT_EQ(scene.spaces.size(), 1u);
        } else {
            EXPECT_TRUE(scene.spaces.empty());
            ASSERT_EQ(scene.diagnostics.size(), 1u);
            // A scene diagnostic is the segment guid followed by ": " and the failure text.
            EXPECT_EQ(scene.diagnostics[0], format_guid(layouts[2].segment_id) + c.scene_diagnostic);
        }
    }
}

}  // namespace
}  // namespace plenwick::drawing

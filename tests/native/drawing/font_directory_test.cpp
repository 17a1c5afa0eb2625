/*
 * Tests how read_font_directory turns the fields of one font-table record into fonts.
 * fonts_drawing builds a directory segment whose record holds a fixed run of named fields for each
 * font and then a closing font_next_id field. Each field is 10 bytes wide, starting at offset 100.
 * The tests mutate single fields to find which shapes discard the whole directory and which fonts
 * are only skipped and counted. They also check that the visit counter is charged per entry and
 * per byte of each taken name.
 */
#include <gtest/gtest.h>

#include <functional>

#include "drawing/font_directory.hpp"
#include <cmath>

namespace plenwick::drawing {
namespace {

using Words = std::vector<std::uint32_t>;
using Floats = std::vector<float>;

struct FontLayout {
    std::uint32_t id;
    std::string name = "Arial";
    std::uint16_t tag = 4;
    float height = 3.5f;
    float width = 0.8f;
    // Held as a field value rather than a fixed integer so that tests can give the flags another
    // type.
    DrawingFieldValue flags = std::uint16_t{2};
};

// One font table record of a directory segment at `major`; each entry's
// fields lie 10 bytes apart, from offset 100 on.
DrawingInventory fonts_drawing(std::uint8_t major, const std::vector<FontLayout>& fonts) {
    DrawingRecord r;
    r.interpretation = "font_table_candidate";
    r.source = {make_origin("d.idw", "/RSeStorage/Bdir", kInflatedStream), 90, 9000};
    std::uint64_t at = 100;
    auto push = [&](std::string_view name, DrawingFieldValue v) {
        r.fields.push_back({name, std::move(v), at, at + 10});
        at += 10;
    };
    for (const FontLayout& f : fonts) {
        push("font_id", Words{f.id});
        push("font_tag", f.tag);
        push("font_weight", std::uint16_t{400});
        push("font_flags", f.flags);
        push("font_size_parameters", Floats{f.height, f.width});
        push("font_name", f.name);
        push("font_tail_parameters", Floats{0, 0, 0});
        // At majors 23 and 24 each entry has three extra one-byte flag fields, making ten fields
        // instead of seven.
        if (major == 23 || major == 24)
            for (int i = 0; i < 3; ++i) push("font_tail_flag_unresolved", std::uint8_t{0});
    }
    push("font_next_id", Words{99});
    DrawingSegment s;
    s.kind = "DlDirectorySegmentType";
    s.major = major;
    s.status = SegmentStatus::framed;
    s.records.push_back(std::move(r));
    DrawingInventory inventory;
    inventory.segments.push_back(std::move(s));
    return inventory;
}

std::string error_or_empty(const Result<FontDirectory>& r) { return r ? std::string() : r.error_text(); }

TEST(FontDirectory, SupportedFontsAreTakenAndTheRestCounted) {
    for (std::uint8_t major : {24, 28}) {
        // Tag 3 and a zero height make a font skipped and counted. A zero width factor keeps the
        // font but leaves its width factor empty, so fonts 1 and 4 remain.
        DrawingInventory d = fonts_drawing(major, {{1}, {2, "Tahoma", 3}, {3, "Mono", 4, 0.0f}, {4, "Narrow", 4, 2.0f, 0.0f}});
        std::uint64_t visits = 100;
        Result<FontDirectory> read = read_font_directory(d, visits);
        ASSERT_TRUE(read) << read.error_text();
        EXPECT_EQ(read->skipped, 2u);
        ASSERT_EQ(read->fonts.size(), 2u);
        const DrawingFont& arial = read->fonts.at(1);
        EXPECT_EQ(arial.family, "Arial");
        // This is 0.8f widened to double.
        EXPECT_EQ(arial.width_factor, 0.800000011920929);
        EXPECT_EQ(arial.height_candidate, 3.5);
        EXPECT_EQ(arial.source.start_offset, 100u);
        // Seven fields of 10 bytes from 100. At major 24 the span also ends at 170, before the
        // extra flag fields.
        EXPECT_EQ(arial.source.end_offset, 170u);
        EXPECT_FALSE(read->fonts.at(4).width_factor);
        // 4 entries, then the two taken names' bytes.
        EXPECT_EQ(100 - visits, 4u + 5u + 6u);
        JsonWriter w;
        write_json(w, read->fonts.at(4));
        const std::string head =
            R"({"id":4,"family":"Narrow","height_candidate":2.0,"weight_candidate":400,"width_factor":null,"flags":2,"source":{)";
        EXPECT_EQ(w.text().substr(0, head.size()), head);
    }
    std::uint64_t visits = 100;
    // An inventory with no directory segment gives an empty directory, not an error.
    EXPECT_TRUE(read_font_directory(DrawingInventory{}, visits)->fonts.empty());
}

TEST(FontDirectory, AnyUnexpectedShapeDiscardsTheDirectory) {
    struct Case {
        const char* what;
        std::function<void(DrawingInventory&)> mutate;
        const char* text;
    };
    auto fields = [](DrawingInventory& d) -> std::vector<DrawingField>& { return d.segments[0].records[0].fields; };
    // In the two-font layout at 28, fields 0 to 6 are font 1, fields 7 to 13 are font 2, and field
    // 14 is font_next_id.
    const std::vector<Case> cases{
        {"two directories", [](DrawingInventory& d) { d.segments.push_back(d.segments[0]); }, "ambiguous font directory"},
        {"no fields", [&](DrawingInventory& d) { fields(d).clear(); }, "empty font directory"},
        {"one field too many", [&](DrawingInventory& d) { fields(d).insert(fields(d).begin(), fields(d)[0]); },
         "unsupported font directory fields"},
        {"no next id last", [&](DrawingInventory& d) { fields(d).back().name = "font_id"; }, "unsupported font directory fields"},
        {"names out of order", [&](DrawingInventory& d) { std::swap(fields(d)[1].name, fields(d)[2].name); },
         "unsupported font directory layout"},
        {"tag of another kind", [&](DrawingInventory& d) { fields(d)[1].value = std::uint8_t{4}; }, "unsupported font directory values"},
        {"two identifiers", [&](DrawingInventory& d) { fields(d)[0].value = Words{1, 2}; }, "invalid font size or identifier"},
        {"infinite height", [&](DrawingInventory& d) { fields(d)[4].value = Floats{INFINITY, 1}; }, "invalid font size or identifier"},
        {"negative width factor", [&](DrawingInventory& d) { fields(d)[4].value = Floats{1, -0.5f}; }, "invalid font width factor"},
        {"flags as a byte", [&](DrawingInventory& d) { fields(d)[3].value = std::uint8_t{1}; }, "invalid font flags"},
        {"flags as a byte, skipped font", [&](DrawingInventory& d) {
             fields(d)[3].value = std::uint8_t{1};
             // Font 1 is skipped by its tag, so its byte-typed flags are never examined and the
             // read succeeds.
             fields(d)[1].value = std::uint16_t{3};
         }, ""},
        {"skipped font claims its id", [&](DrawingInventory& d) {
             // A skipped font's identifier still counts, so font 2 reusing id 1 is a duplicate.
             fields(d)[1].value = std::uint16_t{3};
             fields(d)[7].value = Words{1};
         }, "duplicate font identifier"},
    };
    for (const Case& c : cases) {
        DrawingInventory d = fonts_drawing(28, {{1}, {2}});
        c.mutate(d);
        std::uint64_t visits = 100;
        EXPECT_EQ(error_or_empty(read_font_directory(d, visits)), c.text) << c.what;
    }
    DrawingInventory flags24 = fonts_drawing(24, {{1}});
    // Field 8 is the middle of the three major-24 flag fields, and a 16-bit value there is
    // refused.
    flags24.segments[0].records[0].fields[8].value = std::uint16_t{0};
    std::uint64_t visits = 100;
    EXPECT_EQ(error_or_empty(read_font_directory(flags24, visits)), "unsupported font directory flags");
    DrawingInventory unframed = fonts_drawing(28, {{1}});
    // A segment that is not framed is ignored, so a well-formed record yields no fonts.
    unframed.segments[0].status = SegmentStatus::unavailable;
    EXPECT_TRUE(read_font_directory(unframed, visits)->fonts.empty());
}

TEST(FontDirectory, VisitsAreChargedPerEntryAndPerNameByte) {
    DrawingInventory d = fonts_drawing(28, {{1, "ab"}, {2, "c"}});
    // Two entries plus the names "ab" and "c" cost 2+2+1=5 visits. A counter of 3 is spent to 0
    // and fails, while exactly 5 succeeds and leaves 0.
    std::uint64_t visits = 3;
    EXPECT_EQ(error_or_empty(read_font_directory(d, visits)), "RSe aggregate work limit exceeded");
    EXPECT_EQ(visits, 0u);
    visits = 5;
    EXPECT_TRUE(read_font_directory(d, visits));
    EXPECT_EQ(visits, 0u);
}

}  // namespace
}  // namespace plenwick::drawing

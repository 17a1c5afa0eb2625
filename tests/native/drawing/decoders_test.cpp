// Every decoder on one valid record per major, then single-field mutations
// with the text each must fail with.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "decode_support.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

using testkit::drawing::records::sample;
using testkit::drawing::records::sample_interpreted;
using testkit::drawing::records::sample_names;
using test::decode;
using test::field_names;
using test::kPayloadStart;

// The majors under test. Each sample is decoded at all of them, and sample_interpreted says at
// which of them it must yield a record.
constexpr std::uint8_t kMajors[] = {23, 24, 26, 28, 29, 31};

// For each sample and major, a decode must either yield no record where the sample is not
// interpreted, or a record whose fields lie inside the payload. The view bitmap at major 24 is the
// one pair expected to fail.
TEST(DrawingDecoders, EverySampleDecodesAtTheMajorsThatInterpretIt) {
    for (std::string_view name : sample_names()) {
        for (std::uint8_t major : kMajors) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(major));
            // The sample is built for the given major, since payload layouts differ between
            // majors.
            auto s = sample(name, major);
            auto decoded = decode(s, major);
            // This pair is refused with an error, unlike other uninterpreted pairs, which decode
            // to no record.
            if (name == "stored_view_bitmap" && major == 24) {
                ASSERT_FALSE(decoded.ok());
                EXPECT_EQ(decoded.error_text(), "unsupported view bitmap profile");
                continue;
            }
            ASSERT_TRUE(decoded.ok()) << decoded.error_text();
            ASSERT_EQ(decoded->has_value(), sample_interpreted(name, major));
            if (!decoded->has_value()) continue;
            const DrawingRecord& r = **decoded;
            EXPECT_FALSE(r.fields.empty());
            EXPECT_EQ(r.class_id, s.class_id);
            // 3 is the ordinal that test::decode always passes to the decoder.
            EXPECT_EQ(r.ordinal, 3u);
            // The record is tagged with the name of the field profile of the major it was decoded
            // at.
            EXPECT_EQ(r.profile, get_drawing_field_profile(major)->name);
            // Offsets are absolute: kPayloadStart plus the position in the payload. Each field
            // must start at or after the previous field's start and end within the payload. Only
            // starts are chained, so fields are allowed to overlap.
            std::uint64_t previous_end = kPayloadStart;
            for (const DrawingField& f : r.fields) {
                EXPECT_LE(previous_end, f.start_offset) << f.name;
                EXPECT_LE(f.start_offset, f.end_offset) << f.name;
                EXPECT_LE(f.end_offset, kPayloadStart + s.payload.size()) << f.name;
                previous_end = f.start_offset;
            }
        }
    }
}

// Pins the exact field name list for each sample and major. Differences between majors of one
// sample, such as view_placement at 23 and at 31 or font_table at 23 and at 28, show which fields
// a major adds or leaves out.
TEST(DrawingDecoders, FieldsFollowTheRecordLayouts) {
    struct Case {
        std::string_view sample;
        std::uint8_t major;
        std::vector<std::string> fields;
    };
    // header and placement are the shared leading fields. with_header and with_placement append a
    // record's own fields after them.
    const std::vector<std::string> header = {"header_flags", "object_id", "attribute_reference", "owner_reference"};
    auto with_header = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = header;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const std::vector<std::string> placement = {"references_unresolved", "display_reference", "definition_reference",
                                                "transform_candidate"};
    auto with_placement = [&](std::vector<std::string> tail) {
        std::vector<std::string> v = placement;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const Case cases[] = {
        {"stored_line", 28, with_header({"line_endpoints"})},
        {"display_group", 26, with_header({"child_references_unresolved", "transform_branch", "transform_candidate"})},
        {"stored_polyline", 29, with_header({"xyz_points_candidate"})},
        {"stored_triangles", 28, with_header({"triangle_point_type_selector", "triangle_vertices",
                                              "triangle_index_flags_unresolved", "triangle_indices"})},
        {"sheet_space", 31, with_placement({"origin_and_extent_candidate"})},
        {"border_placement", 24, with_placement({"border_suffix_reference_unresolved", "border_other_reference_unresolved"})},
        {"view_placement", 23, with_placement({"view_definition_copy_unresolved", "view_flags_unresolved",
                                               "view_references_unresolved", "view_auxiliary_references_unresolved",
                                               "view_name_unresolved", "view_bitmap_reference", "view_style_unresolved",
                                               "view_bitmap_bounds"})},
        {"view_placement", 31, with_placement({"view_definition_copy_unresolved", "view_flags_unresolved",
                                               "view_references_unresolved", "view_auxiliary_references_unresolved",
                                               "view_other_references_unresolved", "view_name_unresolved",
                                               "view_bitmap_reference", "view_style_unresolved", "view_bitmap_bounds"})},
        {"leader_display", 28, {"references_unresolved", "display_reference", "definition_reference",
                                "leader_suffix_reference_unresolved"}},
        {"stored_image", 28, {"image_height_width", "image_handle", "transform_candidate", "image_color", "image_format",
                              "image_reference"}},
        {"stored_text", 26, with_header({"text", "position_and_direction_candidate", "raw_text_flags",
                                         "style_index_candidate"})},
        {"stored_point_marker", 28, {"header_flags", "object_id", "marker_flags_unresolved", "attribute_reference",
                                     "owner_reference", "marker_position", "marker_parameters_unresolved",
                                     "marker_suffix_unresolved"}},
        {"stored_view_bitmap", 31, {"header_flags", "object_id", "bitmap_height_width"}},
        {"document_sheet_list", 28, {"document_name", "preceding_references_unresolved", "sheet_references_candidate"}},
        {"sheet_segment_links", 26, {"header_flags", "object_id", "references_unresolved", "dc_segment_name",
                                     "dl_segment_name", "sm_segment_name", "sheet_table_references_unresolved",
                                     "sheet_auxiliary_references_unresolved", "sheet_content_references_unresolved",
                                     "name", "sheet_link_suffix_unresolved"}},
        {"sheet_segment_links", 28, {"header_flags", "object_id", "references_unresolved", "dc_segment_name",
                                     "dl_segment_name", "sm_segment_name", "sheet_table_references_unresolved",
                                     "sheet_auxiliary_references_unresolved", "sheet_content_references_unresolved",
                                     "name"}},
        {"display_attributes", 28, {"attribute_entry", "attribute_entry"}},
        {"stroke_override", 28, {"stroke_mask", "stroke_flags", "stroke_width", "stroke_mode", "stroke_pattern",
                                 "stroke_byte", "stroke_list_type", "stroke_dashes", "stroke_parameters",
                                 "stroke_pattern_copy", "stroke_kind"}},
        {"font_table", 23, {"font_id", "font_tag", "font_weight", "font_flags", "font_size_parameters", "font_name",
                            "font_tail_parameters", "font_tail_flag_unresolved", "font_tail_flag_unresolved",
                            "font_tail_flag_unresolved", "font_next_id"}},
        {"font_table", 28, {"font_id", "font_tag", "font_weight", "font_flags", "font_size_parameters", "font_name",
                            "font_tail_parameters", "font_next_id"}},
        {"layer_definition", 23, {"header_flags", "object_id", "layer_name", "layer_origin", "layer_width",
                                  "line_pattern", "layer_rgba", "layer_color_mode", "layer_scale", "layer_flag_a",
                                  "layer_flag_b", "layer_flag_c"}},
        {"stored_spline", 26, with_header({"spline_flags_uninterpreted", "spline_degree", "spline_tolerance_candidate",
                                           "spline_knots", "spline_weights", "spline_control_points",
                                           "spline_parameter_tolerance_candidate", "spline_parameter_range"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " at " + std::to_string(c.major));
        auto decoded = decode(sample(c.sample, c.major), c.major);
        ASSERT_TRUE(decoded.ok()) << decoded.error_text();
        ASSERT_TRUE(decoded->has_value());
        // Names are compared in order, including repeats: display_attributes yields one
        // attribute_entry field per list element.
        EXPECT_EQ(field_names(**decoded), c.fields);
    }
}

// Checks the decoded values and their spans within the payload for one text record and one group
// record.
TEST(DrawingDecoders, ValuesAndSpansAreThoseOfTheStoredBytes) {
    auto s = sample("stored_text", 28);
    auto decoded = decode(s, 28);
    // The decode must succeed and also yield a record before the fields can be read.
    ASSERT_TRUE(decoded.ok() && decoded->has_value());
    const DrawingRecord& r = **decoded;
    const DrawingField& text = r.fields[4];
    EXPECT_EQ(std::get<std::string>(text.value), "A\xc3\xa9");
    // The payload holds a 4-byte count at 26 and two UTF-16 units at 30, so the text span runs 8
    // bytes from 26 to 34. These units decode to the three UTF-8 bytes expected above.
    EXPECT_EQ(text.start_offset, kPayloadStart + 26);  // the count
    EXPECT_EQ(text.end_offset, kPayloadStart + 34);
    // Field 1 is object_id, which holds 7 in this sample.
    EXPECT_EQ(std::get<std::uint16_t>(r.fields[1].value), 7u);
    // field_evidence combines the record's origin with the field's span. So the stream and byte
    // domain come from the origin built in test::decode, and the start is the text field's start.
    const Evidence e = r.field_evidence(text);
    EXPECT_EQ(e.byte_domain, "inflated_stream");
    EXPECT_EQ(e.stream, "/RSeStorage/Bsegment");
    EXPECT_EQ(e.start_offset, kPayloadStart + 26);

    auto group = decode(sample("display_group", 28), 28);
    ASSERT_TRUE(group.ok() && group->has_value());
    // The group's last field is its transform. The values checked at positions 0, 1, 3, 7, 11 and
    // 15 pin the order in which the stored doubles land in values.
    const auto& t = std::get<CompactTransform>((*group)->fields.back().value);
    EXPECT_TRUE(t.prefixed);
    EXPECT_EQ(t.values[0], 1.0);
    EXPECT_EQ(t.values[1], 0.0);
    EXPECT_EQ(t.values[3], 10.0);
    EXPECT_EQ(t.values[7], -5.0);
    EXPECT_EQ(t.values[11], 0.25);
    EXPECT_EQ(t.values[15], 1.0);
    // Field 4 holds the group's child references, in stored order.
    const auto& children = std::get<std::vector<std::uint32_t>>((*group)->fields[4].value);
    EXPECT_EQ(children, (std::vector<std::uint32_t>{0x11, 0x12}));
}

// One mutation of a valid sample and the text it must fail with.
struct Mutation {
    std::string_view sample;
    std::uint8_t major;
    std::string_view what;
    // Edits the sample payload in place before it is decoded.
    std::function<void(Bytes&)> apply;
    // An empty text means the mutated payload must still decode to a record.
    std::string expected;
};

// Writes little-endian words into the payload. The set_ helpers wrap these writes in closures for
// Mutation::apply, set_last rewrites the final byte, and drop removes n bytes from the end.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { store_u32le(b.data() + at, v); }
void put_f64(Bytes& b, std::size_t at, double v) { store_u64le(b.data() + at, std::bit_cast<std::uint64_t>(v)); }
auto set_u8(std::size_t at, std::uint8_t v) { return [=](Bytes& b) { b[at] = v; }; }
auto set_u32(std::size_t at, std::uint32_t v) { return [=](Bytes& b) { put_u32(b, at, v); }; }
auto set_f64(std::size_t at, double v) { return [=](Bytes& b) { put_f64(b, at, v); }; }
auto set_last(std::uint8_t v) { return [=](Bytes& b) { b.back() = v; }; }
auto append(std::uint8_t v) { return [=](Bytes& b) { b.push_back(v); }; }
auto truncate_to(std::size_t n) { return [=](Bytes& b) { b.resize(n); }; }
auto drop(std::size_t n) { return [=](Bytes& b) { b.resize(b.size() - n); }; }

// Offsets are byte positions within the payload, and several are sums that follow a record's
// layout. In the group sample, 26 + 24 is the transform branch byte, and 26 + 24 + 1 + 8 lands 9
// bytes past that byte. Suffix errors report where consumption stopped and the payload length: a
// 74-byte line with one byte appended gives 74 of 75. Count limits report the count, the maximum
// and the offset, as in 65537 exceeds 65536 at 30.
TEST(DrawingDecoders, SingleMutationsFailWithTheirTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Mutation cases[] = {
        {"stored_line", 28, "one byte too many", append(0), "unconsumed structure suffix at 74 of 75"},
        {"stored_line", 28, "short", truncate_to(40), "truncated structure at byte 26"},
        {"stored_line", 28, "NaN endpoint", set_f64(34, nan), "non-finite drawing field"},
        {"stored_circle", 28, "fill outside its segment", set_last(1), "unknown circle suffix"},
        {"stored_circle", 26, "suffix 2", set_last(2), "unknown circle suffix"},
        {"stored_arc", 26, "fill outside its segment", set_last(1), "unknown arc suffix"},
        {"display_group", 28, "branch 2", set_u8(26 + 24, 2), "unknown drawing group transform branch"},
        {"display_group", 28, "unknown list tag", set_u32(26, 0x30000004), "unqualified drawing reference list"},
        {"display_group", 29, "open list at 29", set_u32(26, 0x30000003), "unqualified drawing reference list"},
        {"display_group", 31, "open list at 31", set_u32(26, 0x30000003), "unqualified drawing reference list"},
        {"display_group", 28, "capacity below count", set_u32(34, 1), "drawing list capacity below count"},
        {"display_group", 28, "layout word", set_u32(38, 0), "unqualified drawing field layout"},
        {"display_group", 26, "layout word", set_u32(38, 16), "unqualified drawing field layout"},
        {"display_group", 28, "NaN in transform", set_f64(26 + 24 + 1 + 8, nan), "non-finite compact drawing field"},
        {"stored_polyline", 28, "no points", set_u32(30, 0), "unsupported drawing point list"},
        {"stored_polyline", 28, "capacity below count", set_u32(34, 1), "unsupported drawing point list"},
        {"stored_polyline", 28, "65537 points", set_u32(30, 65537), "count 65537 exceeds 65536 at 30"},
        {"stored_polyline", 28, "tag", set_u32(26, 0x30000003), "unqualified drawing field layout"},
        {"stored_polyline", 28, "point type of another class", set_u32(38, 0x101),
         "unqualified drawing point type reference"},
        {"stored_polyline", 28, "point type below 256", set_u32(38, 0x0), "unqualified drawing point type reference"},
        {"stored_polyline", 28, "point type 0x200", set_u32(38, 0x200), "unqualified drawing point type reference"},
        {"stored_polyline", 28, "suffix", set_last(1), "unknown drawing point list suffix"},
        {"stored_ellipse", 28, "suffix", set_last(1), "unknown ellipse suffix"},
        {"stored_triangles", 28, "7 vertices", set_u32(30, 7), "count 7 exceeds 6 at 30"},
        {"stored_triangles", 28, "4 vertices", set_u32(30, 4), "unsupported saved triangle vertex count"},
        {"stored_triangles", 28, "capacity below count", set_u32(34, 2), "unsupported saved triangle vertex count"},
        {"stored_triangles", 28, "flags 0 at 28", set_u32(42 + 36 + 12, 0), "unqualified drawing field layout"},
        {"stored_triangles", 26, "flags 8 at 26", set_u32(42 + 36 + 12, 8), "unqualified drawing field layout"},
        {"stored_triangles", 28, "index capacity", set_u32(42 + 36 + 8, 2), "saved triangle index capacity below count"},
        {"stored_triangles", 28, "index equal to n", set_u32(42 + 36 + 16 + 8, 3), "saved triangle index out of range"},
        {"stored_triangles", 28, "trailer word", set_u32(42 + 36 + 28 + 16, 260), "unqualified drawing field layout"},
        {"sheet_placement", 28, "branch 0", set_u8(15 + 24 + 4, 0), "unknown drawing placement branch"},
        {"sheet_space", 28, "suffix byte", set_u8(15 + 24 + 4 + 1 + 4 + 32, 0), "unknown drawing space branch"},
        {"sheet_space", 28, "word after branch", set_u32(15 + 24 + 4 + 1 + 4 + 32 + 1, 3),
         "unqualified drawing field layout"},
        {"sheet_space", 28, "trailing byte", append(0), "unconsumed structure suffix at 117 of 118"},
        {"sheet_placement", 28, "trailing bytes are accepted", append(0), ""},
        {"table_display", 28, "suffix", set_u8(15 + 24 + 4 + 1 + 4 + 32, 2), "unknown table display suffix"},
        {"border_placement", 28, "suffix", set_u8(15 + 24 + 4 + 1 + 4 + 32, 0), "unknown drawing border suffix"},
        {"sketch_placement", 28, "suffix", set_u8(15 + 24 + 4 + 1 + 4 + 32, 0), "unknown sheet sketch suffix"},
        {"view_placement", 28, "suffix", set_u8(15 + 24 + 4 + 1 + 4 + 32, 0), "unknown view placement suffix"},
        {"view_placement", 28, "missing tail", drop(16), "truncated structure at byte 187"},
        {"local_display", 28, "branch 0", set_last(0), "unknown local annotation display branch"},
        {"stored_text", 28, "suffix", set_last(1), "unknown drawing text suffix"},
        {"stored_text", 28, "unpaired surrogate", [](Bytes& b) { store_u16le(b.data() + 30, 0xD800); },
         "invalid UTF-16"},
        {"stored_text", 28, "4097 units", set_u32(26, 4097), "count 4097 exceeds 4096 at 26"},
        {"stored_point_marker", 28, "trailing byte", append(0), "unconsumed structure suffix at 64 of 65"},
        {"stored_view_bitmap", 28, "mark", set_u8(6, 0x02), "unknown RGBA view bitmap layout"},
        {"stored_view_bitmap", 28, "zero word", set_u32(16, 1), "unqualified drawing field layout"},
        {"stored_view_bitmap", 28, "layout byte", set_u8(20, 1), "unknown view bitmap layout"},
        {"stored_view_bitmap", 28, "height 0", set_u32(8, 0), "view bitmap dimensions exceed profile"},
        {"stored_view_bitmap", 28, "4097 x 4096", [](Bytes& b) { put_u32(b, 8, 4097); put_u32(b, 12, 4096); },
         "view bitmap dimensions exceed profile"},
        {"stored_view_bitmap", 28, "suffix", set_last(0), "unknown RGBA view bitmap suffix"},
        // Major 29 keeps its bitmaps in the marked layout of majors 23 to 28.
        {"stored_view_bitmap", 29, "mark", set_u8(6, 0x02), "unknown RGBA view bitmap layout"},
        {"stored_view_bitmap", 29, "suffix", set_last(0), "unknown RGBA view bitmap suffix"},
        {"stored_view_bitmap", 31, "one pixel short", drop(1), "truncated structure at byte 19"},
        {"sheet_segment_links", 26, "non-zero tail word", [](Bytes& b) { put_u32(b, b.size() - 4, 1); },
         "unqualified drawing field layout"},
        {"sheet_segment_links", 28, "tail bytes are skipped unread", [](Bytes& b) { put_u32(b, b.size() - 4, 1); }, ""},
        {"display_attributes", 28, "capacity below count", set_u32(8, 1), "invalid display attribute list"},
        {"display_attributes", 28, "layout word", set_u32(12, 0x10000001), "unqualified drawing field layout"},
        {"display_attributes", 28, "tag", set_u32(0, 0x30000003), "unqualified drawing field layout"},
        {"display_attributes", 31, "empty list", [](Bytes& b) { b.resize(8); put_u32(b, 4, 0); },
         "invalid display attribute list"},
        {"display_attributes", 29, "empty list", [](Bytes& b) { b.resize(8); put_u32(b, 4, 0); }, ""},
        {"display_attributes", 28, "empty list and a ninth byte",
         [](Bytes& b) { b.resize(9); put_u32(b, 4, 0); }, "unconsumed structure suffix at 8 of 9"},
        {"display_color", 28, "NaN parameter", set_u32(4 + 40, 0x7FC00000), "non-finite drawing field"},
        {"stroke_override", 28, "257 dashes", [](Bytes& b) { store_u16le(b.data() + 17, 257); },
         "stroke pattern count limit"},
        {"font_table", 28, "no fonts", set_u32(10, 0), "unsupported drawing font table"},
        {"font_table", 28, "4097 fonts", set_u32(10, 4097), "count 4097 exceeds 4096 at 10"},
        {"font_table", 28, "capacity below count", set_u32(14, 0), "unsupported drawing font table"},
        {"font_table", 28, "entry word", set_u32(18, 259), "unqualified drawing field layout"},
        {"layer_binding", 28, "trailing byte", append(0), "unconsumed structure suffix at 17 of 18"},
        {"stored_spline", 28, "flags 2", set_u32(26, 2), "unknown spline flags"},
        {"stored_spline", 28, "zero word", set_u32(30, 1), "unqualified drawing field layout"},
        {"stored_spline", 28, "degree 5", set_u32(34, 5), "unsupported stored spline degree"},
        {"stored_spline", 28, "count copy", set_u32(50, 7), "unqualified drawing field layout"},
        {"stored_spline", 28, "element width", set_u32(54, 4), "unqualified drawing field layout"},
        {"stored_spline", 28, "tolerance", set_f64(38, 1.0000000001e-9), "unknown spline tolerance layout"},
    };
    // Each case starts from a fresh sample, so mutations never accumulate between cases.
    for (const Mutation& m : cases) {
        SCOPED_TRACE(std::string(m.sample) + " at " + std::to_string(m.major) + ": " + std::string(m.what));
        auto s = sample(m.sample, m.major);
        m.apply(s.payload);
        auto decoded = decode(s, m.major);
        // Empty expectations mark changes the decoder tolerates: a trailing byte on
        // sheet_placement, a non-zero tail on sheet_segment_links at 28, and an empty attribute
        // list at 29.
        if (m.expected.empty()) {
            ASSERT_TRUE(decoded.ok()) << decoded.error_text();
            EXPECT_TRUE(decoded->has_value());
        } else {
            ASSERT_FALSE(decoded.ok());
            // The error text must match exactly, so a mutation caught by an earlier check than
            // intended shows up here.
            EXPECT_EQ(decoded.error_text(), m.expected);
        }
    }
}

// Sets the sample's last byte, the fill flag, to 1 and decodes it under an explicit segment type.
// Only the pairs marked filled may accept it, and then the last field must be the one-byte fill
// candidate.
TEST(DrawingDecoders, FillableConicsAreFilledOnlyInTheirSegmentAndMajor) {
    struct Case {
        std::string_view sample;
        std::string_view segment;
        std::uint8_t major;
        bool filled;
    };
    const Case cases[] = {
        {"stored_circle", "DlSheetSmSegmentType", 26, true},  {"stored_circle", "DlSheetSmSegmentType", 28, true},
        {"stored_circle", "DlSheetSmSegmentType", 29, true},  {"stored_circle", "DlSheetSmSegmentType", 31, false},
        {"stored_circle", "DlSheetSmSegmentType", 24, false}, {"stored_circle", "DlSheetDlSegmentType", 26, false},
        {"stored_arc", "DlSheetSmSegmentType", 26, true},     {"stored_arc", "DlSheetSmSegmentType", 28, false},
        {"stored_arc", "DlSheetDlSegmentType", 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " in " + std::string(c.segment) + " at " + std::to_string(c.major));
        auto s = sample(c.sample, c.major);
        // The single-mutation cases show the same byte set to 1 refused as an unknown circle or
        // arc suffix when the segment or major does not allow filling.
        s.payload.back() = 1;
        // A finite budget of 1000, which is enough for one of these records.
        std::uint64_t budget = 1000;
        // This overload takes the segment type directly instead of the sample's own, so the same
        // payload can be tried in a second segment type.
        auto decoded = test::decode(c.segment, s.class_id, c.major, s.payload, budget);
        if (!c.filled) {
            // Any failure counts here; the error text is not checked.
            EXPECT_FALSE(decoded.ok());
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.error_text();
        const DrawingField& fill = (*decoded)->fields.back();
        EXPECT_EQ(fill.name, "filled_conic_candidate");
        EXPECT_EQ(std::get<std::uint8_t>(fill.value), 1u);
        // The fill field spans exactly the one byte that was set.
        EXPECT_EQ(fill.end_offset - fill.start_offset, 1u);
    }
}

TEST(DrawingDecoders, ViewBitmapsChargeOneValuePer1024PixelsAndSkipThem) {
    auto s = sample("stored_view_bitmap", 31);
    // 64 x 32 pixels: two values for the pixels, one for the record, three fields.
    put_u32(s.payload, 6, 64);
    put_u32(s.payload, 10, 32);
    // A 19-byte head plus 4 bytes per pixel gives 19 + 4 * 64 * 32 = 8211 bytes.
    s.payload.resize(19 + 4 * 64 * 32);
    // Budget is passed by reference, so afterwards it shows what the decode charged.
    std::uint64_t budget = 100;
    auto decoded = test::decode(s.segment_type, s.class_id, 31, s.payload, budget);
    ASSERT_TRUE(decoded.ok()) << decoded.error_text();
    EXPECT_EQ(budget, 100u - 1 - 2 - 2);
    // The last field holds the width and height read from the payload.
    EXPECT_EQ(std::get<std::vector<std::uint32_t>>((*decoded)->fields.back().value),
              (std::vector<std::uint32_t>{64, 32}));
}

}  // namespace
}  // namespace plenwick::drawing

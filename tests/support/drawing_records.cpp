/*
 * Produces one stored payload per named sample from a static recipe table, plus the layout helpers
 * the recipes are built from. Each Recipe pairs a segment type and a class text with a builder for
 * a given major, and with the majors at which the sample is interpreted. sample looks a name up,
 * runs its builder into a fresh ByteBuilder and returns the payload with the class from
 * class_guid; sample_record and record_class reuse that lookup. The helpers nest: view_placement
 * and sheet_space begin with a full sheet_placement, and the display records here begin with an
 * object header.
 */
#include "support/drawing_records.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <span>

#include "storage/rse/bulk_stream.hpp"
#include "support/assembly_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::drawing::records {

namespace {

using plenwick::rse::kCountedListMarker;

// Writes the float's bit pattern through the u32 path, so floats take the builder's integer byte
// order.
ByteBuilder& f32(ByteBuilder& b, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return b.u32(bits);
}

// Majors 28 and up use a 34-byte lead and older ones 30; sheet_name, document_sheet_list and
// sheet_segment_links all depend on it.
std::uint64_t sheet_prefix(std::uint8_t major) { return major >= 28 ? 34 : 30; }

// The samples' placement: two references, the default transform.
void placement(ByteBuilder& b, std::uint8_t major) { b.raw(sheet_placement(major, {{0x1001, 0x1002}})); }

// Uses the same values as the PlacementLayout defaults, but the 1 byte follows both words and no
// transform is written, unlike sheet_placement.
void local_prefix(ByteBuilder& b, std::uint8_t major) {
    b.zeros(15).raw(reference_list(major, {0x1001})).u32(0x2001).u32(0x3001).u8(1);
}

struct Recipe {
    std::string_view segment_type;
    std::string_view class_text;
    std::function<void(ByteBuilder&, std::uint8_t)> build;
    // These majors only gate sample_interpreted; the builder still runs for any major passed to
    // sample.
    std::vector<std::uint8_t> majors;  // empty: every supported major
};

const std::map<std::string_view, Recipe>& recipes() {
    // Keyed by name in a std::map, so iteration and sample_names follow string order, not the
    // listed order; the table is built once on first use.
    static const std::map<std::string_view, Recipe> table = {
        {"stored_line", {"DlSheetDlSegmentType", "a79eacc7-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t) {
             b.raw(stored_line({}, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
         }, {}}},
        {"stored_arc", {"DlSheetDlSegmentType", "a79eaccc-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t) {
             b.raw(stored_arc({}, {0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75}));
         }, {}}},
        {"stored_circle", {"DlSheetDlSegmentType", "a79eaccd-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t) {
             b.raw(stored_circle({}, {1, 2, 3, 4, 5, 6, 7}));
         }, {}}},
        {"display_group", {"DlSheetDlSegmentType", "a79eaccf-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(display_group(m, {}, {0x11, 0x12}, compact_transform()));
         }, {}}},
        {"stored_polyline", {"DlSheetSmSegmentType", "a79eaccb-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t) {
             // A counted list of 2 points: the count twice, a 0x100 word, then six floats (2
             // points of 3).
             b.raw(object_header()).u32(kCountedListMarker).u32(2).u32(2).u32(0x100);
             for (int i = 0; i < 6; ++i) f32(b, static_cast<float>(i));
             b.u8(0);
         }, {}}},
        {"stored_ellipse", {"DlSheetDlSegmentType", "afd5ceeb-11d1-e071-0008-87a406e5dc09", [](ByteBuilder& b, std::uint8_t) {
             b.raw(object_header());
             // Thirteen doubles 0, 0.5, ..., 6, then the 0 suffix byte.
             for (int i = 0; i < 13; ++i) b.f64(i * 0.5);
             b.u8(0);
         }, {23, 26, 28}}},
        {"stored_triangles", {"DlSheetSmSegmentType", "a79eacd2-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t m) {
             // Nine floats give 3 points, then an index list 0, 1, 2 whose per-item word is 0 at
             // major 26 and 8 otherwise, then a fixed tail of words.
             b.raw(object_header()).u32(kCountedListMarker).u32(3).u32(3).u32(0x100);
             for (int i = 0; i < 9; ++i) f32(b, static_cast<float>(i));
             b.u32(kCountedListMarker).u32(3).u32(3).u32(m == 26 ? 0 : 8).u32(0).u32(1).u32(2);
             for (std::uint32_t w :
                  {kCountedListMarker, 0u, kCountedListMarker, 0u, 261u, kCountedListMarker, 0u, 0u, 0u})
                 b.u32(w);
         }, {26, 28, 29}}},
        {"sheet_placement", {"DlSheetSmSegmentType", "d2d8dc28-11d1-ae0f-6000-108a806bceb0", [](ByteBuilder& b, std::uint8_t m) {
             placement(b, m);
         }, {}}},
        {"table_display", {"DlSheetSmSegmentType", "d0eee1ba-11d2-1cd5-0008-84ba1088db09", [](ByteBuilder& b, std::uint8_t m) {
             placement(b, m);
             b.u8(1).u32(0x4001);
         }, {}}},
        {"border_placement", {"DlSheetSmSegmentType", "62a8e6a8-11d1-ad4b-6000-108a806bceb0", [](ByteBuilder& b, std::uint8_t m) {
             placement(b, m);
             b.u8(1).u32(0x4001).u32(0x4002);
         }, {24, 26, 28}}},
        {"sketch_placement", {"DlSheetSmSegmentType", "576520b3-11d1-a496-6000-1b8aeb49cdb0", [](ByteBuilder& b, std::uint8_t m) {
             placement(b, m);
             b.u8(1).u32(0x4001);
         }, {}}},
        {"sheet_space", {"DlSheetSmSegmentType", "f4a2f948-11d1-7bd2-0008-7abdec18db09", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(sheet_space(m, {{0x1001, 0x1002}}, {0, 0, 42, 29.7}));
         }, {}}},
        {"view_placement", {"DlSheetSmSegmentType", "8a6d1381-11d1-6b56-6000-38bd861c3cb0", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(view_placement(m, {{0x1001, 0x1002}}, u"VIEW1", 0x5003, {0, 1, 2, 3, 4, 5}));
         }, {23, 26, 28, 29, 31}}},
        {"local_display", {"DlSheetSmSegmentType", "028c9254-11d1-e176-6000-2bb209e1b5b0", [](ByteBuilder& b, std::uint8_t m) {
             local_prefix(b, m);
         }, {}}},
        {"leader_display", {"DlSheetSmSegmentType", "b86459e3-11d4-f88c-1000-cdab7dd247b5", [](ByteBuilder& b, std::uint8_t m) {
             local_prefix(b, m);
             b.u32(0x6001);
         }, {}}},
        {"stored_image", {"DlSheetSmSegmentType", "5741c02f-4467-1e22-0ba3-53bd0da0bc81", [](ByteBuilder& b, std::uint8_t) {
             // 15 zero bytes, two doubles, a reference and a prefixed compact transform, then
             // 0xFFFFFF, a 2 byte and 0x7002.
             b.zeros(15).f64(10).f64(20).u32(0x7001).raw(compact_transform()).u32(0xFFFFFF).u8(2).u32(0x7002);
         }, {}}},
        {"stored_text", {"DlSheetSmSegmentType", "a79eacd5-11d1-c281-6000-a38ab46bceb0", [](ByteBuilder& b, std::uint8_t) {
             b.raw(stored_text({}, u"A\u00e9", {1, 2, 0, 1, 0, 0}, 5));
         }, {}}},
        {"stored_point_marker", {"DlSheetSmSegmentType", "41305114-11d2-6450-6000-b4856c2387b0", [](ByteBuilder& b, std::uint8_t) {
             // Follows the object header's order but writes 0x21 where object_header writes its
             // first zero word; three doubles, three floats and a closing u16 follow.
             b.u32(0x11).u16(7).u32(0x21).u32(0x101).u32(0).u32(0x202).u32(0).f64(1).f64(2).f64(3);
             f32(b, 0.5f);
             f32(b, 1.5f);
             f32(b, 2.5f);
             b.u16(9);
         }, {}}},
        {"stored_view_bitmap", {"DlSheetSmSegmentType", "02f8872d-11d6-938b-1000-4d979f8d7ab5", [](ByteBuilder& b, std::uint8_t m) {
             // Same layout as view_bitmap_record for 2 rows and 3 columns, except that the six
             // lead bytes are the key 0x11, 7. 6 pixels × 4 bytes give 24 pixel bytes, and major
             // 31 drops the 0101 marker and the trailer.
             b.u32(0x11).u16(7);
             if (m != 31) b.u16(0x0101);
             b.u32(2).u32(3).u32(0).u8(0);
             for (int i = 0; i < 24; ++i) b.u8(static_cast<std::uint8_t>(i * 10));
             if (m != 31) b.u8(1);
         }, {23, 26, 28, 29, 31}}},
        {"sheet_name", {"DlSheetDcSegmentType", "d37c90cd-11d0-fa16-6000-0dbd861c3cb0", [](ByteBuilder& b, std::uint8_t m) {
             // 30 or 34 zero bytes depending on the major, then the name.
             b.zeros(sheet_prefix(m)).raw(utf16_text(u"Sheet:1"));
         }, {}}},
        {"document_sheet_list", {"DlDocDcSegmentType", "d37c90cb-11d0-fa16-6000-0dbd861c3cb0", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(document_sheet_list(m, {0x91, 0x92}));
         }, {}}},
        {"sheet_segment_links", {"DlDocDcSegmentType", "a200fb76-11d1-6107-0008-70bdec18db09", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(sheet_segment_links(m, 0x11, 7, u"Sheet:1"));
         }, {}}},
        {"display_attributes", {"DlSheetDlSegmentType", "48eb8607-11d2-070c-6000-f99ac5361ab0", [](ByteBuilder& b, std::uint8_t) {
             // A counted list of the two references 0xB1 and 0xB2, with per-item word 0x10000000.
             b.u32(kCountedListMarker).u32(2).u32(2).u32(0x10000000).u32(0xB1).u32(0xB2);
         }, {}}},
        {"layer_binding", {"DlSheetDlSegmentType", "f2fb355d-42d4-07c8-a07b-e085474d8be7", [](ByteBuilder& b, std::uint8_t) {
             b.u32(1).u32(0xC1).u32(0xFF0000);
             f32(b, 1.0f);
             b.u8(0);
         }, {}}},
        {"display_color", {"DlSheetDlSegmentType", "48eb8608-11d2-070c-6000-f99ac5361ab0", [](ByteBuilder& b, std::uint8_t) {
             b.u32(0xF);
             // 21 floats, each i/21, running from 0 to 20/21.
             for (int i = 0; i < 21; ++i) f32(b, static_cast<float>(i) / 21.0f);
             b.u8(1);
         }, {}}},
        {"display_boolean", {"DlSheetDlSegmentType", "b32bf6a3-11d2-09f4-6000-f99ac5361ab0", [](ByteBuilder& b, std::uint8_t) {
             b.u32(2).u8(1);
         }, {}}},
        {"stroke_override", {"DlSheetDlSegmentType", "b32bf6ac-11d2-09f4-6000-f99ac5361ab0", [](ByteBuilder& b, std::uint8_t) {
             b.u32(3).u16(1);
             f32(b, 0.35f);
             b.u16(1).u16(2).u8(0).u16(4).u16(2).f64(1.0).f64(0.5);
             f32(b, 1.0f);
             f32(b, 0.0f);
             f32(b, 0.0f);
             b.u32(2).u32(1);
         }, {}}},
        {"layer_definition", {"AppSegmentType", "c1ab98dd-4ed8-5d1f-22c5-51841631b75e", [](ByteBuilder& b, std::uint8_t m) {
             // Major 23 has 19 zero bytes after the six-byte key and the others have 21; an empty
             // name string follows six more zero bytes.
             b.u32(0x11).u16(7).zeros(m == 23 ? 19 : 21).raw(utf16_text(u"Visible (ANSI)")).zeros(6);
             b.raw(utf16_text(u"")).f64(0.035).u32(1);
             for (float v : {0.0f, 0.0f, 0.0f, 1.0f}) f32(b, v);
             b.u8(0).f64(1.0).u8(1).u8(0).u8(1);
         }, {}}},
        {"font_table", {"DlDirectorySegmentType", "3e9f410e-11d2-6481-6000-708a806bceb0", [](ByteBuilder& b, std::uint8_t m) {
             b.raw(font_table(m, 2, 0.35f));
         }, {}}},
        {"stored_spline", {"DlSheetDlSegmentType", "d3a55702-11d1-ebbb-62ae-0297584063da", [](ByteBuilder& b, std::uint8_t) {
             // Degree 3, eight knots and four control points (12 values / 3), no weights,
             // parameter range 0 to 1.
             b.raw(spline_payload(3, {0, 0, 0, 0, 1, 1, 1, 1}, {}, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, 0, 1));
         }, {23, 26, 28}}},
    };
    return table;
}

const Recipe& recipe(std::string_view name) {
    auto it = recipes().find(name);
    // Unknown names end the process instead of returning, so a mistyped sample name in a test
    // fails at once.
    if (it == recipes().end()) std::abort();
    return it->second;
}

// The object header, then the numbers as doubles.
ByteBuilder header_and_numbers(const ObjectHeader& header, std::span<const double> values) {
    // Returns the builder rather than bytes so that circles and arcs can append their suffix byte.
    ByteBuilder b;
    b.raw(object_header(header));
    for (double v : values) b.f64(v);
    return b;
}

}  // namespace

Bytes object_header(const ObjectHeader& h) {
    ByteBuilder b;
    // 26 bytes: flags 4 and id 2, then five words with zeros around the attribute and owner
    // references.
    b.u32(h.header_flags).u16(h.object_id).u32(0).u32(h.attribute_reference).u32(0).u32(h.owner_reference).u32(0);
    return b.take();
}

Bytes reference_list(std::uint8_t major, const std::vector<std::uint32_t>& refs) {
    ByteBuilder b;
    // An empty list is only the marker and count 0 (8 bytes). Otherwise the count repeats and a
    // per-item word follows: 16 for majors 28 and up, else 0. For example, major 28 with {0x1001}
    // gives marker, 1, 1, 16, 0x1001.
    b.u32(kCountedListMarker).u32(static_cast<std::uint32_t>(refs.size()));
    if (!refs.empty()) b.u32(static_cast<std::uint32_t>(refs.size())).u32(major >= 28 ? 16 : 0);
    for (std::uint32_t r : refs) b.u32(r);
    return b.take();
}

Bytes compact_transform(double x, double y, double z) {
    assembly::CompactTransformLayout layout;
    layout.matrix.at(0, 3) = x;
    layout.matrix.at(1, 3) = y;
    layout.matrix.at(2, 3) = z;
    layout.prefix = true;
    // The masks as the samples store them: a zero translation is stored too.
    layout.unit_mask = 0x8421;
    layout.sign_zero_mask = 0x7356;
    return assembly::compact_transform(layout);
}

// Sets the high bit and counts from 1: ordinal 0 gives 0x80000001 and ordinal 4 gives 0x80000005.
std::uint32_t local_tag(std::uint64_t ordinal) { return 0x80000000u | static_cast<std::uint32_t>(ordinal + 1); }

Bytes stored_line(const ObjectHeader& header, const std::array<double, 6>& endpoints) {
    return header_and_numbers(header, endpoints).take();
}

// Conics end with the suffix byte 0 (not filled).
Bytes stored_circle(const ObjectHeader& header, const std::array<double, 7>& center_normal_radius) {
    return header_and_numbers(header, center_normal_radius).u8(0).take();
}

Bytes stored_arc(const ObjectHeader& header, const std::array<double, 12>& center_normal_axis_radius_angles) {
    return header_and_numbers(header, center_normal_axis_radius_angles).u8(0).take();
}

Bytes stored_text(const ObjectHeader& header, std::u16string_view text, const std::array<double, 6>& position_direction,
                  std::uint32_t font_id) {
    ByteBuilder b;
    b.raw(object_header(header)).raw(utf16_text(text));
    for (double v : position_direction) b.f64(v);
    // After position and direction come u16 3, the font identifier and a zero byte.
    b.u16(0x0003).u32(font_id).u8(0);
    return b.take();
}

Bytes display_group(std::uint8_t major, const ObjectHeader& header, const std::vector<std::uint32_t>& children,
                    const std::optional<Bytes>& transform) {
    ByteBuilder b;
    b.raw(object_header(header)).raw(reference_list(major, children));
    // A present transform is flagged by 1 and written in full; an absent one leaves only a 0 byte.
    if (transform) {
        b.u8(1).raw(*transform);
    } else {
        b.u8(0);
    }
    return b.take();
}

// 15 bytes, references, display reference, branch 1, definition reference,
// compact transform.
Bytes sheet_placement(std::uint8_t major, const PlacementLayout& p) {
    ByteBuilder b;
    b.zeros(15).raw(reference_list(major, p.children)).u32(p.display_reference).u8(1).u32(p.definition_reference);
    b.raw(p.transform);
    return b.take();
}

Bytes view_placement(std::uint8_t major, const PlacementLayout& placement, std::u16string_view name,
                     std::uint32_t bitmap_reference, const std::array<double, 6>& bitmap_bounds) {
    ByteBuilder b;
    b.raw(sheet_placement(major, placement));
    // Two fixed words, a one-item list {0x61} and an empty list; only major 31 adds a further list
    // {0x71} before the name.
    b.u8(1).u32(0x5001).u32(0x5002).raw(reference_list(major, {0x61})).raw(reference_list(major, {}));
    if (major == 31) b.raw(reference_list(major, {0x71}));
    b.raw(utf16_text(name)).u32(bitmap_reference).u32(0x5004);
    for (double v : bitmap_bounds) b.f64(v);
    // Majors 23 and 24 end after the bounds; the others carry 16 more zero bytes.
    if (major != 23 && major != 24) b.zeros(16);
    return b.take();
}

Bytes sheet_space(std::uint8_t major, const PlacementLayout& placement, const std::array<double, 4>& origin_extent) {
    ByteBuilder b;
    // A 1 byte and the word 2 separate the placement from the four doubles.
    b.raw(sheet_placement(major, placement)).u8(1).u32(2);
    for (double v : origin_extent) b.f64(v);
    return b.take();
}

Bytes document_sheet_list(std::uint8_t major, const std::vector<std::uint32_t>& sheets) {
    ByteBuilder b;
    b.zeros(sheet_prefix(major)).raw(utf16_text(u"Drawing1")).raw(reference_list(major, {0x81}));
    // 36 zero bytes lie between the one-item list {0x81} and the sheet list.
    b.zeros(36).raw(reference_list(major, sheets));
    return b.take();
}

Bytes sheet_segment_links(std::uint8_t m, std::uint32_t header_flags, std::uint16_t object_id,
                          std::u16string_view name) {
    ByteBuilder b;
    // The 6 key bytes count inside the prefix: 24 or 28 zeros follow, so key plus zeros still fill
    // 30 or 34 bytes.
    b.u32(header_flags).u16(object_id).zeros(sheet_prefix(m) - 6).raw(reference_list(m, {0xA1})).zeros(11);
    b.raw(utf16_text(u"DlSheetDCSegment")).raw(utf16_text(u"DlSheetDLSegment")).raw(utf16_text(u"DlSheetSMSegment"));
    b.zeros(28).raw(reference_list(m, {0xA2})).zeros(8).raw(reference_list(m, {}));
    b.u32(0x30000006).u32(0).zeros(8).raw(reference_list(m, {0xA3, 0xA4})).zeros(92);
    b.raw(utf16_text(name));
    // Major 26 ends with 0xA5 and a zero word, majors up to 24 end with 4 zero bytes, and the rest
    // end with 8.
    if (m == 26) {
        b.u32(0xA5).u32(0);
    } else {
        b.zeros(m <= 24 ? 4 : 8);
    }
    return b.take();
}

Bytes utf16_text(std::u16string_view text) {
    ByteBuilder b;
    // The count is in UTF-16 code units, not bytes: the two-unit text of the stored_text sample
    // writes 2, then two u16 values. An empty text is only the zero count.
    b.u32(static_cast<std::uint32_t>(text.size()));
    for (char16_t u : text) b.u16(u);
    return b.take();
}

Bytes spline_payload(std::uint32_t degree, const std::vector<double>& knots, const std::vector<double>& weights,
                     const std::vector<double>& control_points, double start, double end, double tolerance,
                     double parameter_tolerance) {
    ByteBuilder b;
    b.raw(object_header()).u32(0).u32(0).u32(degree).f64(tolerance);
    // Each list writes its item count twice and the word 8, then every value; the count is values
    // / stride, so 12 control values give 4.
    auto counted = [&](const std::vector<double>& values, std::size_t stride) {
        const auto n = static_cast<std::uint32_t>(values.size() / stride);
        b.u32(n).u32(n).u32(8);
        for (double v : values) b.f64(v);
    };
    counted(knots, 1);
    // Empty weights still write 0, 0, 8.
    counted(weights, 1);
    counted(control_points, 3);
    b.f64(parameter_tolerance).u32(1).u32(1).f64(start).f64(end);
    return b.take();
}

const std::vector<std::string_view>& sample_names() {
    // Built once from the table's keys, so the order is the map's sorted order and stays the same
    // across calls.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const auto& [name, r] : recipes()) v.push_back(name);
        return v;
    }();
    return names;
}

bool sample_interpreted(std::string_view name, std::uint8_t major) {
    const auto& majors = recipe(name).majors;
    // An empty majors list means the sample is interpreted at every major.
    return majors.empty() || std::ranges::find(majors, major) != majors.end();
}

SampleRecord sample(std::string_view name, std::uint8_t major) {
    const Recipe& r = recipe(name);
    ByteBuilder b;
    r.build(b, major);
    // Takes the name from the static table's key, so the returned view stays valid after the
    // caller's string is gone.
    return {recipes().find(name)->first, r.segment_type, class_guid(r.class_text), b.take()};
}

Bytes font_table(std::uint8_t m, std::uint16_t font_tag, float height) {
    ByteBuilder b;
    // A one-item counted list with per-item word 258, then font identifier 1, the tag, 400 and 0.
    b.zeros(6).u32(kCountedListMarker).u32(1).u32(1).u32(258);
    b.u32(1).u16(font_tag).u16(400).u16(0);
    f32(b, height);
    f32(b, 1.0f);
    b.raw(utf16_text(u"Arial"));
    // Majors up to 24 write two trailing floats plus the bytes 0, 1, 0; later majors write three
    // floats and no bytes.
    const int floats = m <= 24 ? 2 : 3;
    for (int i = 0; i < floats; ++i) f32(b, 1.0f);
    if (m <= 24) b.u8(0).u8(1).u8(0);
    b.u32(2);
    return b.take();
}

GuidBytes record_class(std::string_view name) { return class_guid(recipe(name).class_text); }

DrawingRecordLayout sample_record(std::string_view name, std::uint8_t major) {
    SampleRecord s = sample(name, major);
    // Keeps only the class and payload; the name and segment type are dropped.
    return {s.class_id, std::move(s.payload)};
}

}  // namespace plenwick::testkit::drawing::records

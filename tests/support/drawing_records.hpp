// One valid stored payload per drawing record decoder and major, with the
// segment type and class that select the decoder. Polylines and triangle
// sets name the point class as type 0 of their segment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "support/drawing_builder.hpp"

namespace plenwick::testkit::drawing::records {

struct SampleRecord {
    std::string_view name;          // the decoder's name without "read_"
    std::string_view segment_type;  // a segment type that interprets it
    GuidBytes class_id{};
    Bytes payload;
};

// Every sample name, in a fixed order.
const std::vector<std::string_view>& sample_names();
// Whether the sample's class is interpreted in its segment type at `major`.
bool sample_interpreted(std::string_view name, std::uint8_t major);

SampleRecord sample(std::string_view name, std::uint8_t major);
// The class of the sample of that name.
GuidBytes record_class(std::string_view name);
DrawingRecordLayout sample_record(std::string_view name, std::uint8_t major);

// Pieces the samples are made of, for mutation tests and for drawings laid
// out record by record.

// The object header of display records: the object key (header flags and
// object id), the display-attributes reference and the owner reference
// (0 for a display root, else the owner's local tag).
struct ObjectHeader {
    std::uint32_t header_flags = 0x11;
    std::uint16_t object_id = 7;
    std::uint32_t attribute_reference = 0x101;
    std::uint32_t owner_reference = 0x202;
};
Bytes object_header(const ObjectHeader& header = {});
Bytes reference_list(std::uint8_t major, const std::vector<std::uint32_t>& refs);
// Prefixed; the diagonal is unit, the translation (slots 3, 7, 11) stored,
// every other slot zero.
Bytes compact_transform(double x = 10.0, double y = -5.0, double z = 0.25);

// The local tag of the record at `ordinal` in the same segment.
std::uint32_t local_tag(std::uint64_t ordinal);

// Display records: two endpoints; centre, normal, radius; centre, normal,
// axis, radius, start and end angle; a text at a position along a direction
// with a font identifier; a group of local children, with a transform when
// one is given.
Bytes stored_line(const ObjectHeader& header, const std::array<double, 6>& endpoints);
Bytes stored_circle(const ObjectHeader& header, const std::array<double, 7>& center_normal_radius);
Bytes stored_arc(const ObjectHeader& header, const std::array<double, 12>& center_normal_axis_radius_angles);
Bytes stored_text(const ObjectHeader& header, std::u16string_view text, const std::array<double, 6>& position_direction,
                  std::uint32_t font_id);
Bytes display_group(std::uint8_t major, const ObjectHeader& header, const std::vector<std::uint32_t>& children,
                    const std::optional<Bytes>& transform);

// The common form of sheet placements: local children, the display
// reference of the root it binds, the definition reference and a compact
// transform.
struct PlacementLayout {
    std::vector<std::uint32_t> children;
    std::uint32_t display_reference = 0x2001;
    std::uint32_t definition_reference = 0x3001;
    Bytes transform = compact_transform();
};
Bytes sheet_placement(std::uint8_t major, const PlacementLayout& placement);
// A saved view: its placement, the view's name, the local tag of its
// cached bitmap (0 for none) and the bitmap's bounds in the view's frame
// (x0, y0, z0, x1, y1, z1).
Bytes view_placement(std::uint8_t major, const PlacementLayout& placement, std::u16string_view name,
                     std::uint32_t bitmap_reference, const std::array<double, 6>& bitmap_bounds);
// A sheet space: its placement, then origin and extent.
Bytes sheet_space(std::uint8_t major, const PlacementLayout& placement, const std::array<double, 4>& origin_extent);
// A font table of one font, identifier 1, "Arial", of this tag and height
// (the readers take fonts of tag 4 only; the sample's has tag 2).
Bytes font_table(std::uint8_t major, std::uint16_t font_tag, float height);
// The document's sheet list: the sheets' local tags in stored order.
Bytes document_sheet_list(std::uint8_t major, const std::vector<std::uint32_t>& sheets);
// A sheet definition with its object key and name.
Bytes sheet_segment_links(std::uint8_t major, std::uint32_t header_flags, std::uint16_t object_id,
                          std::u16string_view name);
Bytes utf16_text(std::u16string_view text);
Bytes spline_payload(std::uint32_t degree, const std::vector<double>& knots, const std::vector<double>& weights,
                     const std::vector<double>& control_points, double start, double end,
                     double tolerance = 1e-9, double parameter_tolerance = 1e-12);

}  // namespace plenwick::testkit::drawing::records

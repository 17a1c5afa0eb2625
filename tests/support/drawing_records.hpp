// One valid stored payload per drawing record decoder and major, with the
// segment type and class that select the decoder. Polylines and triangle
// sets name the point class as type 0 of their segment.
#pragma once

#include <cstdint>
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
DrawingRecordLayout sample_record(std::string_view name, std::uint8_t major);

// Pieces the samples are made of, for mutation tests.
Bytes object_header();
Bytes reference_list(std::uint8_t major, const std::vector<std::uint32_t>& refs);
Bytes compact_transform();
Bytes utf16_text(std::u16string_view text);
Bytes spline_payload(std::uint32_t degree, const std::vector<double>& knots, const std::vector<double>& weights,
                     const std::vector<double>& control_points, double start, double end,
                     double tolerance = 1e-9, double parameter_tolerance = 1e-12);

}  // namespace plenwick::testkit::drawing::records

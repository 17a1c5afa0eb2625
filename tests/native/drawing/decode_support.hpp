// Running one stored payload through the interpretation table the way the
// inventory does, with the point class as type 0 of the segment.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "drawing/interpretation.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_records.hpp"

namespace plenwick::drawing::test {

inline constexpr std::uint64_t kPayloadStart = 1000;  // where the payload lies in its imagined bulk body

inline Result<std::optional<DrawingRecord>> decode(std::string_view segment_type, const GuidBytes& class_id,
                                                   std::uint8_t major, ByteView payload, std::uint64_t& budget) {
    static const OriginRef origin = make_origin("test.idw", "/RSeStorage/Bsegment", kInflatedStream);
    const std::vector<GuidBytes> types = {testkit::drawing::point_class(), class_id};
    SegmentDecodeInfo info{types, major};
    SpanEvidence source{origin, kPayloadStart, kPayloadStart + payload.size()};
    return decode_drawing_record(segment_type, info, class_id, 3, payload, source, budget);
}

inline Result<std::optional<DrawingRecord>> decode(const testkit::drawing::records::SampleRecord& s, std::uint8_t major,
                                                   std::uint64_t budget = std::numeric_limits<std::uint64_t>::max()) {
    return decode(s.segment_type, s.class_id, major, s.payload, budget);
}

inline std::vector<std::string> field_names(const DrawingRecord& r) {
    std::vector<std::string> names;
    for (const auto& f : r.fields) names.emplace_back(f.name);
    return names;
}

}  // namespace plenwick::drawing::test

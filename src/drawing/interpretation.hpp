// The interpretation table: which (segment type, record class) pairs the
// drawing reader understands at which majors, under which interpretation
// name and through which decoder; and the one entry point that decodes a
// stored record through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "drawing/decoders.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kUnsupportedFieldProfile = "unsupported drawing field profile";

struct Interpretation {
    std::string_view name;
    RecordDecoder decoder = nullptr;
};

// A (segment type, class) pair that the table names at some major.
struct InterpretationKey {
    std::string_view segment_type;
    GuidBytes class_id{};
};

// Every pair of the table, in table order (rows for two segment types give
// two pairs); the fuzz targets pick a decoder through it.
std::vector<InterpretationKey> interpretation_keys();

// The applicable interpretation of a record, if any. Reads no payload.
std::optional<Interpretation> find_interpretation(std::string_view segment_type, const GuidBytes& class_id,
                                                  const DrawingFieldProfile& profile);

// The decoded record; nullopt when the record has no interpretation (nothing
// is charged then); or the error text of the profile look-up, the budget or
// the decoder. A failed decoder keeps its charges and leaves no fields.
Result<std::optional<DrawingRecord>> decode_drawing_record(std::string_view segment_type, const SegmentDecodeInfo& segment,
                                                           const GuidBytes& class_id, std::uint64_t ordinal,
                                                           ByteView payload, SpanEvidence source,
                                                           std::uint64_t& field_budget);

}  // namespace plenwick::drawing

// Occurrence identity records (segments of type "AmDcSegmentType") and
// occurrence placement records with their compact transforms in centimetres
// (segments of type "AmGRxSegmentType"), each with the place its bytes came
// from. Field names say where a value sits; none but the occurrence id and
// the transform is interpreted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assembly/stream_span.hpp"
#include "base/json_writer.hpp"
#include "base/placement.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::assembly {

// What every record of one segment shares: held once per segment.
struct AssemblySegmentSource {
    std::string source_id;
    std::string segment_id;  // GUID text of the registry entry's segment id
    std::uint8_t segment_major = 0;
    std::array<std::uint32_t, 3> meta_state_words{};
    std::string bulk_stream;  // "/RSeStorage/B{name}"
    std::uint64_t bulk_length = 0;
};

struct AssemblyRecordSource {
    std::shared_ptr<const AssemblySegmentSource> segment;
    std::uint64_t record_ordinal = 0;
    GuidBytes record_type{};
    StreamSpan payload;  // in the inflated bulk body

    // The payload as Evidence (inflated_stream); the compressed body after
    // the 18-byte prefix as Evidence (cfb_stream).
    Evidence source() const;
    Evidence compressed_source() const;
};

struct OccurrenceIdentityRecord {
    std::uint32_t occurrence_id = 0;
    std::uint32_t header_value = 0;
    std::uint16_t header_id = 0;
    std::uint32_t next_reference = 0;
    std::uint32_t flags = 0;
    std::uint32_t header_extension = 0;
    std::uint32_t owner_reference = 0;
    std::uint32_t node_index = 0;
    std::array<std::uint32_t, 2> state{};
    std::uint32_t ordinal_key = 0;
    std::optional<std::array<std::uint32_t, 2>> related_metadata;
    std::vector<std::uint32_t> related_references;
    std::uint32_t child_reference = 0;
    AssemblyRecordSource evidence;
};

struct CompactTransform {
    bool prefix = false;
    std::uint16_t unit_mask = 0;
    std::uint16_t sign_zero_mask = 0;
    PlacementMatrix matrix;
};

struct OccurrencePlacementRecord {
    std::uint32_t occurrence_id = 0;
    std::uint16_t header_id = 0;
    std::uint32_t owner_reference = 0;
    std::uint32_t attribute_reference = 0;
    std::uint8_t state = 0;
    bool transform_prefix = false;
    std::array<std::uint16_t, 2> encoding{};  // unit mask, sign/zero mask
    PlacementMatrix transform_cm;
    std::uint8_t branch = 0;
    std::uint8_t graphics_state = 0;
    std::uint32_t graphics_index = 0;
    std::uint32_t object_reference = 0;
    StreamSpan suffix;  // the uninterpreted rest of the payload, in the inflated body
    AssemblyRecordSource evidence;
};

inline constexpr std::string_view kInvalidIdentityLabel = "invalid occurrence identity label";
inline constexpr std::string_view kInvalidPlacementLabel = "invalid placement identity label";

// Record kinds by class GUID, each admitted only in its own segment type.
enum class AssemblyRecordKind { none, identity, placement };
enum class AssemblySegmentKind { other, identity, placement };
AssemblySegmentKind assembly_segment_kind(std::string_view registry_type_name);
AssemblyRecordKind assembly_record_kind(AssemblySegmentKind segment, const GuidBytes& class_guid);

// One identity record payload; the related-reference count is bounded by
// min(max_records, 65536). The payload must be used up exactly.
Result<OccurrenceIdentityRecord> read_occurrence_identity(ByteView payload, AssemblyRecordSource source,
                                                          std::uint64_t max_records);
// One placement record payload; trailing bytes become the suffix.
Result<OccurrencePlacementRecord> read_placement_record(ByteView payload, AssemblyRecordSource source);
// Prefix word, two masks and the stored slots; the matrix must be a valid placement.
Result<CompactTransform> read_compact_transform(StructReader& reader);

void write_json(JsonWriter& w, const AssemblyRecordSource& source);
void write_json(JsonWriter& w, const OccurrenceIdentityRecord& record);
void write_json(JsonWriter& w, const OccurrencePlacementRecord& record);

}  // namespace plenwick::assembly

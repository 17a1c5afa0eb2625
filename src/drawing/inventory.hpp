// The drawing inventory: a drawing's segment database as framed and decoded
// by the drawing reader. Every registry segment, Meta stream and stored
// record is listed with what was made of it; what was read but not
// interpreted is listed with its reason; problems are warnings, not errors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "drawing/record.hpp"
#include "drawing/revisions.hpp"
#include "drawing/span_evidence.hpp"
#include "inspect/document_inventory.hpp"

namespace plenwick::drawing {

enum class InventoryStatus : std::uint8_t { identity_only, partial, framed_subset };
enum class SegmentStatus : std::uint8_t {
    identity_only, ambiguous_owner, missing_meta, unsupported_profile, missing_bulk, unavailable, framed
};
enum class MetaNamespace : std::uint8_t { document, template_, other };
enum class MetaBinding : std::uint8_t { unavailable, opaque_namespace, identified, unbound, unique_owner };
enum class SpanReason : std::uint8_t {
    meta_fields_not_interpreted, drawing_payload_not_decoded, trailer_semantics_not_decoded,
    bulk_suffix_not_interpreted, stream_not_framed, template_not_admitted, database_owner_unresolved
};

std::string_view word(InventoryStatus s);
std::string_view word(SegmentStatus s);
std::string_view word(MetaNamespace n);
std::string_view word(MetaBinding b);
std::string_view word(SpanReason r);

struct UninterpretedSpan {
    SpanEvidence source;
    SpanReason reason;
};

struct MetaTypeEntry {
    GuidBytes class_id{};
    SpanEvidence source;  // the 16 GUID bytes in the inflated body
    std::uint64_t index = 0;
};

struct MetaSectionEntry {
    Bytes bytes;
    SpanEvidence source;
    std::uint64_t count = 0;
    std::uint8_t tag = 0;
};

struct MetaFraming {
    SpanEvidence source;
    SpanEvidence body_source;
    std::string_view codec;
    std::uint64_t inflated_bytes = 0;
    std::array<std::uint32_t, 3> header_words{};
    std::vector<std::uint32_t> record_words;
    SpanEvidence record_words_source;
    std::vector<MetaTypeEntry> types;
    std::vector<GuidBytes> type_ids;  // the same classes, by type index, for the decoders
    std::vector<MetaSectionEntry> sections;
};

struct BulkFraming {
    SpanEvidence source;
    SpanEvidence body_source;
    SpanEvidence terminal_source;
    std::string_view codec;
    std::uint64_t inflated_bytes = 0;
};

struct TrailerProperty {
    std::string name;
    SpanEvidence source;
    std::uint32_t property_type = 0;
};

struct RecordObservation {
    GuidBytes class_id{};
    std::uint64_t ordinal = 0;
    std::uint32_t type_word = 0;
    std::uint8_t type_index = 0;
    SpanEvidence record_word_source;
    SpanEvidence payload_source;
    SpanEvidence type_source;
    SpanEvidence trailer_source;
    std::vector<TrailerProperty> trailer;
};

struct DrawingSegment {
    std::string name;
    std::string kind;
    GuidBytes id{};
    SpanEvidence source;  // the registry entry
    std::uint8_t major = 0;
    std::uint64_t registry_index = 0;
    SegmentStatus status = SegmentStatus::identity_only;
    std::string_view profile;  // empty until the type is admitted
    std::optional<MetaFraming> meta;
    std::optional<BulkFraming> bulk;
    std::vector<RecordObservation> observations;
    std::vector<DrawingRecord> records;
    std::vector<UninterpretedSpan> uninterpreted;
    std::vector<Diagnostic> diagnostics;
};

struct MetaStreamEntry {
    SpanEvidence source;
    MetaNamespace namespace_ = MetaNamespace::other;
    std::optional<SpanEvidence> bulk_source;
    std::optional<GuidBytes> segment_id;
    std::optional<std::string> display_name;
    std::vector<std::uint64_t> registry_indices;
    MetaBinding binding = MetaBinding::unavailable;
};

struct DrawingInventory {
    SharedText source_id;  // the read's one copy
    std::string source_sha256;
    inspect::DocumentInventory document;
    InventoryStatus status = InventoryStatus::identity_only;
    std::vector<DrawingSegment> segments;
    std::vector<MetaStreamEntry> meta_streams;
    std::vector<UninterpretedSpan> unframed_streams;
    std::optional<RevisionTable> revisions;
    std::vector<Diagnostic> diagnostics;
    std::uint64_t encoded_bytes = 0;
    std::uint64_t records_consumed = 0;
    std::uint64_t field_values_consumed = 0;
    std::uint64_t inflated_bytes_consumed = 0;
};

// Fails only on invalid limits, a failed document read or a compound file
// that cannot be opened; everything else is recorded in the inventory.
Result<DrawingInventory> inventory_drawing(ByteView data, std::string_view source_id, const Limits& limits,
                                           const DrawingLimits& drawing_limits);

}  // namespace plenwick::drawing

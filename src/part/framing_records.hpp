// The records a part framing fills: one SegmentFraming per registry entry,
// one PartRecordFraming per bulk record, the observations of the Meta
// stream's type table and sections, and what the typed record layouts add.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/shared.hpp"
#include "part/observation.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::part {

// The enumerator order here must stay in step with the word tables in the source file.
enum class SegmentStatus : std::uint8_t { identity_only, unavailable, framed };
std::string_view word(SegmentStatus status);

enum class LayoutStatus : std::uint8_t { unsupported, observed_layout, prefix_observed, unavailable };
std::string_view word(LayoutStatus status);

enum class Resolution : std::uint8_t { null, stored_record, sentinel, unresolved };
std::string_view word(Resolution resolution);

struct MetaTypeObservation {
    std::string class_id;
    ObservedSpan source;
    std::uint64_t index = 0;
    std::uint16_t word0 = 0;
    std::uint32_t dependency_count = 0;
    std::uint16_t word2 = 0;
    std::uint32_t word3 = 0;
};

struct MetaSectionObservation {
    Bytes payload;
    ObservedSpan source;
    std::uint64_t count = 0;
    std::uint8_t tag = 0;
};

// A reference word found in a record. resolution starts as unresolved, and target_ordinal and
// target_class are filled only when the reference resolves to a record.
struct PartRecordReference {
    std::string name;
    std::uint32_t value = 0;
    bool high_bit = false;
    ObservedSpan source;
    Resolution resolution = Resolution::unresolved;
    std::optional<std::uint64_t> target_ordinal;
    std::optional<std::string> target_class;
};

struct KernelBody {
    std::uint64_t index = 0;
    std::optional<std::int64_t> semantic_id;
};

struct KernelEntity {
    std::string type_name;
    std::uint64_t index = 0;
    std::optional<std::int64_t> semantic_id;
    ObservedSpan source;
};

struct KernelCustomAttribute {
    std::uint64_t index = 0;
    std::optional<std::int64_t> semantic_id;
    ObservedSpan source;
    SharedBytes raw_bytes;
    std::vector<sab::SabFieldValue> fields;
};

// The summary of the SAB model a kernel carrier record holds.
struct PartKernelObservation {
    std::string kernel_sha256;
    ObservedSpan kernel_source;
    std::array<std::string, 3> header_strings;
    ObservedSpan table_source;
    std::string table_sha256;
    std::vector<KernelBody> bodies;
    std::vector<KernelEntity> entities;
    std::vector<KernelCustomAttribute> custom_attributes;
    std::optional<ObservedSpan> history_source;
    double units_scale = 10.0;
    std::array<double, 2> resolution_values{};
    // std::less<> allows lookups by string_view without building a std::string key.
    std::map<std::string, std::uint64_t, std::less<>> type_counts;
    std::uint32_t save_version = 23200;
    std::uint8_t integer_width = 4;
};

struct PartRecordFraming {
    std::string class_id;
    ObservedSpan payload_source;
    ObservedSpan record_source;
    std::string payload_sha256;
    Bytes payload;
    Bytes trailing_bytes;
    std::vector<WireObservation> trailer_observations;
    std::vector<WireObservation> observed_fields;
    std::vector<PartRecordReference> references;
    std::vector<Diagnostic> diagnostics;
    std::optional<PartKernelObservation> kernel;
    // Starts as unsupported until a typed layout claims the record.
    LayoutStatus layout_status = LayoutStatus::unsupported;
    std::uint64_t ordinal = 0;
    std::uint64_t type_index = 0;
    std::uint32_t type_word = 0;
    std::uint32_t record_word = 0;
};

struct SegmentFraming {
    std::string name;
    std::string type_name;
    std::string segment_id;
    ObservedSpan source;
    std::vector<WireObservation> registry_observations;
    std::vector<WireObservation> meta_observations;
    std::vector<MetaSectionObservation> meta_section_observations;
    std::vector<MetaTypeObservation> meta_type_observations;
    std::vector<WireObservation> bulk_observations;
    std::vector<PartRecordFraming> records;
    std::vector<WireObservation> terminal_observations;
    std::vector<Diagnostic> diagnostics;
    std::optional<std::string> storage_name;
    std::optional<WireObservation> suffix_after_terminal;
    // Starts as identity_only; all_segments_framed and the inventory status look only at whether
    // this reached framed.
    SegmentStatus status = SegmentStatus::identity_only;
    // These string_views own no storage; the text they name must outlive the framing.
    std::optional<std::string_view> meta_codec;
    std::optional<std::string_view> bulk_codec;
    // Empty until a comparison between the storage name and the registry has been made.
    std::optional<bool> storage_name_matches;
    std::uint8_t major = 0;
};

// True when every segment reached "framed" (also for none).
bool all_segments_framed(const std::vector<SegmentFraming>& segments);

}  // namespace plenwick::part

// The part's kernel carrier candidates as the read result reports them: the
// segments paired by storage name, the kernel candidates found in their bulk
// records, and the selection among them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"
#include "inspect/status_words.hpp"

namespace plenwick::inspect {

// The four numbers are reported exactly as stored, with their evidence.
struct CarrierHeader {
    std::uint32_t state = 0;
    std::uint16_t kind = 0;
    std::uint32_t value = 0;
    std::uint32_t schema = 0;
    Evidence source;
    // No meaning is given to the four stored numbers.
    static constexpr std::string_view interpretation = "unresolved";
};

// Describes where one kernel sits in its inflated B body and the carrier words stored around it.
// `extract_selected_geometry` copies it into the read result.
struct KernelCarrier {
    std::string stream;
    SharedText source_id;  // "{source id}:{B stream path}:inflated", shared with the model's spans
    std::uint64_t record_ordinal = 0;
    std::uint8_t segment_major = 0;
    // Start of the kernel within the inflated body. The extractor adds this to every
    // kernel-relative span, so the model's spans point into the body named by `source_id`.
    std::uint64_t kernel_offset = 0;
    std::uint64_t kernel_end = 0;
    std::string codec;
    std::uint64_t expanded_bytes = 0;
    std::uint64_t meta_expanded_bytes = 0;
    std::uint32_t selected_key = 0;
    bool enabled = false;
    std::uint32_t delta_state = 0;
    std::uint32_t history_reference = 0;
    // Copied into the document's geometry profile as the SAB version. The model label instead
    // takes the version from the decoded SAB header.
    std::optional<std::uint32_t> save_version;
    std::optional<std::uint8_t> integer_width;
    std::optional<double> header_scale;
    std::optional<bool> has_history;

    // Compares every field, so two carriers are equal only if all stored words and optional values
    // match.
    bool operator==(const KernelCarrier&) const = default;
};

// One segment found by storage name, with what its meta and bulk streams yielded. A segment may
// match several registry entries, hence the index list.
struct CandidateSegment {
    std::string token;
    std::optional<Evidence> meta_source;
    std::optional<Evidence> bulk_source;
    std::optional<std::string> segment_id;
    std::optional<std::string> name;
    std::vector<std::uint64_t> registry_indices;
    CandidateSegmentStatus status = CandidateSegmentStatus::bulk_only;
    std::optional<Evidence> meta_compressed_source;
    std::optional<std::string> meta_codec;
    std::optional<std::uint64_t> meta_expanded_bytes;
    // Three stored state words from the meta stream, written to JSON as a three-element array.
    std::optional<std::array<std::uint32_t, 3>> meta_state_words;
    std::optional<std::uint64_t> record_count;
};

// One kernel found in a segment's bulk record, with its evidence in several byte domains and its
// decode results.
struct KernelCandidate {
    // Key of the candidate's entry in the decoded kernel tables, and the id that selection
    // records.
    std::string id;
    std::uint64_t segment_index = 0;
    std::uint64_t registry_index = 0;
    std::string segment_id;
    std::uint64_t record_ordinal = 0;
    std::string record_type;
    Evidence record_source;
    Evidence compressed_source;
    std::optional<Evidence> kernel_source;
    std::optional<Evidence> kernel_relative_source;
    std::optional<std::string> kernel_sha256;
    std::optional<CarrierHeader> header;
    std::optional<Evidence> footer_source;
    std::optional<KernelCarrier> carrier;
    // The extractor accepts a candidate only when this is `solved_table` and the profile status is
    // `supported_stored_table`.
    TableStatus table_status = TableStatus::unavailable;
    ProfileStatus profile_status = ProfileStatus::unverified;
    std::optional<std::uint64_t> solved_records;
    std::optional<Evidence> solved_source;
    std::optional<Evidence> history_source;
    // These three are constants, so every candidate reports them as "unresolved".
    static constexpr std::string_view database_binding = "unresolved";
    static constexpr std::string_view state_binding = "unresolved";
    static constexpr std::string_view suppression = "unresolved";
    HistoryReplay history_replay = HistoryReplay::not_attempted;
    std::vector<Diagnostic> diagnostics;
};

// Filled by `select_stored_candidate`: the policy and requested id come from the request, and the
// selected id, status, basis or refusal reason come from the decision.
struct CandidateSelection {
    SelectionPolicy policy = SelectionPolicy::not_requested;
    std::optional<std::string> requested_id;
    std::optional<std::string> selected_id;
    SelectionStatus status = SelectionStatus::not_requested;
    std::optional<SelectionBasis> basis;
    // A stored table is never verified against the current model state.
    static constexpr std::string_view state_verification = "unverified";
    std::optional<std::string> reason;
};

// The scan's status starts as `not_scanned`. The selection is a plain member, so it is present
// even when no candidate was chosen.
struct GeometryInventory {
    std::uint32_t api_version = 1;
    std::optional<std::string> source_sha256;
    ScanStatus status = ScanStatus::not_scanned;
    std::vector<CandidateSegment> segments;
    std::vector<KernelCandidate> candidates;
    CandidateSelection selection;
    std::vector<Diagnostic> diagnostics;
};

void write_json(JsonWriter& w, const CarrierHeader& header);
void write_json(JsonWriter& w, const KernelCarrier& carrier);
void write_json(JsonWriter& w, const CandidateSegment& segment);
void write_json(JsonWriter& w, const KernelCandidate& candidate);
void write_json(JsonWriter& w, const CandidateSelection& selection);
void write_json(JsonWriter& w, const GeometryInventory& inventory);

}  // namespace plenwick::inspect

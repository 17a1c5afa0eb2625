// JSON of the candidate inventory: compact, every key present, record order.
#include "inspect/geometry_inventory.hpp"
#include "base/json_members.hpp"

namespace plenwick::inspect {

// The stored numbers are followed by their source and the fixed interpretation word, so readers
// see that they are uninterpreted.
void write_json(JsonWriter& w, const CarrierHeader& h) {
    w.begin_object();
    w.field("state", h.state);
    w.field("kind", h.kind);
    w.field("value", h.value);
    w.field("schema", h.schema);
    w.key("source");
    write_json(w, h.source);
    w.field("interpretation", CarrierHeader::interpretation);
    w.end_object();
}

// Optional fields such as the save version go through `field` like the others, which keeps every
// key in the object.
void write_json(JsonWriter& w, const KernelCarrier& c) {
    w.begin_object();
    w.field("stream", c.stream);
    w.field("source_id", c.source_id);
    w.field("record_ordinal", c.record_ordinal);
    w.field("segment_major", c.segment_major);
    w.field("kernel_offset", c.kernel_offset);
    w.field("kernel_end", c.kernel_end);
    w.field("codec", c.codec);
    w.field("expanded_bytes", c.expanded_bytes);
    w.field("meta_expanded_bytes", c.meta_expanded_bytes);
    w.field("selected_key", c.selected_key);
    w.field("enabled", c.enabled);
    w.field("delta_state", c.delta_state);
    w.field("history_reference", c.history_reference);
    w.field("save_version", c.save_version);
    w.field("integer_width", c.integer_width);
    w.field("header_scale", c.header_scale);
    w.field("has_history", c.has_history);
    w.end_object();
}

// Optional evidence members use `record_member`, and the registry index list uses `array_member`.
void write_json(JsonWriter& w, const CandidateSegment& s) {
    w.begin_object();
    w.field("token", s.token);
    record_member(w, "meta_source", s.meta_source);
    record_member(w, "bulk_source", s.bulk_source);
    w.field("segment_id", s.segment_id);
    w.field("name", s.name);
    array_member(w, "registry_indices", s.registry_indices);
    w.field("status", s.status);
    record_member(w, "meta_compressed_source", s.meta_compressed_source);
    w.field("meta_codec", s.meta_codec);
    w.field("meta_expanded_bytes", s.meta_expanded_bytes);
    // There is no helper for an optional fixed array, so it is written by hand: the three words in
    // stored order, or null when absent.
    w.key("meta_state_words");
    if (s.meta_state_words) {
        w.begin_array();
        for (std::uint32_t word : *s.meta_state_words) w.value(word);
        w.end_array();
    } else {
        w.null_value();
    }
    w.field("record_count", s.record_count);
    w.end_object();
}

// The nested carrier, header and evidence records reuse the writers above.
void write_json(JsonWriter& w, const KernelCandidate& c) {
    w.begin_object();
    w.field("id", c.id);
    w.field("segment_index", c.segment_index);
    w.field("registry_index", c.registry_index);
    w.field("segment_id", c.segment_id);
    w.field("record_ordinal", c.record_ordinal);
    w.field("record_type", c.record_type);
    w.key("record_source");
    write_json(w, c.record_source);
    w.key("compressed_source");
    write_json(w, c.compressed_source);
    record_member(w, "kernel_source", c.kernel_source);
    record_member(w, "kernel_relative_source", c.kernel_relative_source);
    w.field("kernel_sha256", c.kernel_sha256);
    record_member(w, "header", c.header);
    record_member(w, "footer_source", c.footer_source);
    record_member(w, "carrier", c.carrier);
    w.field("table_status", c.table_status);
    w.field("profile_status", c.profile_status);
    w.field("solved_records", c.solved_records);
    record_member(w, "solved_source", c.solved_source);
    record_member(w, "history_source", c.history_source);
    // Constants, so every candidate carries the same three "unresolved" values.
    w.field("database_binding", KernelCandidate::database_binding);
    w.field("state_binding", KernelCandidate::state_binding);
    w.field("suppression", KernelCandidate::suppression);
    w.field("history_replay", c.history_replay);
    array_member(w, "diagnostics", c.diagnostics);
    w.end_object();
}

// The state-verification value is constant, so every selection reports it as "unverified".
void write_json(JsonWriter& w, const CandidateSelection& s) {
    w.begin_object();
    w.field("policy", s.policy);
    w.field("requested_id", s.requested_id);
    w.field("selected_id", s.selected_id);
    w.field("status", s.status);
    w.field("basis", s.basis);
    w.field("state_verification", CandidateSelection::state_verification);
    w.field("reason", s.reason);
    w.end_object();
}

// The selection is always written as an object, since the inventory always holds one.
void write_json(JsonWriter& w, const GeometryInventory& g) {
    w.begin_object();
    w.field("api_version", g.api_version);
    w.field("source_sha256", g.source_sha256);
    w.field("status", g.status);
    array_member(w, "segments", g.segments);
    array_member(w, "candidates", g.candidates);
    w.key("selection");
    write_json(w, g.selection);
    array_member(w, "diagnostics", g.diagnostics);
    w.end_object();
}

}  // namespace plenwick::inspect

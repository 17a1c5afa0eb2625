/*
 * Writes assembly segment records as JSON objects, one function per record type, each with its
 * fields in a fixed order. Every record carries an AssemblyRecordSource whose segment pointer is
 * dereferenced without a check. Its inflated payload span and the segment's compressed bulk span
 * are written as origins through SpanOrigin, so each field can be traced back to bytes. The
 * identity and placement writers nest that source object under "evidence" by calling the source
 * writer.
 */
#include "assembly/json_arrays.hpp"
#include "assembly/segment_records.hpp"
#include "base/hex.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::assembly {

// The payload span is placed in the inflated-stream domain of the segment's bulk stream, not in
// the raw stream bytes.
Evidence AssemblyRecordSource::source() const {
    return SpanOrigin{segment->source_id, segment->bulk_stream, kInflatedStreamDomain}.evidence(payload);
}

// Covers the compressed bulk data, starting at rse::kBulkPrefixBytes and running for
// segment->bulk_length bytes. Unlike source(), no domain is given to SpanOrigin.
Evidence AssemblyRecordSource::compressed_source() const {
    return SpanOrigin{segment->source_id, segment->bulk_stream}.evidence(
        {rse::kBulkPrefixBytes, segment->bulk_length});
}

// Builds the same two spans as source() and compressed_source() from the same expressions, but
// writes them through SpanOrigin::write instead of making Evidence values.
void write_json(JsonWriter& w, const AssemblyRecordSource& s) {
    const AssemblySegmentSource& seg = *s.segment;
    w.begin_object();
    w.field("segment_id", seg.segment_id);
    w.field("segment_major", seg.segment_major);
    w.key("meta_state_words");
    write_number_array(w, seg.meta_state_words);
    w.field("record_ordinal", s.record_ordinal);
    w.field("record_type", format_guid(s.record_type));
    w.key("source");
    SpanOrigin{seg.source_id, seg.bulk_stream, kInflatedStreamDomain}.write(w, s.payload);
    w.key("compressed_source");
    SpanOrigin{seg.source_id, seg.bulk_stream}.write(w, {rse::kBulkPrefixBytes, seg.bulk_length});
    w.end_object();
}

void write_json(JsonWriter& w, const OccurrenceIdentityRecord& r) {
    w.begin_object();
    w.field("occurrence_id", r.occurrence_id);
    w.field("header_value", r.header_value);
    w.field("header_id", r.header_id);
    w.field("next_reference", r.next_reference);
    w.field("flags", r.flags);
    w.field("header_extension", r.header_extension);
    w.field("owner_reference", r.owner_reference);
    w.field("node_index", r.node_index);
    w.key("state");
    write_number_array(w, r.state);
    w.field("ordinal_key", r.ordinal_key);
    // The identity reader sets related_metadata only when the related list is non-empty, so an
    // empty list is written as null here rather than as an array.
    w.key("related_metadata");
    if (r.related_metadata) write_number_array(w, *r.related_metadata);
    else w.null_value();
    w.key("related_references");
    write_number_array(w, r.related_references);
    w.field("child_reference", r.child_reference);
    w.key("evidence");
    write_json(w, r.evidence);
    w.end_object();
}

void write_json(JsonWriter& w, const OccurrencePlacementRecord& r) {
    // Taken from the evidence up front because the suffix below is placed against this segment's
    // stream.
    const AssemblySegmentSource& seg = *r.evidence.segment;
    w.begin_object();
    w.field("occurrence_id", r.occurrence_id);
    w.field("header_id", r.header_id);
    w.field("owner_reference", r.owner_reference);
    w.field("attribute_reference", r.attribute_reference);
    w.field("state", r.state);
    w.field("transform_prefix", r.transform_prefix);
    w.key("encoding");
    write_number_array(w, r.encoding);
    w.key("transform_cm");
    write_json(w, r.transform_cm);
    w.field("branch", r.branch);
    w.field("graphics_state", r.graphics_state);
    w.field("graphics_index", r.graphics_index);
    w.field("object_reference", r.object_reference);
    w.key("suffix");
    // The unparsed bytes after the record's fields share the inflated-stream domain of the
    // record's payload.
    SpanOrigin{seg.source_id, seg.bulk_stream, kInflatedStreamDomain}.write(w, r.suffix);
    w.key("evidence");
    write_json(w, r.evidence);
    w.end_object();
}

}  // namespace plenwick::assembly

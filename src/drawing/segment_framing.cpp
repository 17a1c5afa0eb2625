// Framing of one drawing segment: the registry entry is bound to its one
// document Meta stream and that stream's bulk stream, both are framed by the
// segment's major, and the bulk stream's records are observed and decoded.
// The first binding or framing check that fails ends the segment with its
// status and one diagnostic; a record that does not decode adds its own
// diagnostic and the segment stays framed.
#include <algorithm>

#include <fmt/format.h>

#include "drawing/framing.hpp"
#include "drawing/interpretation.hpp"
#include "drawing/inventory_state.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::drawing::detail {

namespace {

// Shared by two checks in frame_segment: an owner that is not unique and a Meta stream whose
// namespace or display name disagrees with the registry entry. Both also set the ambiguous_owner
// status.
inline constexpr std::string_view kAmbiguousOwnerCode = "drawing.ambiguous_owner";
inline constexpr std::string_view kNotUniqueMessage =
    "registry/Meta identity is not unique or identity inventory is incomplete";
inline constexpr std::string_view kScopeMessage = "registry and metadata name/scope disagree";
inline constexpr std::string_view kMissingMetaCode = "drawing.missing_meta";
inline constexpr std::string_view kMissingMetaMessage = "registry entry has no metadata owner";
inline constexpr std::string_view kUnsupportedProfileCode = "drawing.unsupported_profile";
inline constexpr std::string_view kUnsupportedProfileMessage = "no framing profile for {} / major {}";
inline constexpr std::string_view kMissingBulkCode = "drawing.missing_bulk";
inline constexpr std::string_view kMissingBulkMessage = "matched metadata has no B stream in its own namespace";
inline constexpr std::string_view kMetaFramingCode = "drawing.meta_framing_unavailable";
inline constexpr std::string_view kBulkFramingCode = "drawing.bulk_framing_unavailable";
inline constexpr std::string_view kFieldsUnavailableCode = "drawing.fields_unavailable";

// Each type-table entry takes 28 bytes of the inflated Meta stream, and only its first 16 (the
// GUID) are given a span. For example, entry 2 starts at type_table_offset + 56 and its GUID
// covers 56..72 past that offset.
inline constexpr std::uint64_t kTypeRecordBytes = 28;
// Size of the terminal marker at the bulk records' terminal_offset; frame_segment gives it its own
// span in BulkFraming.
inline constexpr std::uint64_t kTerminalMarkerBytes = 4;

// An absent id yields a reference to a function-local static empty vector, so callers see zero
// indices without allocating or copying the map's vector.
const std::vector<std::uint64_t>& indices_of(
    const std::unordered_map<GuidBytes, std::vector<std::uint64_t>, GuidHash>& map, const GuidBytes& id) {
    static const std::vector<std::uint64_t> kNone;
    auto it = map.find(id);
    return it == map.end() ? kNone : it->second;
}

// A segment diagnostic; a segment still "identity_only" becomes "unavailable".
void report(DrawingSegment& segment, std::string_view code, std::string message, const SpanEvidence& source,
            std::optional<SegmentStatus> status = std::nullopt) {
    if (status) segment.status = *status;
    // This runs after any explicit status is applied, so it only changes a segment still at
    // identity_only. That happens when the Meta or bulk framing failures pass no status, and it
    // keeps such a segment from looking untouched.
    if (segment.status == SegmentStatus::identity_only) segment.status = SegmentStatus::unavailable;
    segment.diagnostics.push_back(warning(code, std::move(message), &source));
}

// Moves the record words and each kept section's bytes out of the parsed Meta, so the parsed Meta
// no longer holds them after this call.
MetaFraming meta_framing(InventoryState& s, const MetaStreamEntry& m, rse::MetaStream& meta) {
    const std::string_view path = m.source.stream();
    MetaFraming f;
    f.source = m.source;
    // The body span is in the stored Meta stream's coordinates and runs from the parsed body
    // offset to the stream's end.
    f.body_source = m.source.narrow(meta.body_offset, m.source.end_offset);
    f.codec = meta.codec;
    f.inflated_bytes = meta.inflated_length;
    f.header_words = meta.state_words;
    f.record_words = std::move(meta.record_words);
    // Each record word is 4 bytes of the inflated stream; for example, 10 words at offset 40 span
    // 40..80. The size is taken from f after the move, so it counts the moved words.
    f.record_words_source = s.span(path, kInflatedStream, meta.record_words_offset,
                                   meta.record_words_offset + 4 * f.record_words.size());
    f.types.reserve(meta.type_table.size());
    f.type_ids.reserve(meta.type_table.size());
    for (std::size_t i = 0; i < meta.type_table.size(); ++i) {
        const std::uint64_t start = meta.type_table_offset + kTypeRecordBytes * i;
        // The span covers only the 16 GUID bytes, so the other 12 bytes of each entry later show
        // up as gaps in record_meta_gaps. The index i is kept with each type.
        f.types.push_back({meta.type_table[i].guid, s.span(path, kInflatedStream, start, start + 16), i});
        f.type_ids.push_back(meta.type_table[i].guid);
    }
    for (rse::MetaSection& section : meta.kept_sections) {
        const std::uint64_t end = section.offset + section.bytes.size();
        f.sections.push_back({std::move(section.bytes), s.span(path, kInflatedStream, section.offset, end),
                              section.count, static_cast<std::uint8_t>(section.tag)});
    }
    return f;
}

// The inflated Meta body less the record-word table and the type GUIDs.
void record_meta_gaps(const MetaFraming& f, DrawingSegment& segment) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    covered.reserve(f.types.size() + 1);
    covered.emplace_back(f.record_words_source.start_offset, f.record_words_source.end_offset);
    for (const auto& t : f.types) covered.emplace_back(t.source.start_offset, t.source.end_offset);
    std::ranges::sort(covered);
    // Any span of the inflated Meta stream would serve here; the record-word span only supplies
    // the origin of each gap span.
    const SpanEvidence& any = f.record_words_source;
    std::uint64_t cursor = 0;
    // Walks the sorted spans and lists each uncovered stretch. For example, with record words at
    // 100..140, types at 20..36 and 48..64, and 200 inflated bytes, the gaps are 0..20, 36..48 and
    // 64..100, with 140..200 added after the loop.
    for (const auto& [start, end] : covered) {
        if (start > cursor) segment.uninterpreted.push_back({any.narrow(cursor, start), SpanReason::meta_fields_not_interpreted});
        cursor = end;
    }
    if (cursor < f.inflated_bytes)
        segment.uninterpreted.push_back({any.narrow(cursor, f.inflated_bytes), SpanReason::meta_fields_not_interpreted});
}

// The inflated body is kept next to the parsed records because each record holds offsets into it,
// and observe_records slices the payload bytes out of this body.
struct InflatedBulk {
    Bytes body;
    std::string_view codec;
    rse::BulkStream records;
};

Result<InflatedBulk> read_bulk(InventoryState& s, const SpanEvidence& bulk_source, const rse::MetaStream& meta,
                               std::uint8_t major) {
    // The raw bulk stream is read with the budget's per-stream byte cap, and a failure here
    // returns at once as the Result's error.
    PW_ASSIGN_OR_RETURN(Bytes stream, read_stream_limited(s.file, bulk_source.stream(), s.budget.max_stream_bytes));
    // The drawing header and codec of the major are checked before the
    // segment reader strips the header and inflates the body.
    PW_TRY(check_drawing_b_stream(stream, major));
    PW_ASSIGN_OR_RETURN(InflatedStream inflated, rse::inflate_bulk_body(stream, s.budget));
    PW_ASSIGN_OR_RETURN(rse::BulkStream records,
                        rse::parse_bulk_records(inflated.bytes, meta, major, s.budget.work, true));
    return InflatedBulk{std::move(inflated.bytes), inflated.codec, std::move(records)};
}

void observe_records(InventoryState& s, DrawingSegment& segment, InflatedBulk& bulk) {
    const MetaFraming& meta = *segment.meta;
    const std::string_view bulk_path = segment.bulk->source.stream();
    const OriginRef inflated = s.origin(bulk_path, kInflatedStream);
    const SegmentDecodeInfo info{meta.type_ids, segment.major};
    segment.observations.reserve(bulk.records.records.size());
    // Room for two spans per record (payload and trailer) plus one bulk-suffix span that
    // frame_segment may add after this call.
    segment.uninterpreted.reserve(segment.uninterpreted.size() + 2 * bulk.records.records.size() + 1);
    for (rse::BulkRecord& rec : bulk.records.records) {
        const SpanEvidence payload{inflated, rec.payload_start, rec.payload_end};
        const ByteView bytes = ByteView(bulk.body).subspan(rec.payload_start, rec.payload_end - rec.payload_start);
        // The result is a failure, an empty optional or a record. A failure becomes a diagnostic
        // and the segment stays framed; an empty optional adds no record.
        auto decoded = decode_drawing_record(segment.kind, info, rec.type_guid, rec.ordinal, bytes, payload, s.field_values);
        if (!decoded) {
            segment.diagnostics.push_back(warning(kFieldsUnavailableCode, decoded.error_text(), &payload));
        } else if (decoded->has_value()) {
            segment.records.push_back(std::move(**decoded));
        }
        // The payload and trailer are listed as uninterpreted whether or not the record decoded.
        segment.uninterpreted.push_back({payload, SpanReason::drawing_payload_not_decoded});
        const SpanEvidence trailer{inflated, rec.payload_end, rec.record_end};
        segment.uninterpreted.push_back({trailer, SpanReason::trailer_semantics_not_decoded});

        RecordObservation o;
        o.class_id = rec.type_guid;
        o.ordinal = rec.ordinal;
        o.type_word = rec.type_word;
        // The low byte of the type word is kept as the type index; for example, type word
        // 0x00000103 gives index 3.
        o.type_index = static_cast<std::uint8_t>(rec.type_word & 0xFFu);
        // The record word for ordinal n sits 4n bytes into the record-word table; for example,
        // ordinal 5 spans start+20..start+24.
        const std::uint64_t word_at = meta.record_words_source.start_offset + 4 * rec.ordinal;
        o.record_word_source = meta.record_words_source.narrow(word_at, word_at + 4);
        o.payload_source = payload;
        // The 4 bytes just before the payload in the inflated body.
        o.type_source = payload.narrow(rec.payload_start - 4, rec.payload_start);
        o.trailer_source = trailer;
        o.trailer.reserve(rec.trailer_references.size());
        for (auto& ref : rec.trailer_references)
            o.trailer.push_back({std::move(ref.name), payload.narrow(ref.start_offset, ref.end_offset), ref.value});
        segment.observations.push_back(std::move(o));
    }
}

}  // namespace

void frame_segment(InventoryState& s, DrawingSegment& segment) {
    const auto& metas = indices_of(s.metas_by_id, segment.id);
    const auto registry = s.registry.owners(segment.id);
    // Ownership must be unique before anything else: the identity inventory must be complete,
    // there must be at most one Meta stream and exactly one registry owner. A missing Meta is
    // checked only after this.
    if (!s.identity_complete || metas.size() > 1 || registry.size() != 1)
        return report(segment, kAmbiguousOwnerCode, std::string(kNotUniqueMessage), segment.source,
                      SegmentStatus::ambiguous_owner);
    if (metas.empty())
        return report(segment, kMissingMetaCode, std::string(kMissingMetaMessage), segment.source,
                      SegmentStatus::missing_meta);
    const std::uint64_t meta_index = metas.front();
    MetaStreamEntry& m = s.inventory.meta_streams[meta_index];
    // The single Meta stream must be in the document namespace and carry a display name equal to
    // the segment's name.
    if (m.namespace_ != MetaNamespace::document || !m.display_name || *m.display_name != segment.name)
        return report(segment, kAmbiguousOwnerCode, std::string(kScopeMessage), segment.source,
                      SegmentStatus::ambiguous_owner);
    // The binding is recorded before the profile and bulk checks, so it stays unique_owner even if
    // framing fails afterwards.
    m.binding = MetaBinding::unique_owner;
    if (!drawing_segment_type_known(segment.kind, segment.major))
        return report(segment, kUnsupportedProfileCode,
                      fmt::format(fmt::runtime(kUnsupportedProfileMessage), segment.kind, segment.major),
                      segment.source, SegmentStatus::unsupported_profile);
    // The profile name is set only once the kind and major are known, and it stays set if a later
    // step fails.
    segment.profile = framing_profile_name(segment.major);
    if (!m.bulk_source)
        return report(segment, kMissingBulkCode, std::string(kMissingBulkMessage), segment.source,
                      SegmentStatus::missing_bulk);

    auto meta = rse::parse_meta_stream(s.meta_bytes[meta_index], s.budget.meta_limits(), s.budget.inflation,
                                       s.budget.work, classify_dl_segment_type(segment.kind));
    // A Meta parse failure keeps the segment's current status and points at the Meta stream's
    // source.
    if (!meta) return report(segment, kMetaFramingCode, meta.error_text(), m.source);
    // The bytes are not needed again once parsed.
    Bytes().swap(s.meta_bytes[meta_index]);
    // read_bulk runs before meta_framing, because meta_framing moves the record words and kept
    // sections out of the parsed Meta that read_bulk is handed.
    auto bulk = read_bulk(s, *m.bulk_source, *meta, segment.major);
    segment.meta = meta_framing(s, m, *meta);
    // The Meta framing and its gaps are stored even when the bulk read then fails.
    record_meta_gaps(*segment.meta, segment);
    if (!bulk) return report(segment, kBulkFramingCode, bulk.error_text(), *m.bulk_source);

    const SpanEvidence& bulk_source = *m.bulk_source;
    const std::uint64_t terminal = bulk->records.terminal_offset;
    const OriginRef inflated = s.origin(bulk_source.stream(), kInflatedStream);
    // The body span starts after the drawing bulk header. The terminal marker span lies in
    // inflated coordinates, and the inflated body size is recorded with the codec.
    segment.bulk = BulkFraming{bulk_source, bulk_source.narrow(kDrawingBulkHeaderBytes, bulk_source.end_offset),
                               SpanEvidence{inflated, terminal, terminal + kTerminalMarkerBytes}, bulk->codec,
                               bulk->body.size()};
    // Must follow the assignment of segment.bulk, since observe_records reads the bulk stream path
    // from it.
    observe_records(s, segment, *bulk);
    const std::uint64_t marker_end = bulk->records.end_offset;
    // Inflated bytes past the records' end offset are listed as an uninterpreted suffix; nothing
    // is added when the records end exactly at the body's end.
    if (marker_end < bulk->body.size())
        segment.uninterpreted.push_back({SpanEvidence{inflated, marker_end, bulk->body.size()},
                                         SpanReason::bulk_suffix_not_interpreted});
    // Reached only when every check passed: both streams are then marked framed and the segment's
    // status becomes framed.
    s.mark_framed(m.source.stream());
    s.mark_framed(bulk_source.stream());
    segment.status = SegmentStatus::framed;
}

}  // namespace plenwick::drawing::detail

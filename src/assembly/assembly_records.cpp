/*
 * SegmentWalk runs the record read in a fixed order: registry entries first, then every Meta
 * stream probed into candidates keyed by segment id, then each identity or placement segment bound
 * to its single candidate, inflated and split into records. read_segments needs both the registry
 * index and the candidates, so the steps must run in this order. The encoded byte budget and the
 * shared SegmentBudget are drawn down across segments, so a later segment can fail where an
 * earlier one used them up. Registry and Meta read failures abort; segment and record failures
 * become warnings.
 */
#include "assembly/assembly_records.hpp"

#include <algorithm>
#include <map>

#include "assembly/expect_value.hpp"
#include "base/hex.hpp"
#include "storage/rse/registry_index.hpp"
#include "storage/rse/segment_reader.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::assembly {

namespace {

// A registry entry of an assembly segment kind must carry this major, else that segment is skipped
// with a warning.
constexpr std::uint8_t kSegmentMajor = 31;

constexpr std::string_view kMetaByteLimit = "assembly metadata byte limit exceeded";
constexpr std::string_view kNoMetadataOwner = "assembly segment has no metadata owner";
constexpr std::string_view kAmbiguousSegment = "ambiguous assembly segment identity";
constexpr std::string_view kNameConflict = "assembly registry/metadata name conflict";
constexpr std::string_view kRecordBudget = "assembly record budget exceeded";
constexpr std::string_view kEncodedByteLimit = "assembly encoded byte limit exceeded";
constexpr std::string_view kTruncatedPrefix = "truncated assembly B prefix";

constexpr std::string_view kMetaIdentityCode = "assembly.meta_identity";
constexpr std::string_view kSegmentUnavailableCode = "assembly.segment_unavailable";
constexpr std::string_view kRecordUnsupportedCode = "assembly.record_unsupported";

// One probed Meta stream: its storage token, a view into the walk's stream index, the display name
// from its header, and its bytes kept for the later parse.
struct MetaCandidate {
    std::string_view storage_name;
    std::string display_name;
    Bytes bytes;
};

// Any number of databases other than one, or a schema other than 31, refuses the whole read.
Status check_single_schema31_database(const inspect::DocumentInventory& document) {
    const auto& dbs = document.databases;
    if (dbs.size() != 1 || dbs.front().schema != 31u) return Error(std::string(kRequiresOneDatabase));
    return Ok{};
}

// The Meta streams of the document in the order the stream list names them.
std::vector<const rse::SegmentStreams*> meta_streams_in_list_order(const rse::SegmentStreamIndex& index) {
    std::vector<const rse::SegmentStreams*> metas;
    for (const rse::SegmentStreams& s : index.segments())
        if (s.has_meta()) metas.push_back(&s);
    // Sorting by meta_index makes the candidates of one segment id pile up in stream-list order.
    std::ranges::sort(metas, {}, &rse::SegmentStreams::meta_index);
    return metas;
}

class SegmentWalk {
public:
    SegmentWalk(const cfb::CompoundFile& file, const inspect::DocumentReadResult& read, const Limits& limits,
                std::vector<Diagnostic>& diagnostics)
        : file_(file), read_(read), limits_(limits), diagnostics_(diagnostics),
          encoded_(limits.max_file_bytes), budget_(rse::SegmentBudget::from_limits(limits)) {
        // The index views the strings in paths_, so paths_ must be complete, and not grown
        // afterwards, before the index is built over it.
        for (const inspect::StreamEntry& s : read.streams) paths_.push_back(s.path);
        streams_ = rse::SegmentStreamIndex(paths_);
    }

    Status read_registry();
    Status collect_metadata();
    void read_segments();
    AssemblyRecords take() { return std::move(records_); }

private:
    Status read_segment(const rse::RegistryEntry& entry, AssemblySegmentKind kind);
    Result<const MetaCandidate*> unique_candidate(const rse::RegistryEntry& entry) const;
    void decode_records(ByteView body, const rse::BulkStream& bulk,
                        const std::shared_ptr<const AssemblySegmentSource>& segment, AssemblySegmentKind kind);
    void warn(std::string_view code, std::string message, Evidence source, std::optional<std::uint64_t> record = {}) {
        Diagnostic d = new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(source));
        d.record = record;
        diagnostics_.push_back(std::move(d));
    }

    const cfb::CompoundFile& file_;
    const inspect::DocumentReadResult& read_;
    const Limits& limits_;
    std::vector<Diagnostic>& diagnostics_;
    std::uint64_t encoded_;      // E: Meta and bulk stream bytes read
    rse::SegmentBudget budget_;  // R (max_records) and I (inflation), shared by the segments
    std::vector<std::string_view> paths_;
    rse::SegmentStreamIndex streams_;
    std::vector<rse::RegistryEntry> entries_;
    rse::RegistryIndex registry_;
    std::map<GuidBytes, std::vector<MetaCandidate>> candidates_;
    AssemblyRecords records_;
};

Status SegmentWalk::read_registry() {
    PW_ASSIGN_OR_RETURN(Bytes bytes,
                        read_stream_limited(file_, rse::kSegmentRegistryPath, limits_.max_stream_bytes));
    // The registry parse gets no budget of its own; it is bounded only by the stream byte limit of
    // the read above.
    std::uint64_t unlimited = UINT64_MAX;
    PW_ASSIGN_OR_RETURN(entries_, rse::parse_segment_registry_entries(bytes, unlimited));
    registry_ = rse::RegistryIndex(entries_);
    return Ok{};
}

Status SegmentWalk::collect_metadata() {
    for (const rse::SegmentStreams* s : meta_streams_in_list_order(streams_)) {
        // E is charged the size the stream list reports, before the read. With 100 bytes of E
        // left, a listed 150-byte Meta fails the whole walk.
        const std::uint64_t listed = read_.streams[s->meta_index].bytes;
        if (listed > encoded_) return Error(std::string(kMetaByteLimit));
        encoded_ -= listed;
        PW_ASSIGN_OR_RETURN(Bytes bytes, read_stream_limited(file_, s->meta_path, limits_.max_stream_bytes));
        auto identity = rse::probe_meta_header(bytes);
        // A Meta whose header does not probe is warned about over its listed length and offered as
        // no candidate, but its bytes stay charged to E.
        if (!identity) {
            warn(kMetaIdentityCode, identity.error_text(), new_evidence(read_.source_id, s->meta_path, 0, listed));
            continue;
        }
        // Several Meta streams may claim one segment id; all are kept so unique_candidate can
        // refuse the ambiguity.
        candidates_[identity->segment_id].push_back({s->token, std::move(identity->display_name), std::move(bytes)});
    }
    return Ok{};
}

void SegmentWalk::read_segments() {
    for (const rse::RegistryEntry& entry : entries_) {
        const AssemblySegmentKind kind = assembly_segment_kind(entry.type_name);
        // Entries of any other type are skipped silently. Only identity and placement segments
        // warn, with the entry's registry span as evidence.
        if (kind == AssemblySegmentKind::other) continue;
        Status read = read_segment(entry, kind);
        if (!read)
            warn(kSegmentUnavailableCode, read.error_text(),
                 new_evidence(read_.source_id, rse::kSegmentRegistryPath, entry.start_offset, entry.end_offset));
    }
}

Result<const MetaCandidate*> SegmentWalk::unique_candidate(const rse::RegistryEntry& entry) const {
    auto found = candidates_.find(entry.segment_id);
    if (found == candidates_.end()) return Error(std::string(kNoMetadataOwner));
    // Binding needs exactly one Meta and exactly one registry owner for the id; two Meta streams
    // or two registry entries sharing an id both give the ambiguity error.
    if (found->second.size() != 1 || registry_.owners(entry.segment_id).size() != 1)
        return Error(std::string(kAmbiguousSegment));
    return &found->second.front();
}

Status SegmentWalk::read_segment(const rse::RegistryEntry& entry, AssemblySegmentKind kind) {
    PW_TRY(expect_value(entry.segment_major, kSegmentMajor));
    PW_ASSIGN_OR_RETURN(const MetaCandidate* candidate, unique_candidate(entry));
    // The name in the Meta header must equal the registry's name for the segment.
    if (candidate->display_name != entry.name) return Error(std::string(kNameConflict));

    // The Meta reader bounds each section count by what is left of R and
    // charges its body to I.
    PW_ASSIGN_OR_RETURN(rse::MetaStream meta, rse::parse_segment_meta(candidate->bytes, entry, rse::SegmentReader::assembly, budget_));
    // R is reduced here by the segment's record words. With 10 left and 12 words, the segment
    // fails and this line leaves R untouched.
    if (meta.record_words.size() > budget_.max_records) return Error(std::string(kRecordBudget));
    budget_.max_records -= meta.record_words.size();

    const std::string bulk_path = rse::bulk_stream_path(candidate->storage_name);
    PW_ASSIGN_OR_RETURN(Bytes bulk, read_stream_limited(file_, bulk_path, limits_.max_stream_bytes));
    // E is charged the actual bulk size before the prefix check, so a truncated bulk stream still
    // uses up its bytes.
    if (bulk.size() > encoded_) return Error(std::string(kEncodedByteLimit));
    encoded_ -= bulk.size();
    if (bulk.size() < rse::kBulkPrefixBytes) return Error(std::string(kTruncatedPrefix));
    PW_ASSIGN_OR_RETURN(InflatedStream body, rse::inflate_bulk_body(bulk, budget_));
    PW_ASSIGN_OR_RETURN(rse::BulkStream records,
                        rse::parse_bulk_records_default(body.bytes, meta, entry.segment_major));

    // One source object per segment, shared by every record source made from it, so its details
    // live as long as any record that holds them.
    auto segment = std::make_shared<AssemblySegmentSource>();
    segment->source_id = read_.source_id;
    segment->segment_id = format_guid(entry.segment_id);
    segment->segment_major = entry.segment_major;
    segment->meta_state_words = meta.state_words;
    segment->bulk_stream = bulk_path;
    segment->bulk_length = bulk.size();
    decode_records(body.bytes, records, segment, kind);
    return Ok{};
}

void SegmentWalk::decode_records(ByteView body, const rse::BulkStream& bulk,
                                 const std::shared_ptr<const AssemblySegmentSource>& segment,
                                 AssemblySegmentKind kind) {
    for (const rse::BulkRecord& record : bulk.records) {
        // Record types this segment kind does not decode are skipped without a warning.
        const AssemblyRecordKind record_kind = assembly_record_kind(kind, record.type_guid);
        if (record_kind == AssemblyRecordKind::none) continue;
        AssemblyRecordSource source{segment, record.ordinal, record.type_guid,
                                    {record.payload_start, record.payload_end}};
        // Payload offsets index the inflated body, not the bulk stream.
        const ByteView payload = body.subspan(record.payload_start, record.payload_end - record.payload_start);
        // Left default when the chosen reader succeeds, so only a failed record reaches the
        // warning below.
        Status decoded;
        if (record_kind == AssemblyRecordKind::identity) {
            // The identity reader is bounded by the limits' max_records, not by what remains of
            // the shared R.
            auto identity = read_occurrence_identity(payload, source, limits_.max_records);
            if (identity) records_.identities.push_back(std::move(*identity));
            else decoded = std::move(identity).take_error();
        } else {
            auto placement = read_placement_record(payload, source);
            if (placement) records_.placements.push_back(std::move(*placement));
            else decoded = std::move(placement).take_error();
        }
        // The warning carries the record's ordinal and its payload span in the inflated body.
        if (!decoded) warn(kRecordUnsupportedCode, decoded.error_text(), source.source(), record.ordinal);
    }
}

}  // namespace

Result<AssemblyRecords> read_assembly_records(const cfb::CompoundFile& file, const inspect::DocumentReadResult& read,
                                              const Limits& limits, std::vector<Diagnostic>& diagnostics) {
    // Each step depends on the one before: the database check, then the registry, then the Meta
    // candidates, then the segments.
    PW_TRY(check_single_schema31_database(read.document));
    SegmentWalk walk(file, read, limits, diagnostics);
    PW_TRY(walk.read_registry());
    PW_TRY(walk.collect_metadata());
    walk.read_segments();
    // Records are returned even when some segments failed; their warnings remain in diagnostics.
    return walk.take();
}

}  // namespace plenwick::assembly

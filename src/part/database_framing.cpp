/*
 * Frames a part's segment database by reading the database header, the revision table and the
 * segment registry, then indexing every Meta stream under the segment ID that its header names.
 * For each registry entry it checks the profile, finds the entry's single Meta owner and its
 * paired bulk stream, parses and observes both, and records the segment as framed or unavailable.
 * Framing holds the shared state: a segment budget drawn from the context's work and inflation
 * budgets, consumed paths, registry identity counts and the Meta index. Registry uses are counted
 * and Meta streams scanned before any segment is framed, because frame_segment reads both.
 * Unconsumed streams end up listed as unframed.
 */
#include "part/database_framing.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/hex.hpp"
#include "part/database_tables.hpp"
#include "part/record_observations.hpp"
#include "part/segment_observations.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/segment_reader.hpp"
#include "storage/rse/segment_streams.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::part {

namespace {

// Only entries of this segment major whose type name is one of the eight below are framed; any
// other entry fails with kUnsupportedSegment.
constexpr std::uint8_t kFramedMajor = 31;
constexpr std::uint8_t kZstdBodyForm = 2;

constexpr std::array<std::string_view, 8> kFramedSegmentTypes{
    "PmDcSegmentType",     "PmGRxSegmentType",    "PmBRxSegmentType",   "PmAppSegmentType",
    "PmBrepSegmentType",   "NotebookSegmentType", "PmResultSegmentType", "FWxDesignViewManagerType",
};

// A Meta stream read during the scan. Its stored bytes are kept so that frame_segment parses them
// without reading the stream again.
struct MetaCandidate {
    std::string path;
    Bytes stored;
    std::string display_name;
};

using MetaIndex = std::map<GuidBytes, std::vector<MetaCandidate>>;

// The framing's running state beside the context. The running budgets are
// the context's, drawn into a segment budget for the segment reads and
// handed back however the framing ends.
class Framing {
public:
    // Copies the context's work and inflation budgets into the segment budget. The destructor
    // writes them back, so every early error return still charges the context for what was spent.
    explicit Framing(PartFramingContext& cx) : cx(cx), budget(rse::SegmentBudget::from_limits(cx.limits)) {
        budget.work = cx.work_budget;
        budget.inflation = cx.inflated_budget;
        paths.reserve(cx.streams.size());
        for (const inspect::StreamEntry& s : cx.streams) paths.push_back(s.path);
        // Built over the stream paths, it lets a Meta stream's storage name be looked up to find
        // its paired bulk stream.
        stream_index = rse::SegmentStreamIndex(paths);
    }
    ~Framing() {
        cx.work_budget = budget.work;
        cx.inflated_budget = budget.inflation;
    }
    Framing(const Framing&) = delete;
    Framing& operator=(const Framing&) = delete;

    // Copies the path into an owned SharedText, so an origin does not depend on the caller's
    // string.
    StreamOrigin origin(std::string_view path) const { return StreamOrigin{cx.source_id, SharedText(std::string(path))}; }
    // Both reads are capped at the limits' max_stream_bytes; this one takes a path, the other a
    // listed stream entry.
    Result<Bytes> read(std::string_view path) const {
        return read_stream_limited(cx.file, path, cx.limits.max_stream_bytes);
    }
    Result<Bytes> read(const inspect::StreamEntry& listed) const {
        return inspect::read_listed_stream(cx.file, listed, cx.limits.max_stream_bytes);
    }

    PartFramingContext& cx;
    rse::SegmentBudget budget;
    // The transparent comparator allows lookups without building a std::string.
    std::set<std::string, std::less<>> consumed;
    // Number of registry entries per segment ID, filled before any segment is framed. If two
    // entries share an ID, both see a count of 2 and both fail.
    std::map<GuidBytes, std::uint64_t> registry_uses;
    // Maps a segment ID to every Meta stream whose header names it; frame_segment takes each list
    // out when it uses it.
    MetaIndex metas;
    std::vector<std::string_view> paths;  // of cx.streams, which outlive the framing
    rse::SegmentStreamIndex stream_index;
};

// A path is a Meta candidate exactly when segment_storage_name with 'M' leaves a non-empty
// remainder.
bool is_meta_candidate(std::string_view path) {
    return !rse::segment_storage_name(path, 'M').empty();
}

Status scan_meta_streams(Framing& f) {
    for (const inspect::StreamEntry& s : f.cx.streams) {
        if (!is_meta_candidate(s.path)) continue;
        // Each candidate costs one unit of work before it is read. A failed read or header probe,
        // or an exhausted budget, ends the whole framing, not just one segment.
        PW_TRY(charge_work(f.budget.work, 1));
        PW_ASSIGN_OR_RETURN(Bytes stored, f.read(s));
        PW_ASSIGN_OR_RETURN(rse::MetaIdentity id, rse::probe_meta_header(stored));
        f.metas[id.segment_id].push_back(MetaCandidate{s.path, std::move(stored), std::move(id.display_name)});
    }
    return Ok{};
}

// Frames one registered segment: its profile, its one Meta owner, the Meta and
// bulk streams and every record; the first failure's text is the segment's reason.
Status frame_segment(Framing& f, const rse::RegistryEntry& entry, SegmentFraming& seg) {
    PartFramingContext& cx = f.cx;
    if (entry.segment_major != kFramedMajor || std::ranges::find(kFramedSegmentTypes, entry.type_name) ==
                                                   kFramedSegmentTypes.end()) {
        return Error(std::string(kUnsupportedSegment));
    }
    // The profile is checked before identity, so an unsupported entry reports kUnsupportedSegment
    // even when its ID is also duplicated.
    if (f.registry_uses[entry.segment_id] != 1) return Error(std::string(kDuplicateRegistryIdentity));
    std::vector<MetaCandidate> owners;
    // std::exchange empties the index entry, so a Meta stream is handed to at most one segment.
    // Zero owners, or two or more Meta streams naming the same ID, fail with kMetaOwner.
    if (auto it = f.metas.find(entry.segment_id); it != f.metas.end()) owners = std::exchange(it->second, {});
    if (owners.size() != 1) return Error(std::string(kMetaOwner));
    MetaCandidate& meta_stream = owners.front();
    if (meta_stream.display_name != entry.name) return Error(std::string(kDisplayNames));

    // The remainder after the 'M' marker names the segment's storage. A mismatch with the
    // GUID-derived name is only recorded, and the framing continues.
    const std::string rest(rse::segment_storage_name(meta_stream.path, 'M'));
    seg.storage_name = rest;
    seg.storage_name_matches = rest == rse::guid_storage_name(entry.segment_id);
    const rse::SegmentStreams* pair = f.stream_index.find(std::string_view(rest));
    if (pair == nullptr || !pair->has_bulk()) return Error(std::string(kMissingBulk));
    const std::string bulk_path(pair->bulk_path);

    // Parsed against this registry entry, drawing on the shared segment budget; only the zstd
    // codec with body form 2 is accepted.
    PW_ASSIGN_OR_RETURN(rse::MetaStream meta, rse::parse_segment_meta(meta_stream.stored, entry, rse::SegmentReader::part, f.budget, true));
    if (meta.codec != kCodecZstd || meta.body_form != kZstdBodyForm) return Error(std::string(kMetaBodyForm));
    seg.meta_codec = kCodecZstd;
    const StreamOrigin meta_origin = f.origin(meta_stream.path);
    PW_ASSIGN_OR_RETURN(seg.meta_observations, observe_meta_header(meta, meta_stream.stored, meta_origin));
    seg.meta_type_observations = observe_meta_types(meta, meta_origin);
    seg.meta_section_observations = observe_meta_sections(meta, meta_origin);

    PW_ASSIGN_OR_RETURN(Bytes bulk_stored, f.read(bulk_path));
    // The envelope is checked before it is observed and inflated. Inflation draws on f.budget, so
    // the inflated bytes count against the context's inflated budget.
    PW_TRY(rse::check_b_stream_envelope(bulk_stored));
    const StreamOrigin bulk_origin = f.origin(bulk_path);
    seg.bulk_observations = observe_bulk_envelope(bulk_stored, bulk_origin);
    PW_ASSIGN_OR_RETURN(InflatedStream body, rse::inflate_bulk_body(bulk_stored, f.budget));
    seg.bulk_codec = body.codec;
    PW_ASSIGN_OR_RETURN(rse::BulkStream bulk,
                        rse::parse_bulk_records(body.bytes, meta, entry.segment_major, f.budget.work, true));
    seg.records = frame_bulk_records(bulk.records, body.bytes, meta, bulk_origin);
    PW_TRY(observe_part_records(seg, cx.limits, f.budget.work));
    // A record of a known class that could not be observed leaves bytes
    // unaccounted for, so its segment is not framed.
    for (const PartRecordFraming& record : seg.records) {
        // The segment's reason becomes the message of the first diagnostic on the first record
        // whose layout is unavailable.
        if (record.layout_status == LayoutStatus::unavailable) return Error(record.diagnostics.front().message);
    }

    // The terminal must lie within the inflated body; a violation is an internal fault, not a
    // segment failure.
    if (bulk.end_offset > body.bytes.size()) internal_fault("bulk end beyond its body");
    // The bytes after the terminal record, kept raw and spanned as [end_offset, body size) in the
    // inflated stream. For example, a 1000-byte body ending at 990 leaves a 10-byte suffix.
    const ByteView suffix = ByteView(body.bytes).subspan(bulk.end_offset);
    const ObservedSpan suffix_span =
        span_in(cx.source_id, bulk_origin.path, ByteDomain::inflated_stream, bulk.end_offset, body.bytes.size());
    seg.suffix_after_terminal = WireObservation{"suffix_after_terminal", suffix_span, ObservedValue::bytes(suffix)};
    PW_ASSIGN_OR_RETURN(seg.terminal_observations, observe_terminal_suffix(suffix, suffix_span, f.budget.work));

    // Streams are marked consumed only once the segment is fully framed, so an unavailable
    // segment's Meta and bulk streams are listed as unframed.
    f.consumed.insert(meta_stream.path);
    f.consumed.insert(bulk_path);
    return Ok{};
}

Status frame_segments(Framing& f, ByteView registry_stored, const rse::SegmentRegistry& registry) {
    const StreamOrigin origin = f.origin(rse::kSegmentRegistryPath);
    // Each registry entry produces one SegmentFraming, in registry order, whatever happens to its
    // framing. A failure to observe an entry's registry fields ends the whole framing instead.
    for (const rse::RegistryEntry& entry : registry.entries) {
        PW_ASSIGN_OR_RETURN(std::vector<WireObservation> fields,
                            detail::observe_registry_entry(registry_stored, entry, origin));
        SegmentFraming seg;
        seg.name = entry.name;
        seg.type_name = entry.type_name;
        seg.segment_id = format_guid(entry.segment_id);
        seg.major = entry.segment_major;
        seg.source = span_in(f.cx.source_id, origin.path, ByteDomain::cfb_stream, entry.start_offset, entry.end_offset);
        seg.registry_observations = std::move(fields);
        Status framed = frame_segment(f, entry, seg);
        if (framed.ok()) {
            seg.status = SegmentStatus::framed;
        } else {
            seg.status = SegmentStatus::unavailable;
            // A framing failure becomes a warning that carries the failure's text, with the
            // entry's span in the registry stream as evidence.
            seg.diagnostics.push_back(new_diagnostic_owned(kSegmentUnavailable, kSeverityWarning,
                                                           framed.error_text(), seg.source.evidence()));
        }
        f.cx.segments.push_back(std::move(seg));
    }
    // Segment failures never fail this step; only a registry observation failure does.
    return Ok{};
}

}  // namespace

Status frame_part_database(PartFramingContext& cx) {
    // A precondition of the caller; breaking it is an internal fault.
    if (cx.databases.size() != 1) internal_fault("part framing needs exactly one database entry");
    Framing f(cx);
    const std::string& db_path = cx.databases.front().stream;
    // The three database-wide streams are marked consumed before they are read, so they are never
    // listed as unframed.
    f.consumed.insert(db_path);
    f.consumed.insert(std::string(rse::kSegmentRegistryPath));
    f.consumed.insert(std::string(rse::kRevisionTablePath));

    // Any failure in a database-wide read or parse returns the error here. The lists keep what was
    // already written, and Framing's destructor still returns the budgets.
    PW_ASSIGN_OR_RETURN(Bytes db_stored, f.read(db_path));
    PW_ASSIGN_OR_RETURN(cx.database_observations, detail::observe_database_header(db_stored, f.origin(db_path)));

    PW_ASSIGN_OR_RETURN(Bytes revisions_stored, f.read(rse::kRevisionTablePath));
    PW_ASSIGN_OR_RETURN(cx.revisions, detail::read_revision_table(revisions_stored, f.origin(rse::kRevisionTablePath),
                                                                  f.budget.work));

    PW_ASSIGN_OR_RETURN(Bytes registry_stored, f.read(rse::kSegmentRegistryPath));
    PW_ASSIGN_OR_RETURN(rse::SegmentRegistry registry,
                        rse::parse_segment_registry(registry_stored, f.budget.work, true));
    std::ranges::move(detail::observe_registry_lists(registry, f.origin(rse::kSegmentRegistryPath)),
                      std::back_inserter(cx.registry_observations));

    // Counted over the whole registry first, so a duplicate ID is caught on every entry that
    // carries it, including the first.
    for (const rse::RegistryEntry& entry : registry.entries) ++f.registry_uses[entry.segment_id];
    PW_TRY(scan_meta_streams(f));
    PW_TRY(frame_segments(f, registry_stored, registry));

    for (const inspect::StreamEntry& s : cx.streams) {
        if (f.consumed.contains(s.path)) continue;
        // Each unconsumed stream is listed as a span from offset 0 to its listed byte count.
        cx.unframed_streams.push_back(span_in(cx.source_id, SharedText(s.path), ByteDomain::cfb_stream, 0, s.bytes));
    }
    return Ok{};
}

}  // namespace plenwick::part

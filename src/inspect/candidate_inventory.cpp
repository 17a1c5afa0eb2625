/*
 * Builds the kernel candidate inventory for one read. Streams are grouped by storage token, and
 * each Meta stream is probed and bound to one segment registry entry. For a PmBRep entry, the
 * paired bulk stream is inflated and framed, and each kernel-class record becomes a candidate. One
 * Scan carries the running budgets, the per-entry match counts and the output, so the registry
 * join check runs only after every segment. A failure inside a segment marks the inventory partial
 * and adds a warning instead of stopping the scan.
 */
#include "inspect/candidate_inventory.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "inspect/kernel_candidate.hpp"
#include "storage/rse/segment_reader.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::inspect {

namespace {

// Majors bind accepts for a PmBRep entry; any other major ends the segment as unsupported, with an
// error naming the major.
constexpr std::array<std::uint8_t, 5> kBrepSegmentMajors{19, 25, 26, 28, 31};

// The scan's own running budgets beside the segment reads' inflation
// budget; they only decrease.
struct ScanBudgets {
    // Encoded Meta bytes still allowed across all segments, charged with each Meta stream's listed
    // size.
    std::uint64_t encoded_metadata = 0;
    // Records still allowed across all segments, charged per parsed Meta stream.
    std::uint64_t records = 0;
};

// The views keep the stream entries' order, so the meta and bulk indices the segment index returns
// can be used directly on result_.streams.
std::vector<std::string_view> stream_paths(const std::vector<StreamEntry>& streams) {
    std::vector<std::string_view> paths;
    paths.reserve(streams.size());
    for (const StreamEntry& s : streams) paths.emplace_back(s.path);
    return paths;
}

Evidence whole_stream(const SharedText& source_id, const StreamEntry& s) {
    return new_evidence(source_id, s.path, 0, s.bytes);
}

// Single-use scan state: run() consumes it, and its reference members must outlive it.
class Scan {
public:
    // The inventory starts complete with the input's SHA-256, and later steps can only lower it to
    // partial; match_counts_ starts with one zero per registry entry.
    Scan(ByteView data, const cfb::CompoundFile& file, const DocumentReadResult& result,
         const std::vector<rse::RegistryEntry>& registry, const Limits& limits, const TableRetention& retention)
        : file_(file), result_(result), registry_(registry), limits_(limits), retention_(retention),
          owners_(registry), budgets_{limits.max_file_bytes, limits.max_records},
          segment_budget_(rse::SegmentBudget::from_limits(limits)), match_counts_(registry.size(), 0) {
        GeometryInventory& inv = out_.inventory;
        inv.source_sha256 = sha256_hex(data);
        inv.status = ScanStatus::complete;
    }

    // check_registry_joins must follow every scan_token call, because it reads the match counts
    // they accumulate.
    CandidateScan run() && {
        const std::vector<std::string_view> paths = stream_paths(result_.streams);
        const rse::SegmentStreamIndex index(paths);
        for (const rse::SegmentStreams& streams : index.segments()) scan_token(streams);
        check_registry_joins();
        // An undecoded registry leaves nothing to bind, so even an error-free pass is reported as
        // partial.
        if (result_.document.stages.registry != RegistryStage::decoded) out_.inventory.status = ScanStatus::partial;
        return std::move(out_);
    }

private:
    // Every token yields one segment, pushed after its scan so its position equals the
    // segment_index passed down; a token without a Meta stream is recorded but never scanned.
    void scan_token(const rse::SegmentStreams& streams) {
        GeometryInventory& inv = out_.inventory;
        CandidateSegment segment;
        segment.token = std::string(streams.token);
        const auto& entries = result_.streams;
        if (streams.has_meta()) segment.meta_source = whole_stream(result_.source_id, entries[streams.meta_index]);
        if (streams.has_bulk()) segment.bulk_source = whole_stream(result_.source_id, entries[streams.bulk_index]);
        if (streams.has_meta()) {
            // Preset so that any failure after binding leaves the segment unavailable; bind's
            // refusals overwrite it, and only a completed scan sets framed.
            segment.status = CandidateSegmentStatus::unavailable;
            Status scanned = scan_segment(segment, inv.segments.size(), streams);
            if (!scanned) {
                inv.status = ScanStatus::partial;
                inv.diagnostics.push_back(new_diagnostic_owned("candidate.segment_unavailable", kSeverityWarning,
                                                               scanned.error_text(), segment.meta_source));
            }
        }
        inv.segments.push_back(std::move(segment));
    }

    // Binds the Meta identity to exactly one registry entry; nullopt when the
    // segment ends here without a failure (an entry of another type).
    Result<std::optional<std::uint64_t>> bind(CandidateSegment& segment, const rse::MetaIdentity& identity) {
        const auto owners = owners_.owners(identity.segment_id);
        segment.registry_indices.assign(owners.begin(), owners.end());
        // Every owner's count rises even when the segment is ambiguous, so each of those entries
        // is later reported with a count above one.
        for (std::uint64_t i : owners) ++match_counts_[i];
        const auto& indices = segment.registry_indices;
        using enum CandidateSegmentStatus;
        if (indices.empty()) return fail_as(segment, unregistered, rse::kNoRegistryOwner);
        if (indices.size() > 1) return fail_as(segment, ambiguous_owner, rse::kAmbiguousRegistryOwner);
        const rse::RegistryEntry& entry = registry_[indices[0]];
        if (entry.name != identity.display_name)
            return fail_as(segment, identity_conflict, "registry and metadata names disagree");
        // A registered entry of another type is a clean stop: the segment becomes identity_only,
        // and no error or warning follows.
        if (entry.type_name != kBrepSegmentType) {
            segment.status = identity_only;
            return std::optional<std::uint64_t>{};
        }
        if (std::ranges::find(kBrepSegmentMajors, entry.segment_major) == kBrepSegmentMajors.end())
            return fail_as(segment, unsupported, fmt::format("unsupported PmBRep segment major {}", entry.segment_major));
        return std::optional<std::uint64_t>{indices[0]};
    }

    static Error fail_as(CandidateSegment& segment, CandidateSegmentStatus status, std::string_view text) {
        segment.status = status;
        return Error(std::string(text));
    }

    Status scan_segment(CandidateSegment& segment, std::uint64_t segment_index, const rse::SegmentStreams& streams) {
        const StreamEntry& meta_entry = result_.streams[streams.meta_index];
        // The charge comes before the read and stays if a later step fails.
        if (meta_entry.bytes > budgets_.encoded_metadata) return Error("aggregate encoded metadata byte limit exceeded");
        budgets_.encoded_metadata -= meta_entry.bytes;
        PW_ASSIGN_OR_RETURN(Bytes meta_bytes, read_listed_stream(file_, meta_entry, limits_.max_stream_bytes));
        PW_ASSIGN_OR_RETURN(rse::MetaIdentity identity, rse::probe_meta_header(meta_bytes));
        segment.segment_id = format_guid(identity.segment_id);
        segment.name = identity.display_name;

        PW_ASSIGN_OR_RETURN(std::optional<std::uint64_t> bound, bind(segment, identity));
        if (!bound) return Ok{};
        const std::uint64_t registry_index = *bound;
        const rse::RegistryEntry& entry = registry_[registry_index];

        // Raw section copies are not kept: nothing here reads them.
        PW_ASSIGN_OR_RETURN(rse::MetaStream meta, rse::parse_segment_meta(meta_bytes, entry, rse::SegmentReader::part, segment_budget_));
        if (meta.record_words.size() > budgets_.records) return Error("aggregate record limit exceeded");
        budgets_.records -= meta.record_words.size();
        segment.meta_compressed_source =
            new_evidence(result_.source_id, meta_entry.path, meta.body_offset, meta_bytes.size());
        segment.meta_codec = std::string(meta.codec);
        segment.meta_expanded_bytes = meta.inflated_length;
        segment.meta_state_words = meta.state_words;
        // The raw Meta bytes are released once their fields are copied, before the bulk stream is
        // read.
        meta_bytes = Bytes{};

        if (!streams.has_bulk()) return Error("matched PmBRep metadata has no paired B stream");
        const std::string& bulk_path = result_.streams[streams.bulk_index].path;
        PW_ASSIGN_OR_RETURN(Bytes bulk_bytes, read_stream_limited(file_, bulk_path, limits_.max_stream_bytes));
        PW_ASSIGN_OR_RETURN(InflatedStream inflated, rse::inflate_bulk_body(bulk_bytes, segment_budget_));
        const std::uint64_t bulk_stream_bytes = bulk_bytes.size();
        bulk_bytes = Bytes{};
        // Held shared: the kernels read from it slice it instead of copying.
        const SharedBytes body(std::move(inflated.bytes));
        PW_ASSIGN_OR_RETURN(rse::BulkStream bulk, rse::parse_bulk_records(body.view(), meta, entry.segment_major,
                                                                          segment_budget_.work, false));
        segment.record_count = bulk.records.size();

        const CandidateSite site{result_.source_id, *out_.inventory.source_sha256, segment.token, bulk_path,
                                 bulk_stream_bytes, segment_index, registry_index, &entry, body, inflated.codec,
                                 meta.inflated_length};
        for (const rse::BulkRecord& record : bulk.records) {
            // Records of other classes still count toward record_count but yield no candidate.
            if (record.type_guid != kKernelRecordClass) continue;
            PW_TRY(add_candidate(site, record));
        }
        // Reached only after every candidate was added; a mid-loop limit failure leaves the
        // segment unavailable, with its earlier candidates kept in the inventory.
        segment.status = CandidateSegmentStatus::framed;
        return Ok{};
    }

    Status add_candidate(const CandidateSite& site, const rse::BulkRecord& record) {
        auto& candidates = out_.inventory.candidates;
        if (candidates.size() >= limits_.max_candidates) return Error("kernel candidate count limit exceeded");
        // The index is the candidate's position in the whole inventory, so Mode::first keeps only
        // the scan's very first candidate, not the first of each segment.
        const bool retain = retention_.keeps(candidates.size(), candidate_id(site, record));
        MadeCandidate made = make_kernel_candidate(site, record, limits_.max_inflated_bytes, budgets_.records, retain);
        // A repeated candidate id replaces the earlier table, while both candidates stay in the
        // list.
        if (made.table) out_.tables.insert_or_assign(made.candidate.id, std::move(*made.table));
        candidates.push_back(std::move(made.candidate));
        return Ok{};
    }

    // Every B-rep registry entry must own exactly one Meta stream.
    void check_registry_joins() {
        GeometryInventory& inv = out_.inventory;
        for (std::uint64_t i = 0; i < registry_.size(); ++i) {
            const rse::RegistryEntry& e = registry_[i];
            // A PmBRep entry is reported when zero or several Meta streams named its id; for
            // example, two Meta streams with one id give a count of 2 and a warning, besides two
            // ambiguous_owner segments.
            if (e.type_name != kBrepSegmentType || match_counts_[i] == 1) continue;
            inv.status = ScanStatus::partial;
            inv.diagnostics.push_back(new_diagnostic_owned(
                "candidate.metadata_join_unresolved", kSeverityWarning,
                fmt::format("PmBRep {}: expected one metadata segment-id match, found {}", format_guid(e.segment_id),
                            match_counts_[i]),
                new_evidence(result_.source_id, rse::kSegmentRegistryPath, e.start_offset, e.end_offset)));
        }
    }

    const cfb::CompoundFile& file_;
    const DocumentReadResult& result_;
    const std::vector<rse::RegistryEntry>& registry_;
    const Limits& limits_;
    const TableRetention& retention_;
    const rse::RegistryIndex owners_;
    ScanBudgets budgets_;
    rse::SegmentBudget segment_budget_;
    // Meta streams bound to each registry entry, index for index with registry_.
    std::vector<std::uint64_t> match_counts_;
    CandidateScan out_;
};

}  // namespace

bool TableRetention::keeps(std::size_t candidate_index, std::string_view candidate_id) const {
    switch (mode) {
        case Mode::all: return true;
        case Mode::none: return false;
        case Mode::first: return candidate_index == 0;
        case Mode::id: return candidate_id == id;
    }
    // Reached only for a value outside the four listed modes; such a mode keeps no table.
    return false;
}

CandidateScan build_candidate_inventory(ByteView data, const cfb::CompoundFile& file,
                                        const DocumentReadResult& result,
                                        const std::vector<rse::RegistryEntry>& registry, const Limits& limits,
                                        const TableRetention& retention) {
    return Scan(data, file, result, registry, limits, retention).run();
}

}  // namespace plenwick::inspect

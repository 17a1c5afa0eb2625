#include "inspect/candidate_inventory.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "inspect/kernel_candidate.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::inspect {

namespace {

constexpr std::string_view kStoragePrefix = "/RSeStorage/";
constexpr std::array<std::uint8_t, 5> kBrepSegmentMajors{19, 25, 26, 28, 31};

// The three running budgets of one document's scan; they only decrease.
struct ScanBudgets {
    std::uint64_t encoded_metadata = 0;
    std::uint64_t inflation = 0;
    std::uint64_t records = 0;
};

struct TokenStreams {
    const StreamEntry* meta = nullptr;
    const StreamEntry* bulk = nullptr;
};

// Streams directly under /RSeStorage named "M{token}" or "B{token}", by token
// in ascending byte order; a later path for the same token and letter wins.
std::map<std::string, TokenStreams> pair_streams(const std::vector<StreamEntry>& streams) {
    std::map<std::string, TokenStreams> tokens;
    for (const StreamEntry& s : streams) {
        std::string_view path = s.path;
        if (!path.starts_with(kStoragePrefix)) continue;
        std::string_view rest = path.substr(kStoragePrefix.size());
        if (rest.size() < 2 || rest.find('/') != std::string_view::npos) continue;
        if (rest[0] == 'M') tokens[std::string(rest.substr(1))].meta = &s;
        else if (rest[0] == 'B') tokens[std::string(rest.substr(1))].bulk = &s;
    }
    return tokens;
}

Evidence whole_stream(std::string_view source_id, const StreamEntry& s) {
    return new_evidence(source_id, s.path, 0, s.bytes);
}

class Scan {
public:
    Scan(ByteView data, const cfb::CompoundFile& file, const DocumentReadResult& result,
         const std::vector<rse::RegistryEntry>& registry, const Limits& limits, const TableRetention& retention)
        : file_(file), result_(result), registry_(registry), limits_(limits), retention_(retention),
          budgets_{limits.max_file_bytes, limits.max_total_inflated_bytes, limits.max_records},
          match_counts_(registry.size(), 0) {
        GeometryInventory& inv = out_.inventory;
        inv.source_sha256 = sha256_hex(data);
        inv.status = "complete";
    }

    CandidateScan run() && {
        for (const auto& [token, streams] : pair_streams(result_.streams)) scan_token(token, streams);
        check_registry_joins();
        if (result_.document.stages.registry != "decoded") out_.inventory.status = "partial";
        return std::move(out_);
    }

private:
    void scan_token(const std::string& token, const TokenStreams& streams) {
        GeometryInventory& inv = out_.inventory;
        CandidateSegment segment;
        segment.token = token;
        if (streams.meta) segment.meta_source = whole_stream(result_.source_id, *streams.meta);
        if (streams.bulk) segment.bulk_source = whole_stream(result_.source_id, *streams.bulk);
        if (streams.meta) {
            segment.status = "unavailable";
            Status scanned = scan_segment(segment, inv.segments.size(), streams);
            if (!scanned) {
                inv.status = "partial";
                inv.diagnostics.push_back(new_diagnostic_owned("candidate.segment_unavailable", kSeverityWarning,
                                                               scanned.error_text(), segment.meta_source));
            }
        }
        inv.segments.push_back(std::move(segment));
    }

    // Binds the Meta identity to exactly one registry entry; nullopt when the
    // segment ends here without a failure (an entry of another type).
    Result<std::optional<std::uint64_t>> bind(CandidateSegment& segment, const rse::MetaIdentity& identity) {
        for (std::uint64_t i = 0; i < registry_.size(); ++i) {
            if (registry_[i].segment_id != identity.segment_id) continue;
            segment.registry_indices.push_back(i);
            ++match_counts_[i];
        }
        const auto& indices = segment.registry_indices;
        if (indices.empty()) return fail_as(segment, "unregistered", "metadata identity has no decoded registry owner");
        if (indices.size() > 1)
            return fail_as(segment, "ambiguous_owner", "duplicate registry identities; metadata owner is ambiguous");
        const rse::RegistryEntry& entry = registry_[indices[0]];
        if (entry.name != identity.display_name)
            return fail_as(segment, "identity_conflict", "registry and metadata names disagree");
        if (entry.type_name != kBrepSegmentType) {
            segment.status = "identity_only";
            return std::optional<std::uint64_t>{};
        }
        if (std::ranges::find(kBrepSegmentMajors, entry.segment_major) == kBrepSegmentMajors.end())
            return fail_as(segment, "unsupported", fmt::format("unsupported PmBRep segment major {}", entry.segment_major));
        return std::optional<std::uint64_t>{indices[0]};
    }

    static Error fail_as(CandidateSegment& segment, std::string_view status, std::string text) {
        segment.status = std::string(status);
        return Error(std::move(text));
    }

    Result<rse::MetaStream> parse_meta(ByteView stream, std::uint8_t major) {
        Limits capped = limits_;
        capped.max_inflated_bytes = std::min(limits_.max_inflated_bytes, budgets_.inflation);
        std::uint64_t unlimited_work = UINT64_MAX;
        rse::MetaParseOptions options;
        if (major == rse::kEnvelopeMajor) {
            // Raw section copies are not kept: nothing here reads them.
            options.type_table_limit = rse::kDefaultTypeTableLimit;
            options.dc_section9 = true;
            options.meta6 = true;
        }
        return rse::parse_meta_stream(stream, capped, budgets_.inflation, unlimited_work, options);
    }

    Status scan_segment(CandidateSegment& segment, std::uint64_t segment_index, const TokenStreams& streams) {
        const StreamEntry& meta_entry = *streams.meta;
        if (meta_entry.bytes > budgets_.encoded_metadata) return Error("aggregate encoded metadata byte limit exceeded");
        budgets_.encoded_metadata -= meta_entry.bytes;
        PW_ASSIGN_OR_RETURN(Bytes meta_bytes, read_stream_limited(file_, meta_entry.path, limits_.max_stream_bytes));
        PW_ASSIGN_OR_RETURN(rse::MetaIdentity identity, rse::probe_meta_header(meta_bytes));
        segment.segment_id = format_guid(identity.segment_id);
        segment.name = identity.display_name;

        PW_ASSIGN_OR_RETURN(std::optional<std::uint64_t> bound, bind(segment, identity));
        if (!bound) return Ok{};
        const std::uint64_t registry_index = *bound;
        const rse::RegistryEntry& entry = registry_[registry_index];

        PW_ASSIGN_OR_RETURN(rse::MetaStream meta, parse_meta(meta_bytes, entry.segment_major));
        if (meta.record_words.size() > budgets_.records) return Error("aggregate record limit exceeded");
        budgets_.records -= meta.record_words.size();
        segment.meta_compressed_source =
            new_evidence(result_.source_id, meta_entry.path, meta.body_offset, meta_bytes.size());
        segment.meta_codec = std::string(meta.codec);
        segment.meta_expanded_bytes = meta.inflated_length;
        segment.meta_state_words = meta.state_words;
        meta_bytes = Bytes{};

        if (!streams.bulk) return Error("matched PmBRep metadata has no paired B stream");
        const std::string& bulk_path = streams.bulk->path;
        PW_ASSIGN_OR_RETURN(Bytes bulk_bytes, read_stream_limited(file_, bulk_path, limits_.max_stream_bytes));
        if (bulk_bytes.size() < rse::kBulkPrefixBytes) return Error("truncated B-stream prefix");
        PW_ASSIGN_OR_RETURN(InflatedStream body,
                            decompress_stream(ByteView(bulk_bytes).subspan(rse::kBulkPrefixBytes),
                                              limits_.max_inflated_bytes, budgets_.inflation));
        PW_ASSIGN_OR_RETURN(rse::BulkStream bulk,
                            rse::parse_bulk_records_default(body.bytes, meta, entry.segment_major));
        segment.record_count = bulk.records.size();

        const CandidateSite site{result_.source_id, *out_.inventory.source_sha256, segment.token, bulk_path,
                                 bulk_bytes.size(), segment_index, registry_index, &entry, body.bytes, body.codec,
                                 meta.inflated_length};
        for (const rse::BulkRecord& record : bulk.records) {
            if (record.type_guid != kKernelRecordClass) continue;
            PW_TRY(add_candidate(site, record));
        }
        segment.status = "framed";
        return Ok{};
    }

    Status add_candidate(const CandidateSite& site, const rse::BulkRecord& record) {
        auto& candidates = out_.inventory.candidates;
        if (candidates.size() >= limits_.max_candidates) return Error("kernel candidate count limit exceeded");
        const bool retain = retention_.keeps(candidates.size(), candidate_id(site, record));
        MadeCandidate made = make_kernel_candidate(site, record, limits_, budgets_.records, retain);
        if (made.table) out_.tables.insert_or_assign(made.candidate.id, std::move(*made.table));
        candidates.push_back(std::move(made.candidate));
        return Ok{};
    }

    // Every B-rep registry entry must own exactly one Meta stream.
    void check_registry_joins() {
        GeometryInventory& inv = out_.inventory;
        for (std::uint64_t i = 0; i < registry_.size(); ++i) {
            const rse::RegistryEntry& e = registry_[i];
            if (e.type_name != kBrepSegmentType || match_counts_[i] == 1) continue;
            inv.status = "partial";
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
    ScanBudgets budgets_;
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
    return false;
}

CandidateScan build_candidate_inventory(ByteView data, const cfb::CompoundFile& file,
                                        const DocumentReadResult& result,
                                        const std::vector<rse::RegistryEntry>& registry, const Limits& limits,
                                        const TableRetention& retention) {
    return Scan(data, file, result, registry, limits, retention).run();
}

}  // namespace plenwick::inspect

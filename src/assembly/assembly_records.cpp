#include "assembly/assembly_records.hpp"

#include <algorithm>
#include <map>

#include "assembly/expect_value.hpp"
#include "base/hex.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/bulk_stream.hpp"
#include "storage/rse/meta_stream.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::assembly {

namespace {

constexpr std::string_view kMetaPrefix = "/RSeStorage/M";
constexpr std::string_view kBulkPrefix = "/RSeStorage/B";
constexpr std::uint32_t kSchema31 = 31;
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

struct MetaCandidate {
    std::string storage_name;
    std::string display_name;
    Bytes bytes;
};

// The three document-wide budgets of one call.
struct Budgets {
    std::uint64_t encoded;   // E: Meta and bulk stream bytes read
    std::uint64_t records;   // R: record words of the Meta streams
    std::uint64_t inflated;  // I: inflated Meta and bulk bodies
};

bool is_meta_candidate_path(std::string_view path) {
    if (!path.starts_with(kMetaPrefix) || path.size() == kMetaPrefix.size()) return false;
    return path.find('/', kMetaPrefix.size()) == std::string_view::npos;
}

Status check_single_schema31_database(const inspect::DocumentInventory& document) {
    const auto& dbs = document.databases;
    if (dbs.size() != 1 || dbs.front().schema != kSchema31) return Error(std::string(kRequiresOneDatabase));
    return Ok{};
}

class SegmentWalk {
public:
    SegmentWalk(const cfb::CompoundFile& file, const inspect::DocumentReadResult& read, const Limits& limits,
                std::vector<Diagnostic>& diagnostics)
        : file_(file), read_(read), limits_(limits), diagnostics_(diagnostics),
          budgets_{limits.max_file_bytes, limits.max_records, limits.max_total_inflated_bytes} {}

    Status collect_metadata();
    Status read_registry();
    void read_segments();
    AssemblyRecords take() { return std::move(records_); }

private:
    Status read_segment(const rse::RegistryEntry& entry, AssemblySegmentKind kind);
    void decode_records(ByteView body, const rse::BulkStream& bulk,
                        const std::shared_ptr<const AssemblySegmentSource>& segment, AssemblySegmentKind kind);
    const MetaCandidate* unique_candidate(const rse::RegistryEntry& entry, Status& failure) const;
    void warn(std::string_view code, std::string message, Evidence source, std::optional<std::uint64_t> record = {}) {
        Diagnostic d = new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(source));
        d.record = record;
        diagnostics_.push_back(std::move(d));
    }

    const cfb::CompoundFile& file_;
    const inspect::DocumentReadResult& read_;
    const Limits& limits_;
    std::vector<Diagnostic>& diagnostics_;
    Budgets budgets_;
    std::map<GuidBytes, std::vector<MetaCandidate>> candidates_;
    std::vector<rse::RegistryEntry> registry_;
    std::map<GuidBytes, std::uint32_t> registry_id_counts_;
    AssemblyRecords records_;
};

Status SegmentWalk::collect_metadata() {
    for (const inspect::StreamEntry& stream : read_.streams) {
        if (!is_meta_candidate_path(stream.path)) continue;
        if (stream.bytes > budgets_.encoded) return Error(std::string(kMetaByteLimit));
        budgets_.encoded -= stream.bytes;
        PW_ASSIGN_OR_RETURN(Bytes bytes, read_stream_limited(file_, stream.path, limits_.max_stream_bytes));
        auto identity = rse::probe_meta_header(bytes);
        if (!identity) {
            warn(kMetaIdentityCode, identity.error_text(),
                 new_evidence(read_.source_id, stream.path, 0, stream.bytes));
            continue;
        }
        candidates_[identity->segment_id].push_back(
            {stream.path.substr(kMetaPrefix.size()), std::move(identity->display_name), std::move(bytes)});
    }
    return Ok{};
}

Status SegmentWalk::read_registry() {
    PW_ASSIGN_OR_RETURN(Bytes bytes,
                        read_stream_limited(file_, rse::kSegmentRegistryPath, limits_.max_stream_bytes));
    std::uint64_t unlimited = UINT64_MAX;
    PW_ASSIGN_OR_RETURN(registry_, rse::parse_segment_registry_entries(bytes, unlimited));
    for (const rse::RegistryEntry& entry : registry_) ++registry_id_counts_[entry.segment_id];
    return Ok{};
}

void SegmentWalk::read_segments() {
    for (const rse::RegistryEntry& entry : registry_) {
        const AssemblySegmentKind kind = assembly_segment_kind(entry.type_name);
        if (kind == AssemblySegmentKind::other) continue;
        Status read = read_segment(entry, kind);
        if (!read)
            warn(kSegmentUnavailableCode, read.error_text(),
                 new_evidence(read_.source_id, rse::kSegmentRegistryPath, entry.start_offset, entry.end_offset));
    }
}

const MetaCandidate* SegmentWalk::unique_candidate(const rse::RegistryEntry& entry, Status& failure) const {
    auto found = candidates_.find(entry.segment_id);
    if (found == candidates_.end()) {
        failure = Error(std::string(kNoMetadataOwner));
        return nullptr;
    }
    if (found->second.size() != 1 || registry_id_counts_.at(entry.segment_id) != 1) {
        failure = Error(std::string(kAmbiguousSegment));
        return nullptr;
    }
    return &found->second.front();
}

Status SegmentWalk::read_segment(const rse::RegistryEntry& entry, AssemblySegmentKind kind) {
    PW_TRY(expect_value(entry.segment_major, kSegmentMajor));
    Status failure;
    const MetaCandidate* candidate = unique_candidate(entry, failure);
    if (!candidate) return failure;
    if (candidate->display_name != entry.name) return Error(std::string(kNameConflict));

    Limits meta_limits = limits_;
    meta_limits.max_inflated_bytes = std::min(limits_.max_inflated_bytes, budgets_.inflated);
    meta_limits.max_records = budgets_.records;
    PW_ASSIGN_OR_RETURN(rse::MetaStream meta, rse::parse_meta_stream_default(candidate->bytes, meta_limits));
    budgets_.inflated -= std::min(meta.inflated_length, budgets_.inflated);
    if (meta.record_words.size() > budgets_.records) return Error(std::string(kRecordBudget));
    budgets_.records -= meta.record_words.size();

    const std::string bulk_path = std::string(kBulkPrefix) + candidate->storage_name;
    PW_ASSIGN_OR_RETURN(Bytes bulk, read_stream_limited(file_, bulk_path, limits_.max_stream_bytes));
    if (bulk.size() > budgets_.encoded) return Error(std::string(kEncodedByteLimit));
    budgets_.encoded -= bulk.size();
    if (bulk.size() < rse::kBulkPrefixBytes) return Error(std::string(kTruncatedPrefix));

    const std::uint64_t cap = std::min(limits_.max_inflated_bytes, budgets_.inflated);
    std::uint64_t inflation = cap;
    PW_ASSIGN_OR_RETURN(InflatedStream body,
                        decompress_stream(ByteView(bulk).subspan(rse::kBulkPrefixBytes), cap, inflation));
    budgets_.inflated -= std::min<std::uint64_t>(body.bytes.size(), budgets_.inflated);
    PW_ASSIGN_OR_RETURN(rse::BulkStream records,
                        rse::parse_bulk_records_default(body.bytes, meta, entry.segment_major));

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
        const AssemblyRecordKind record_kind = assembly_record_kind(kind, record.type_guid);
        if (record_kind == AssemblyRecordKind::none) continue;
        AssemblyRecordSource source{segment, record.ordinal, record.type_guid,
                                    {record.payload_start, record.payload_end}};
        const ByteView payload = body.subspan(record.payload_start, record.payload_end - record.payload_start);
        Status decoded;
        if (record_kind == AssemblyRecordKind::identity) {
            auto identity = read_occurrence_identity(payload, source, limits_.max_records);
            if (identity) records_.identities.push_back(std::move(*identity));
            else decoded = std::move(identity).take_error();
        } else {
            auto placement = read_placement_record(payload, source);
            if (placement) records_.placements.push_back(std::move(*placement));
            else decoded = std::move(placement).take_error();
        }
        if (!decoded) warn(kRecordUnsupportedCode, decoded.error_text(), source.source(), record.ordinal);
    }
}

}  // namespace

Result<AssemblyRecords> read_assembly_records(const cfb::CompoundFile& file, const inspect::DocumentReadResult& read,
                                              const Limits& limits, std::vector<Diagnostic>& diagnostics) {
    PW_TRY(check_single_schema31_database(read.document));
    SegmentWalk walk(file, read, limits, diagnostics);
    PW_TRY(walk.read_registry());
    PW_TRY(walk.collect_metadata());
    walk.read_segments();
    return walk.take();
}

}  // namespace plenwick::assembly

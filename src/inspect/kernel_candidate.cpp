/*
 * Builds one kernel candidate from a bulk record. parse_typed_kernel_carrier splits the record
 * payload into a header, kernel bytes and a footer, and sab::read_sab then decodes the kernel
 * bytes under byte and record limits. A successful decode goes through record_sab_table, which
 * fills the carrier's SAB members, the solved and history evidence ranges, and the table and
 * profile status. A failed decode goes through record_sab_failure, which recognises the
 * history-only case. Problems are never returned as errors; they are added to the candidate as
 * warning diagnostics, and the caller's record budget is shared across candidates and reduced by
 * each decoded table's entity count.
 */
#include "inspect/kernel_candidate.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "inspect/evidence_domains.hpp"
#include "inspect/kernel_carrier.hpp"
#include "solid/sab/record_names.hpp"

namespace plenwick::inspect {

namespace {

// A (segment major, SAB save version) pair accepted as a supported stored table; both members must
// match one entry together.
struct StoredTableProfile {
    std::uint8_t segment_major;
    std::uint32_t save_version;
};
constexpr std::array<StoredTableProfile, 5> kSupportedStoredTables{{
    {19, 22000}, {25, 22600}, {26, 22700}, {28, 22900}, {31, 23200},
}};

// Compared for exact equality with the reader's error message to recognise a record zero that is
// not an asmheader.
constexpr std::string_view kNoAsmHeader = "expected asmheader record zero";
// An identifier token (tag 0x0D, length 11) naming a delta_state record.
constexpr std::array<std::uint8_t, 13> kDeltaStateIdentifier{0x0D, 0x0B, 'd', 'e', 'l', 't', 'a',
                                                             '_',  's',  't', 'a', 't', 'e'};

void warn(KernelCandidate& c, std::string_view code, std::string message, const std::optional<Evidence>& source) {
    c.diagnostics.push_back(new_diagnostic_owned(code, kSeverityWarning, std::move(message), source));
}

// Switches the candidate to history-only: no solved records are claimed, and the history range
// runs from `history_start` to the kernel end, covering everything from the failing record onward.
void mark_history_only(KernelCandidate& c, const KernelCarrier& carrier, std::uint64_t history_start,
                       std::string_view message, const CandidateSite& site) {
    c.table_status = TableStatus::history_only;
    c.solved_records = 0;
    c.history_source = inflated_evidence(site.source_id, site.bulk_path, history_start, carrier.kernel_end);
    c.history_replay = HistoryReplay::required_unimplemented;
    warn(c, "candidate.history_replay_required", std::string(message), c.history_source);
}

// A history-only carrier fails the reader at record zero with a delta_state
// identifier where "asmheader" should be.
bool starts_with_delta_state(ByteView kernel, const sab::SabError& error) {
    // Only this exact reader message qualifies; any other failure stays a plain SAB failure.
    if (error.message != kNoAsmHeader) return false;
    // The bound is written as a subtraction so that offset plus 13 cannot overflow; an offset past
    // the end, or fewer than 13 bytes left, rejects the match.
    if (error.offset > kernel.size() || kernel.size() - error.offset < kDeltaStateIdentifier.size()) return false;
    return std::equal(kDeltaStateIdentifier.begin(), kDeltaStateIdentifier.end(), kernel.begin() + error.offset);
}

void record_sab_failure(KernelCandidate& c, const KernelCarrier& carrier, ByteView kernel,
                        const sab::SabError& error, const CandidateSite& site) {
    // error.offset is relative to the kernel bytes, so the kernel offset is added to turn the
    // history start into an offset in the inflated body.
    if (starts_with_delta_state(kernel, error))
        mark_history_only(c, carrier, carrier.kernel_offset + error.offset, kHistoryOnlyDeltaState, site);
    // This warning is added in both cases, so a history-only failure carries two warnings.
    warn(c, "candidate.sab_unavailable", error.text(), c.kernel_source);
}

void record_sab_table(KernelCandidate& c, KernelCarrier& carrier, const sab::SabFile& file,
                      const CandidateSite& site) {
    const sab::SabHeader& header = file.header;
    // These carrier members are written here, before make_kernel_candidate moves the carrier into
    // the candidate.
    carrier.save_version = header.save_version;
    carrier.integer_width = header.integer_width;
    carrier.header_scale = header.units_scale;
    carrier.has_history = file.history.has_value();

    const auto& entities = file.model.entities;
    // A history partition accounts for one entity, taken as the last, so only the first `solved`
    // entities are scanned below.
    const std::uint64_t solved = entities.size() - (file.history ? 1 : 0);
    c.solved_records = solved;
    // The solved range starts at the header end and ends at the largest span end among solved
    // entities, skipping those without a span. Example: header_end 40 and spans ending at 120 and
    // 96 give 40..120, then shifted by kernel_offset.
    std::uint64_t solved_end = header.header_end;
    for (std::uint64_t i = 0; i < solved; ++i)
        if (const auto& span = entities[i].common.source_span) solved_end = std::max(solved_end, span->end);
    c.solved_source = inflated_evidence(site.source_id, site.bulk_path, carrier.kernel_offset + header.header_end,
                                        carrier.kernel_offset + solved_end);
    if (file.history)
        c.history_source = inflated_evidence(site.source_id, site.bulk_path, carrier.kernel_offset + file.history->start,
                                             carrier.kernel_offset + file.history->end);
    // History-only needs both a history partition and zero solved entities; history that follows
    // solved records still counts as a solved table.
    c.table_status = file.history && solved == 0 ? TableStatus::history_only : TableStatus::solved_table;
    if (is_supported_stored_table(carrier.segment_major, header.save_version)) {
        c.profile_status = ProfileStatus::supported_stored_table;
    } else {
        c.profile_status = ProfileStatus::unsupported;
        warn(c, "candidate.profile_unsupported",
             fmt::format("unsupported segment/SAB profile {}/{}", carrier.segment_major, header.save_version),
             c.kernel_source);
    }
    if (c.table_status == TableStatus::history_only) {
        c.history_replay = HistoryReplay::required_unimplemented;
        warn(c, "candidate.history_replay_required", std::string(kHistoryOnlyPartition), c.history_source);
    }
}

}  // namespace

bool is_supported_stored_table(std::uint8_t segment_major, std::uint32_t save_version) {
    // Linear scan over the five pairs: (25, 22600) matches, while (25, 22700) does not, because
    // both members must match the same entry.
    return std::ranges::any_of(kSupportedStoredTables, [&](const StoredTableProfile& p) {
        return p.segment_major == segment_major && p.save_version == save_version;
    });
}

std::string candidate_id(const CandidateSite& site, const rse::BulkRecord& record) {
    return fmt::format("{}:{}:{}", site.source_sha256, site.token, record.ordinal);
}

MadeCandidate make_kernel_candidate(const CandidateSite& site, const rse::BulkRecord& record,
                                    std::uint64_t max_kernel_bytes, std::uint64_t& record_budget, bool retain) {
    MadeCandidate made;
    KernelCandidate& c = made.candidate;
    c.id = candidate_id(site, record);
    c.segment_index = site.segment_index;
    c.registry_index = site.registry_index;
    c.segment_id = format_guid(site.entry->segment_id);
    c.record_ordinal = record.ordinal;
    c.record_type = std::string(kKernelRecordClassText);
    c.record_source = inflated_evidence(site.source_id, site.bulk_path, record.payload_start, record.payload_end);
    // The compressed range starts after the bulk stream's prefix bytes and ends at the stream
    // size.
    c.compressed_source = new_evidence(site.source_id, site.bulk_path, rse::kBulkPrefixBytes, site.bulk_stream_bytes);

    const CarrierContext context{site.entry->segment_major, site.source_id, site.bulk_path, site.codec,
                                 site.meta_expanded_bytes};
    auto parsed = parse_typed_kernel_carrier(site.body.view(), record, context);
    // A carrier that fails to parse ends the candidate with record-level evidence only: made.table
    // stays empty and the budget is untouched.
    if (!parsed) {
        warn(c, "candidate.carrier_invalid", parsed.error_text(), c.record_source);
        return made;
    }
    auto& [carrier, header] = *parsed;
    c.header = std::move(header);
    // A slice of the shared body covering kernel_offset..kernel_end; this is what a retained table
    // keeps.
    const SharedBytes kernel_buffer = site.body.slice(carrier.kernel_offset, carrier.kernel_end - carrier.kernel_offset);
    const ByteView kernel = kernel_buffer.view();
    c.footer_source = inflated_evidence(site.source_id, site.bulk_path, carrier.kernel_end, record.payload_end);
    c.kernel_source = inflated_evidence(site.source_id, site.bulk_path, carrier.kernel_offset, carrier.kernel_end);
    c.kernel_relative_source = kernel_evidence(c.id, site.bulk_path, kernel.size());
    c.kernel_sha256 = sha256_hex(kernel);

    // The remaining record budget is also passed into the reader's limits, so it bounds the decode
    // as well as being charged afterwards.
    auto outcome = sab::read_sab(kernel_buffer, carrier.source_id,
                                 sab::SabLimits::stored_kernel(max_kernel_bytes, record_budget));
    if (outcome.ok()) {
        record_sab_table(c, carrier, outcome.value(), site);
        const std::uint64_t entities = outcome->model.entities.size();
        // Saturating subtraction: a budget of 10 and a table of 25 entities leaves 0 instead of
        // wrapping.
        record_budget -= std::min(record_budget, entities);
    } else {
        record_sab_failure(c, carrier, kernel, outcome.error(), site);
    }
    // Moved only after record_sab_table has written the carrier's SAB members.
    c.carrier = std::move(carrier);
    // A table is emplaced for every parsed carrier, but without `retain` it holds neither the
    // outcome nor the kernel bytes.
    DecodedKernelTable& table = made.table.emplace();
    if (retain) {
        table.outcome.emplace(std::move(outcome));
        table.kernel = kernel_buffer;
    }
    return made;
}

}  // namespace plenwick::inspect

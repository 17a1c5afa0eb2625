/*
 * Turns the selected stored kernel candidate into the model a read returns.
 * `extract_selected_geometry` asks selection for an index, records that candidate's carrier in the
 * result, and takes the candidate's decoded table out of the scan. It then refuses unless the
 * candidate is a solved, supported table whose SAB outcome succeeded. A successful outcome has its
 * spans shifted from kernel-relative into inflated-body offsets, its header stamped, a scope
 * diagnostic added, and is rebuilt and analysed. The result is marked a decoded subset only after
 * the rebuild succeeds.
 */
#include "inspect/geometry_extraction.hpp"

#include <fmt/format.h>

#include "inspect/candidate_selection.hpp"
#include "inspect/model_analysis.hpp"

namespace plenwick::inspect {

namespace {

// Joins the candidate's diagnostic messages with "; ". For example, messages "a" and "b" give "a;
// b"; a candidate with no diagnostics gives an error with empty text.
Error candidate_failure(const KernelCandidate& c) {
    std::string text;
    for (const Diagnostic& d : c.diagnostics) {
        if (!text.empty()) text += "; ";
        text += d.message;
    }
    return Error(std::move(text));
}

// Kernel-relative offsets become offsets in the inflated B body; the
// source-domain text already names that body.
void rebase_spans(sab::SabModel& model, std::uint64_t kernel_offset) {
    // For example, with a kernel offset of 1000, a span [10, 20) becomes [1010, 1020). Entities
    // and diagnostics without a span are left unset.
    auto shift = [&](std::optional<sab::SourceSpan>& span) {
        if (!span) return;
        span->start += kernel_offset;
        span->end += kernel_offset;
    };
    for (sab::SabEntity& e : model.entities) shift(e.common.source_span);
    for (sab::SabDiagnostic& d : model.diagnostics) shift(d.span);
}

void stamp_header(sab::SabMetadata& metadata, const KernelCarrier& carrier, std::uint32_t save_version) {
    // The scale is fixed and does not read the carrier's stored header scale. For segment major 5
    // and save version 7 the label is "inventor/rse31/meta8/segment5/sab7".
    metadata.units_scale = kStoredModelUnitsScale;
    metadata.format_label = fmt::format("inventor/rse31/meta8/segment{}/sab{}", carrier.segment_major, save_version);
}

}  // namespace

std::uint64_t analysis_visit_budget(std::uint64_t max_records) {
    // For example, 1000 records give 4000 visits. Any count above a quarter of the 64-bit range
    // gives the maximum instead of wrapping.
    return max_records > UINT64_MAX / 4 ? UINT64_MAX : 4 * max_records;
}

Status extract_selected_geometry(DocumentReadResult& result, CandidateScan& scan, std::uint64_t max_records,
                                 const SelectionRequest& request) {
    PW_ASSIGN_OR_RETURN(std::size_t index, select_stored_candidate(scan.inventory, result, request));
    const KernelCandidate& candidate = scan.inventory.candidates[index];
    result.carrier = candidate.carrier;
    if (candidate.carrier) {
        result.document.geometry_profile.segment_major = candidate.carrier->segment_major;
        result.document.geometry_profile.sab_version = candidate.carrier->save_version;
    }
    // A candidate with no table entry never had a parsed carrier, so its own diagnostics explain
    // the failure.
    auto entry = scan.tables.find(candidate.id);
    if (entry == scan.tables.end()) return candidate_failure(candidate);
    // Moving the table out and erasing it leaves the scan without a second hold on the kernel
    // bytes or the model.
    DecodedKernelTable table = std::move(entry->second);
    scan.tables.erase(entry);
    // Retention is fixed before scanning by `retention_for`, which keeps every candidate selection
    // could choose, so a chosen but unretained table is treated as an internal fault rather than a
    // refusal.
    if (!table.retained()) internal_fault("selected candidate's decoded table was not retained");
    // The kernel bytes reach the result even when the status checks below refuse the candidate.
    result.kernel_bytes = std::move(table.kernel);

    if (candidate.table_status != TableStatus::solved_table ||
        candidate.profile_status != ProfileStatus::supported_stored_table)
        return candidate_failure(candidate);
    if (!table.outcome->ok()) return Error(std::string(kSelectedTableUnavailable));

    const KernelCarrier& carrier = *candidate.carrier;
    sab::SabFile file = std::move(*table.outcome).value();
    sab::SabModel& decoded = file.model;
    rebase_spans(decoded, carrier.kernel_offset);
    stamp_header(decoded.metadata, carrier, file.header.save_version);
    decoded.diagnostics.push_back({std::string(kGeometryScopeCode), std::string(kGeometryScopeMessage), std::nullopt,
                                   std::nullopt});
    // The rebuild takes the metadata, entities and diagnostics by move, so `decoded` must not be
    // read after this call.
    PW_ASSIGN_OR_RETURN(sab::SabModel model, sab::build_sab_model(std::move(decoded.metadata),
                                                                  std::move(decoded.entities),
                                                                  std::move(decoded.diagnostics)));
    result.status = ReadStatus::decoded_subset;
    result.document.stages.geometry = GeometryStage::decoded_subset;
    // Analysis runs on the rebuilt model before it is moved into the result.
    result.model_analysis = analyze_model(model, analysis_visit_budget(max_records));
    result.model = std::move(model);
    return Ok{};
}

}  // namespace plenwick::inspect

/*
 * Decides which stored kernel candidate a request selects and records the policy, status, reason
 * and basis in the inventory. An explicit id is matched exactly. Automatic selection admits only
 * the single candidate of a complete inventory over one decoded database and one PmBRep segment.
 * Each refusal records its status and reason and returns that reason as an error. retention_for
 * matches table retention to what these rules can select.
 */
#include "inspect/candidate_selection.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace plenwick::inspect {

namespace {

constexpr std::string_view kPartOnly = "only part geometry is admitted; assembly/drawing inventory is retained";
constexpr std::string_view kCurrentStateUnverifiable =
    "No profile has a vendor-qualified current Model State binding; stored-table selection cannot satisfy "
    "require_current_state";
constexpr std::string_view kCandidateNotFound = "candidate_id is absent from this exact input; no fallback selection";
constexpr std::string_view kDatabaseUnresolved =
    "automatic selection requires one decoded RSeDb; database identity/state remains unresolved";
constexpr std::string_view kInventoryIncomplete = "candidate inventory incomplete: {}";
constexpr std::string_view kCandidateCount = "expected one typed kernel carrier, found {}; no active-state selection rule";
constexpr std::string_view kMultipleBrepSegments = "multiple PmBRep segments require explicit stored-candidate selection";
constexpr std::string_view kCarrierDisabled =
    "carrier enabled=false is outside automatic selection; suppression semantics are unresolved";

// require_current_state wins over a candidate id, in the same order select_stored_candidate tests
// them.
SelectionPolicy policy_of(const SelectionRequest& request) {
    if (request.require_current_state) return SelectionPolicy::require_current_state;
    if (request.candidate_id) return SelectionPolicy::explicit_candidate;
    return SelectionPolicy::sole_stored_table;
}

Error refuse(CandidateSelection& s, SelectionStatus status, std::string reason) {
    s.status = status;
    s.reason = reason;
    return Error(std::move(reason));
}

std::size_t select(CandidateSelection& s, const KernelCandidate& candidate, std::size_t index, SelectionBasis basis) {
    s.status = SelectionStatus::selected;
    s.selected_id = candidate.id;
    s.basis = basis;
    return index;
}

std::string joined_messages(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const Diagnostic& d : diagnostics) {
        if (!out.empty()) out += "; ";
        out += d.message;
    }
    return out;
}

Result<std::size_t> select_automatically(GeometryInventory& inv, const DocumentInventory& document) {
    CandidateSelection& s = inv.selection;
    // The first failing check decides the status, in this order: database, completeness, candidate
    // count, PmBRep segment count, carrier enabled flag.
    if (document.databases.size() != 1 || document.databases[0].status != DatabaseStatus::decoded)
        return refuse(s, SelectionStatus::database_unresolved, std::string(kDatabaseUnresolved));
    // Diagnostics are joined by semicolons; for example, warnings A and B give "candidate
    // inventory incomplete: A; B".
    if (inv.status != ScanStatus::complete)
        return refuse(s, SelectionStatus::incomplete,
                      fmt::format(fmt::runtime(kInventoryIncomplete), joined_messages(inv.diagnostics)));
    const std::size_t count = inv.candidates.size();
    if (count == 0) return refuse(s, SelectionStatus::unavailable, fmt::format(fmt::runtime(kCandidateCount), 0));
    if (count > 1) return refuse(s, SelectionStatus::ambiguous, fmt::format(fmt::runtime(kCandidateCount), count));
    const auto brep_segments = std::ranges::count_if(
        document.segments, [](const SegmentEntry& e) { return e.kind == kBrepSegmentType; });
    // Counted from the document's segments, so zero PmBRep segments also reports ambiguous with
    // this reason.
    if (brep_segments != 1) return refuse(s, SelectionStatus::ambiguous, std::string(kMultipleBrepSegments));
    const KernelCandidate& only = inv.candidates[0];
    // A candidate without a parsed carrier passes; only an explicit enabled=false refuses.
    if (only.carrier && !only.carrier->enabled)
        return refuse(s, SelectionStatus::state_unverified, std::string(kCarrierDisabled));
    return select(s, only, 0, SelectionBasis::sole_structurally_located_stored_candidate);
}

}  // namespace

Result<std::size_t> select_stored_candidate(GeometryInventory& inventory, const DocumentReadResult& result,
                                            const SelectionRequest& request) {
    CandidateSelection& s = inventory.selection;
    s.policy = policy_of(request);
    s.requested_id = request.candidate_id;
    if (result.kind != DocumentKind::part) {
        // An earlier status is kept for non-part documents, but the reason is overwritten.
        if (s.status == SelectionStatus::not_requested) s.status = SelectionStatus::unavailable;
        s.reason = std::string(kPartOnly);
        return Error(std::string(kPartOnly));
    }
    if (request.require_current_state)
        return refuse(s, SelectionStatus::state_unverified, std::string(kCurrentStateUnverifiable));
    if (request.candidate_id) {
        const auto& candidates = inventory.candidates;
        // The first equal id wins; no database, completeness or enabled check applies to an
        // explicit choice.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].id == *request.candidate_id)
                return select(s, candidates[i], i, SelectionBasis::user_requested_stored_candidate);
        return refuse(s, SelectionStatus::not_found, std::string(kCandidateNotFound));
    }
    return select_automatically(inventory, result.document);
}

TableRetention retention_for(const SelectionRequest& request, DocumentKind kind) {
    TableRetention retention;
    // Always-refused requests keep no table, and an explicit id keeps only that candidate's table;
    // automatic selection can pick only index 0, so only the first candidate's table is kept.
    if (kind != DocumentKind::part || request.require_current_state) retention.mode = TableRetention::Mode::none;
    else if (request.candidate_id) retention = {TableRetention::Mode::id, *request.candidate_id};
    else retention.mode = TableRetention::Mode::first;
    return retention;
}

}  // namespace plenwick::inspect

// The stored model `read` returns: the selected candidate's solved SAB table,
// its spans moved into the inflated B body, its header stamped with this
// reader's label, rebuilt and analysed. A decoded subset, not a verified
// current model state.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "inspect/candidate_inventory.hpp"
#include "inspect/read_result.hpp"

namespace plenwick::inspect {

inline constexpr std::string_view kSelectedTableUnavailable = "selected SAB table unavailable";
inline constexpr std::string_view kGeometryScopeCode = "inventor.geometry_scope";
inline constexpr std::string_view kGeometryScopeMessage =
    "Selected stored PmBRep solved table; current Model State, suppression, history replay and assembly placement "
    "are unverified";
inline constexpr double kStoredModelUnitsScale = 10.0;

// Selects (recording the selection in `scan.inventory`), then fills `result`
// as far as it gets: carrier, geometry profile and kernel bytes once a
// candidate is chosen; model, analysis and "decoded_subset" on success.
// The selected candidate's decoded table is taken out of `scan.tables`.
Status extract_selected_geometry(DocumentReadResult& result, CandidateScan& scan, std::uint64_t max_records,
                                 const SelectionRequest& request);

// 4 x max_records, saturating.
std::uint64_t analysis_visit_budget(std::uint64_t max_records);

}  // namespace plenwick::inspect

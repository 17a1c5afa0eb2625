// Which stored candidate `read` extracts: the caller's explicit choice, or
// the one candidate a document leaves no choice about. Selection never falls
// back and never chooses among several.
#pragma once

#include <cstddef>

#include "base/result.hpp"
#include "inspect/candidate_inventory.hpp"
#include "inspect/geometry_inventory.hpp"
#include "inspect/read_result.hpp"

namespace plenwick::inspect {

// Records the decision in `inventory.selection` and returns the index of the
// chosen candidate, or the refusal text. Reads `result`'s kind and document
// inventory only.
Result<std::size_t> select_stored_candidate(GeometryInventory& inventory, const DocumentReadResult& result,
                                            const SelectionRequest& request);

// The candidates whose decoded tables a read under `request` must keep: every
// candidate that selection could choose for a document of `kind`.
TableRetention retention_for(const SelectionRequest& request, DocumentKind kind);

}  // namespace plenwick::inspect

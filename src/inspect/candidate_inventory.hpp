// The part's kernel carrier candidates: Meta and bulk streams paired by
// storage name, bound to the segment registry, and every bulk record of the
// kernel class parsed as a typed carrier whose SAB data is decoded under
// budgets of its own. The scan never fails; what it cannot read becomes a
// status word and a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/decoded_kernel_table.hpp"
#include "inspect/geometry_inventory.hpp"
#include "inspect/read_result.hpp"
#include "storage/rse/registry.hpp"

namespace plenwick::inspect {

// Which candidates keep their decoded table whole.
struct TableRetention {
    enum class Mode { all, none, first, id };
    Mode mode = Mode::all;
    std::string id;  // Mode::id

    bool keeps(std::size_t candidate_index, std::string_view candidate_id) const;
};

struct CandidateScan {
    GeometryInventory inventory;
    DecodedKernelTables tables;
};

// Reads `result`'s source id, stream list and registry stage; `registry` is
// the decoded segment registry (empty when it was not decoded).
CandidateScan build_candidate_inventory(ByteView data, const cfb::CompoundFile& file,
                                        const DocumentReadResult& result,
                                        const std::vector<rse::RegistryEntry>& registry, const Limits& limits,
                                        const TableRetention& retention = {});

}  // namespace plenwick::inspect

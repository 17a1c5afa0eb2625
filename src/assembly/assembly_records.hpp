// read_assembly_records: the identity and placement segments of an
// assembly's segment database, found through the registry, each bound to
// exactly one Meta stream by segment id and name, inflated and split into
// records under three document-wide budgets (encoded bytes, record words,
// inflated bytes). A segment or record that cannot be read becomes a
// warning and is left out.
#pragma once

#include <vector>

#include "assembly/segment_records.hpp"
#include "base/diagnostic.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/read_result.hpp"

namespace plenwick::assembly {

inline constexpr std::string_view kRequiresOneDatabase =
    "assembly requires one schema-31 database; binding is unresolved";

struct AssemblyRecords {
    std::vector<OccurrenceIdentityRecord> identities;
    std::vector<OccurrencePlacementRecord> placements;
};

// Warnings are appended to `diagnostics` as they arise and stay there when
// the call fails later.
Result<AssemblyRecords> read_assembly_records(const cfb::CompoundFile& file, const inspect::DocumentReadResult& read,
                                              const Limits& limits, std::vector<Diagnostic>& diagnostics);

}  // namespace plenwick::assembly

// join_assembly_occurrences: every UFRx occurrence bound by key to exactly
// one reference (reference id), one identity record and one placement
// record (occurrence id). A key that occurs twice binds nothing. Lookups are
// hashed and references' occurrences are counted in one pass, so the join is
// linear; results follow the UFRx and record list orders, never a map's.
#pragma once

#include "assembly/assembly_inspection.hpp"
#include "assembly/assembly_records.hpp"

namespace plenwick::assembly {

inline constexpr std::string_view kReferenceCountCode = "assembly.reference_count";
inline constexpr std::string_view kUnjoinedRecordCode = "assembly.unjoined_record";

// Appends one occurrence per UFRx occurrence and the join's warnings to the
// inspection. Takes the record lists over; never fails.
void join_assembly_occurrences(AssemblyInspection& inspection, AssemblyRecords records);

}  // namespace plenwick::assembly

// Expanding the resolved occurrence tree into placed instances, depth first
// in pre-order: every instance directly before the instances of the
// sub-assembly it places. Cycles are cut, and the instance and depth budgets
// end the walk with notes in the diagnostics, never with an error.
#pragma once

#include <cstdint>

#include "assembly/resolution.hpp"

namespace plenwick::assembly {

// Appends the instances of the root definition's occurrences, and of every
// sub-assembly below them, to `resolution.instances`; its definitions and
// their references must be complete.
void expand_instances(AssemblyResolution& resolution, std::uint64_t max_instances, std::uint64_t max_depth);

}  // namespace plenwick::assembly

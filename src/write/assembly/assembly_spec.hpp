// The fixed-assembly specification: the assembly's document name and part
// number and its occurrences, each an index into the caller's parts and a
// name. Read from a JSON object or a JSON array in declared order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace plenwick::write {

struct SpecOccurrence {
    std::uint64_t part = 0;
    std::string name;
};

struct AssemblySpec {
    std::string name;
    std::string part_number;
    std::vector<SpecOccurrence> occurrences;
};

// The specification, or the reader's message followed by " at line L column C".
Result<AssemblySpec> parse_assembly_spec(std::string_view text);

}  // namespace plenwick::write

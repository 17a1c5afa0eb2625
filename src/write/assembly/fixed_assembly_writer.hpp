// encode_fixed_assembly's document work: the specification, every input
// part's check, the outline and plan, the plan's checks, and the
// independent inspection that a written assembly must pass.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/assembly/assembly_plan.hpp"
#include "write/guid_source.hpp"

namespace plenwick::write {

inline constexpr std::string_view kExpectedOccurrences = "expected 1..32 occurrences";
inline constexpr std::string_view kInvalidOccurrencePart = "invalid occurrence part index";
inline constexpr std::string_view kUnusedPartInput = "unused part input";

struct PartInput {
    std::string_view filename;
    ByteView data;
};

struct FixedAssembly {
    Bytes document;
    std::string report;  // the plan as compact JSON
};

// The whole call after the module's input caps, in order; the first failure's text.
Result<FixedAssembly> encode_fixed_assembly_document(std::string_view specification, std::span<const PartInput> parts,
                                                     const GuidSource& guids);

// The plan's checks, then the writing steps.
Result<Bytes> write_fixed_assembly(const AssemblyPlan& plan);

// The inspection of a written assembly under "authored-assembly" and the
// demands of check_inspected_assembly.
Status verify_written_assembly(ByteView document, const AssemblyPlan& plan);

}  // namespace plenwick::write

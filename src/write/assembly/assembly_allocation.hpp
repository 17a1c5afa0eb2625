// The assembly recipe profile, written for one part and one occurrence,
// expanded to a plan's occurrences and definitions: records laid out per
// segment with their roles and keys, per-occurrence records and registry
// nodes repeated, member lists rewritten, names, bounds, display planes,
// camera and view state filled in, the segment tables re-planned and the
// reference-stream fields expanded. Pure: no randomness, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "write/assembly/assembly_plan.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

inline constexpr std::string_view kReferenceFieldCensus = "IAM reference field census differs";
// A precondition of the embedded profile that does not hold (a build defect, not an input error).
inline constexpr std::string_view kBrokenAssemblyProfile = "assembly profile precondition broken";

// {"graph", "tables", "ufrx_fields"}.
using AssemblyAllocation = ProfileValue;

Result<AssemblyAllocation> allocate_fixed_assembly(const AssemblyPlan& plan);
// The same over a parsed profile (the embedded one, or a test's edit of it).
Result<AssemblyAllocation> allocate_from_profile(const ProfileValue& profile, const AssemblyPlan& plan);

// The small operations the allocation is made of.
struct NodeCopy {
    std::size_t index = 0;
    std::optional<std::size_t> occurrence;
};
std::vector<NodeCopy> plan_owner_nodes(std::string_view segment, std::size_t n, std::size_t count);
std::string occurrence_text(std::string_view text, std::size_t j);
std::uint64_t grown_capacity(std::uint64_t start, std::uint64_t first, std::uint64_t step, std::uint64_t count);
Result<ProfileValue> allocate_segment_members(const ProfileValue& profile, std::size_t m, std::size_t n);
Status replace_member_list(ProfileValue& records, std::string_view role, std::string_view prefix,
                          const std::vector<std::string>& targets, std::optional<std::uint64_t> framing);
// The reference-stream fields for the plan and the union bounds.
Result<ProfileValue> allocate_ufrx_fields(const ProfileValue& profile, const AssemblyPlan& plan,
                                          const std::array<double, 6>& bounds);

}  // namespace plenwick::write

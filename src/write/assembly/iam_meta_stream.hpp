// The Meta stream of one assembly segment, written from its owner table in
// the allocation: the plain header, then one zstd frame holding the body
// head, sections 1 to 11 (record words, the allocator pair, the type table,
// the class dependencies, the Meta6 key pages and contexts, object owners,
// interfaces, registry endpoints, the reserved block) and the terminal id.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "base/result.hpp"
#include "write/assembly/assembly_plan.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

inline constexpr std::string_view kMissingIamShorts = "missing IAM shorts";
inline constexpr std::string_view kMissingIamSegment = "missing IAM segment";
inline constexpr std::string_view kMissingDependencyClass = "missing IAM dependency class";
inline constexpr std::string_view kDependencyOrderDiffers = "IAM dependency order differs";
inline constexpr std::string_view kInvalidBitmapExtent = "invalid IAM bitmap extent";
inline constexpr std::string_view kInvalidBitmapKind = "invalid IAM bitmap kind";
inline constexpr std::string_view kShortDependencyTable = "IAM class dependency table too short";

// The stored GUID of the first plan segment of that name.
Result<GuidBytes> find_iam_segment(std::span<const SegmentRole> segments, std::string_view name);
// Nodes whose "interface" is the non-negative integer j.
std::uint32_t count_node_interface(const ProfileValue::array_t& nodes, std::uint64_t j);
// The first class whose "guid" equals `value`.
std::optional<std::size_t> find_class_position(const ProfileValue::array_t& classes, const ProfileValue& value);

Result<Bytes> encode_iam_meta6_block(const ProfileValue& meta6);
// `k` is the owner table's position in the allocation's tables; `payloads`
// the segment's record payloads in bulk order.
Result<Bytes> encode_iam_segment(const ProfileValue& owner_table, const AssemblyPlan& plan, std::size_t k,
                                 std::span<const Bytes> payloads);

}  // namespace plenwick::write

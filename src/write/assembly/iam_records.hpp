// The assembly segments' records as written: the graph pass that turns every
// recipe record of the allocation into its payload (fields by their policies,
// or the fixed empty solid-model carrier), and the bulk stream of one segment
// (records with their type index, trailing length and trailer, the terminal
// marker, roots and root pairs) in the major-31 envelope.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "base/struct_writer.hpp"
#include "write/assembly/assembly_plan.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

inline constexpr std::string_view kDuplicateIamRole = "duplicate IAM role";
inline constexpr std::string_view kInvalidIamKey = "invalid IAM key allocation";
inline constexpr std::string_view kUnknownIamRecipe = "unknown IAM record recipe";
inline constexpr std::string_view kUnknownIamPolicy = "unknown IAM field policy";
inline constexpr std::string_view kUnresolvedRegistryReference = "unresolved IAM registry reference";
inline constexpr std::string_view kUnresolvedLocalReference = "unresolved local IAM reference";
inline constexpr std::string_view kIamTargetClassDiffers = "IAM target class differs";
inline constexpr std::string_view kInvalidReferenceNamespace = "invalid IAM reference namespace";
inline constexpr std::string_view kIamRecordBudget = "IAM record budget exceeded";
inline constexpr std::string_view kUnresolvedCarrierHelper = "unresolved carrier helper";
inline constexpr std::string_view kUnknownCarrierOwner = "unknown IAM carrier owner";
inline constexpr std::string_view kUnregisteredIamClass = "unregistered IAM class";
inline constexpr std::string_view kIamClassBudget = "IAM class budget exceeded";
inline constexpr std::string_view kInvalidIamU48 = "invalid IAM u48";
inline constexpr std::string_view kMissingIamWords = "missing IAM words";

// Segment name -> record payloads in record order.
using SegmentPayloads = std::map<std::string, std::vector<Bytes>, std::less<>>;

Result<SegmentPayloads> encode_iam_records(const ProfileValue& graph, const AssemblyPlan& plan);
Result<Bytes> encode_iam_bulk_stream(const ProfileValue& owner_table, const ProfileValue::array_t& records,
                                     std::span<const Bytes> payloads);

// "u48": six little-endian bytes of a non-negative integer below 2^48; other kinds as encode_typed_field.
Status encode_u48_field(StructWriter& out, std::string_view kind, const ProfileValue& value);
// Each element of an array of u32 values.
Status encode_profile_words(StructWriter& out, const ProfileValue& value);
// The empty solid-model carrier payload of record `number` with key `key`.
Bytes empty_carrier_payload(std::string_view segment, std::uint16_t key, std::uint32_t number, std::uint32_t helper);

}  // namespace plenwick::write

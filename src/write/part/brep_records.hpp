// The B-rep segment's fixed-layout records: the two kernel carriers, which
// hold the labelled SAB of the source and the result pass between a carrier
// header and footer, and the shell records that tie the result carrier into
// the segment's geometry list, feature map and history.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kCarrierKeyRequired = "carrier key required";
inline constexpr std::string_view kUnknownShellRole = "unknown BRep shell role";
inline constexpr std::string_view kLabelledSabAbsent = "labelled SAB absent from the write context";
inline constexpr std::string_view kSourceCarrier = "source-carrier";
inline constexpr std::string_view kResultCarrier = "result-carrier";
inline constexpr std::string_view kBrepShell = "brep-shell";
// A kernel carrier record's payload, which parts and assemblies store alike:
// the header (u32 0, `key`, the word of a source or a `result` carrier, the
// record schema), the `sab` bytes, and the trailer (the record's own
// qualified reference, the enabled byte 1, the delta state, a zero byte, the
// history reference, the terminal word).
Bytes carrier_payload(std::uint16_t key, bool result, ByteView sab, std::uint32_t self_reference,
                      std::uint32_t delta_state, std::uint32_t history_reference);
// The payload of a record whose contract is "source-carrier" or "result-carrier".
Result<Bytes> build_carrier_payload(const ProfileRegistry& registry, const ProfileValue& record);
// The payload of a "brep-shell" record.
Result<Bytes> build_shell_payload(const ProfileRegistry& registry, const ProfileValue& record);

}  // namespace plenwick::write

// The kernel carrier record of a part's B-rep segment: a 14-byte header, the
// stored SAB data and an 18-byte trailer. The SAB data is read and summarised,
// not observed field by field.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/limits.hpp"
#include "base/result.hpp"
#include "part/framing_records.hpp"
#include "part/record_walk.hpp"

namespace plenwick::part {

// The schema word of the kernel carrier and the geometry record.
inline constexpr std::uint32_t kRecordSchema = 44;
// The last word of a kernel carrier record.
inline constexpr std::uint32_t kCarrierTerminalWord = 0xFFFFFFFFu;
// The SAB attribute entity type that carries this system's labels.
inline constexpr std::string_view kCustomAttributeType = "ATTRIB_CUSTOM-attrib";

}  // namespace plenwick::part

namespace plenwick::part::detail {

inline constexpr std::string_view kCarrierSchema = "part carrier record schema mismatch";
inline constexpr std::string_view kTruncatedCarrier = "truncated part kernel carrier";
inline constexpr std::string_view kKernelProfile = "part source kernel profile mismatch";
inline constexpr std::string_view kCarrierBoolean = "invalid part carrier Boolean";
inline constexpr std::string_view kCarrierPadding = "invalid part carrier padding";
inline constexpr std::string_view kCarrierTerminal = "invalid part carrier terminal";

// Reads the carrier through `walk` and returns the summary of its SAB data.
Result<PartKernelObservation> observe_kernel_carrier(RecordWalk& walk, ByteView payload,
                                                     const ObservedSpan& payload_source, const Limits& limits,
                                                     std::uint64_t& work);

}  // namespace plenwick::part::detail

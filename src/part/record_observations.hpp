// Typed observations of the records of one framed part segment: records of a
// known class are decoded field by field into named observations with their
// record references resolved, and the B-rep segment's kernel carrier record
// also yields a summary of the SAB model it stores.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/limits.hpp"
#include "base/result.hpp"
#include "part/framing_records.hpp"

namespace plenwick::part {

inline constexpr std::string_view kObservationWorkExhausted = "part observation work limit exhausted";
inline constexpr std::string_view kRecordObservationUnavailable = "part.record_observation_unavailable";

// Fills the records of `segment` in place. One record's failure makes that
// record "unavailable" with a warning; only a work budget standing at 0 after
// a record ends the call.
Status observe_part_records(SegmentFraming& segment, const Limits& limits, std::uint64_t& work);

}  // namespace plenwick::part

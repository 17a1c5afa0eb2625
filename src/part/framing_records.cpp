/*
 * Maps the framing status enums to their words through fixed tables, and tests whether every
 * segment of a list reached framed.
 */
#include "part/framing_records.hpp"

#include <algorithm>

#include "base/enum_words.hpp"

namespace plenwick::part {

namespace {

// Table order must match each enum's declaration order, because the word is found by the
// enumerator's position.
constexpr EnumWords<SegmentStatus, 3> kSegmentWords{{"identity_only", "unavailable", "framed"}};
constexpr EnumWords<LayoutStatus, 4> kLayoutWords{{"unsupported", "observed_layout", "prefix_observed", "unavailable"}};
constexpr EnumWords<Resolution, 4> kResolutionWords{{"null", "stored_record", "sentinel", "unresolved"}};

}  // namespace

std::string_view word(SegmentStatus status) { return kSegmentWords.word(status); }
std::string_view word(LayoutStatus status) { return kLayoutWords.word(status); }
std::string_view word(Resolution resolution) { return kResolutionWords.word(resolution); }

// all_of is true for an empty list, so a part with no segments counts as fully framed here.
bool all_segments_framed(const std::vector<SegmentFraming>& segments) {
    return std::ranges::all_of(segments, [](const SegmentFraming& s) { return s.status == SegmentStatus::framed; });
}

}  // namespace plenwick::part

#include "part/framing_records.hpp"

#include <algorithm>
#include <array>

namespace plenwick::part {

namespace {

constexpr std::array<std::string_view, 3> kSegmentWords{"identity_only", "unavailable", "framed"};
constexpr std::array<std::string_view, 4> kLayoutWords{"unsupported", "observed_layout", "prefix_observed",
                                                       "unavailable"};
constexpr std::array<std::string_view, 4> kResolutionWords{"null", "stored_record", "sentinel", "unresolved"};

}  // namespace

std::string_view status_word(SegmentStatus status) { return kSegmentWords[static_cast<std::size_t>(status)]; }
std::string_view status_word(LayoutStatus status) { return kLayoutWords[static_cast<std::size_t>(status)]; }
std::string_view resolution_word(Resolution r) { return kResolutionWords[static_cast<std::size_t>(r)]; }

bool all_segments_framed(const std::vector<SegmentFraming>& segments) {
    return std::ranges::all_of(segments, [](const SegmentFraming& s) { return s.status == SegmentStatus::framed; });
}

}  // namespace plenwick::part

// The ownership tree of a display segment: groups list their children by
// local tag and every child names its owner the same way. Building it proves
// that forward and back references match, that no record has two parents and
// that no owner chain is cyclic or deeper than the nesting limit; it also
// indexes the decoded records by ordinal for the item decoder.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "drawing/inventory.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kAmbiguousDisplayObservation = "ambiguous display observation";
inline constexpr std::string_view kInvalidDisplayReferences = "invalid display references";
inline constexpr std::string_view kMultipleDisplayParents = "duplicate/multiple display parents";
inline constexpr std::string_view kOwnerBacklinkMismatch = "display owner backlink mismatch";
inline constexpr std::string_view kDanglingDisplayChild = "dangling display child";
inline constexpr std::string_view kOwnerLacksForwardReference = "display owner lacks matching forward reference";
inline constexpr std::string_view kCyclicDisplayOwnership = "cyclic/deep display ownership";

inline constexpr std::string_view kDisplayGroupInterpretation = "display_group_candidate";

using DisplayRecordIndex = std::map<std::uint64_t, const DrawingRecord*>;

struct DisplayOwnership {
    DisplayRecordIndex records;                       // decoded records by ordinal
    std::set<std::uint64_t> stored_ordinals;          // every stored record
    std::set<std::uint64_t> cross_segment_groups;     // groups with a child outside the segment
};

// One visit per record, charged at once; a repeated ordinal is ambiguous.
Result<DisplayRecordIndex> index_display_observations(std::span<const DrawingRecord> records,
                                                      std::uint64_t& visits);

Result<DisplayOwnership> build_display_ownership(const DrawingSegment& segment, std::uint64_t& visits,
                                                 std::uint64_t max_depth);

}  // namespace plenwick::drawing

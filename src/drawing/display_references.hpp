// Following a display reference of one segment to the one decoded record of
// another segment that it names: through the referring segment's tables 10
// (reference), 8 (object revision) and 7 (target segment and context
// revision), the revision binding, and the target's records indexed by
// object key. Resolutions and object indexes are memoised per reader; all of
// it is charged to the reader's reference-visit counter.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/guid.hpp"
#include "base/result.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kNullDisplayBinding = "null display binding";
inline constexpr std::string_view kMissingPlacementMetadata = "missing placement metadata";
inline constexpr std::string_view kMissingDisplaySegment = "missing display segment";
inline constexpr std::string_view kUnsupportedDisplaySegment = "ambiguous or unsupported display segment";
inline constexpr std::string_view kObjectKeyNotDecoded = "display object key is not decoded";
inline constexpr std::string_view kAmbiguousObjectKey = "ambiguous display object key";

inline constexpr std::uint8_t kReferenceTableKind = 10;
inline constexpr std::uint8_t kObjectRevisionTableKind = 8;
inline constexpr std::uint8_t kTargetSegmentTableKind = 7;
inline constexpr std::uint64_t kReferenceEntryWidth = 8;
inline constexpr std::uint64_t kObjectRevisionEntryWidth = 20;
inline constexpr std::uint64_t kTargetSegmentEntryWidth = 32;

struct DisplayObjectKey {
    std::uint32_t header_flags = 0;
    std::uint16_t object_id = 0;
    auto operator<=>(const DisplayObjectKey&) const = default;
};

struct ResolvedDisplayObject {
    std::vector<SpanEvidence> sources;  // tables 10, 8, 7, the revision check's, the record
    const DrawingSegment* segment = nullptr;
    const DrawingRecord* record = nullptr;
    bool revision_verified = false;
};

// A null record marks a key held by two or more records: ambiguous for good.
using DisplayObjectIndex = std::map<DisplayObjectKey, const DrawingRecord*>;

// Segment ids are kept as their stored bytes: the text form is a one-to-one
// image of them, so the maps resolve the same keys.
struct DisplayReferenceCache {
    using ResolutionKey = std::tuple<GuidBytes, std::uint32_t, std::string>;
    std::map<GuidBytes, DisplayObjectIndex> object_indexes;
    std::map<ResolutionKey, std::variant<ResolvedDisplayObject, std::string>> resolutions;
};

Result<ResolvedDisplayObject> resolve_display_reference(const DrawingInventory& inventory,
                                                        const DrawingSegment& referring, std::uint32_t reference,
                                                        std::string_view expected_type, std::uint64_t& visits,
                                                        DisplayReferenceCache& cache);

}  // namespace plenwick::drawing

// Framing of a part's whole segment database under the one profile it
// supports: the database header, the revision table, the registry, every
// Meta stream's identity, and each registry entry's Meta and bulk streams.
// Damage to a database-wide stream ends the framing; a segment that does not
// fit is kept "unavailable" with its reason and the next one is framed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/limits.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/document_inventory.hpp"
#include "inspect/stream_entry.hpp"
#include "part/framing_records.hpp"

namespace plenwick::part {

inline constexpr std::string_view kUnsupportedSchema = "unsupported part database schema";
inline constexpr std::string_view kUnsupportedRevisionVersion = "unsupported part revision table version";
inline constexpr std::string_view kDuplicateRevision = "duplicate part revision identity";
inline constexpr std::string_view kUnsupportedSelector = "unsupported revision payload selector";
inline constexpr std::string_view kUnsupportedSegment = "Unsupported part segment profile; no version fallback";
inline constexpr std::string_view kDuplicateRegistryIdentity = "duplicate registry identity";
inline constexpr std::string_view kMetaOwner = "Meta owner is missing or ambiguous";
inline constexpr std::string_view kDisplayNames = "Meta/registry display names disagree";
inline constexpr std::string_view kMissingBulk = "Missing paired B stream";
inline constexpr std::string_view kMetaBodyForm = "major31 Meta body form/codec mismatch";
inline constexpr std::string_view kSegmentUnavailable = "part.segment_unavailable";

struct PartRevision {
    std::string revision_id;
    std::optional<Bytes> payload;  // the selector byte and the bytes it announces
    ObservedSpan source;
    std::uint32_t revision_word = 0;
    std::uint16_t revision_marker = 0;
};

// What the framing reads (borrowed) and the lists it fills.
struct PartFramingContext {
    const std::vector<inspect::DatabaseEntry>& databases;  // exactly one
    std::vector<WireObservation>& database_observations;
    std::vector<PartRevision>& revisions;
    std::vector<WireObservation>& registry_observations;
    std::vector<SegmentFraming>& segments;
    std::vector<ObservedSpan>& unframed_streams;
    const cfb::CompoundFile& file;
    const Limits& limits;
    SharedText source_id;
    std::uint64_t& work_budget;
    const std::vector<inspect::StreamEntry>& streams;
    std::uint64_t& inflated_budget;
};

// Success, or the text of the failure that ended the framing; what was
// written to the lists before it stays there.
Status frame_part_database(PartFramingContext& context);

}  // namespace plenwick::part

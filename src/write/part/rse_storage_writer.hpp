// write_rse_storage: every stream of a new part's segment database. The
// document-level streams come first; then, owner by owner of the filled
// profile, each record's payload (from its recipe or its fixed-layout
// builder) is framed into the owner's bulk stream and described in its Meta
// stream; the segment registry closes the map, which a stream census checks.
#pragma once

#include <cstddef>
#include <string_view>

#include "write/output_container.hpp"
#include "write/part/document_metadata.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kMissingConstructor = "missing constructor {}";
inline constexpr std::string_view kRecordClassMissing = "record class missing from descriptor table";
inline constexpr std::string_view kRecordBudget = "record encoding budget exceeded";
inline constexpr std::string_view kStreamCensusDiffers = "stream census differs";
inline constexpr std::size_t kMaxRecordPayload = 1000000;

// The payload of one profile record, before the record budget.
Result<Bytes> build_record_payload(const ProfileRegistry& registry, const ProfileValue& record);

// The position of the record's class among its owner's classes, and the
// record budget on that position and the payload.
Result<std::uint8_t> record_class_index(const ProfileValue& owner, const ProfileValue& record, std::size_t payload);

Result<OutputStreams> write_rse_storage(const ProfileRegistry& registry, const WallClock& clock = system_wall_clock);

}  // namespace plenwick::write

// Meta streams as the part writer emits them: the plain header naming the
// segment, then one zstd frame holding the body head, sections 1 to 11 and
// the terminal id. Forward sections carry a span after their elements and
// the backward ones are joined by those spans, so the reader can walk
// sections 11 down to 5 from the terminal id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kUnqualifiedAllocatorOffset = "unqualified allocator offset";
inline constexpr std::string_view kDuplicateClassGuid = "duplicate class GUID";
inline constexpr std::string_view kInvalidDependencyRole = "invalid dependency role";
inline constexpr std::string_view kAbsentDependencyClass = "absent dependency class";
inline constexpr std::string_view kInvalidDependencyClass = "invalid dependency class";
inline constexpr std::string_view kDependencyNotOrdered = "class dependency is not topologically ordered";
inline constexpr std::string_view kDependencyTableTooShort = "class dependency table too short";
inline constexpr std::string_view kUnqualifiedReservedPrefix = "unqualified Meta6 reserved prefix";
inline constexpr std::string_view kTerminalKeyAbsent = "Meta6 terminal key absent";
inline constexpr std::string_view kInvalidObjectOwner = "invalid object owner";
inline constexpr std::string_view kUnknownAppRootTableLength = "unknown App root table length";
inline constexpr std::string_view kMetaTerminalGuid = "9744e6a4-11d1-8dd8-0008-2998bedddc09";

using EndpointList = std::span<const ProfileValue* const>;

// What one owner's Meta stream is built from besides the registry.
struct MetaOwnerInput {
    const ProfileValue& owner;                         // the owner's profile object
    std::span<const std::uint32_t> record_lengths;     // payload lengths in bulk order
    EndpointList endpoints;                            // the profile endpoints whose "owner" is this owner
};

// Endpoints whose "interface_index" is the non-negative integer `index`.
std::uint32_t count_interface_index(EndpointList endpoints, std::uint64_t index);

// The whole stored Meta stream of one owner; the first failure in build order
// is the one reported.
Result<Bytes> write_meta_stream(const ProfileRegistry& registry, const MetaOwnerInput& input);

}  // namespace plenwick::write

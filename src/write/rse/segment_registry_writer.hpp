// The segment registry as the part writer emits it: one entry per segment
// owner (state words, type name, items for the segments it points into,
// nodes for its endpoints), then the two global GUID lists the nodes index.
#pragma once

#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

inline constexpr std::string_view kRegistryCensusDiffers = "global registry GUID role census differs";
inline constexpr std::string_view kObjectOwnerAbsent = "object owner absent";
inline constexpr std::string_view kMissingObjectSlot = "missing object slot";
// The distinct target classes and context GUIDs the endpoints of a part name.
inline constexpr std::size_t kRegistryTargetClasses = 19;
inline constexpr std::size_t kRegistryContexts = 13;

// The bytes of "/RSeStorage/RSeSegInfo" for the registry's profile.
Result<Bytes> write_segment_registry(const ProfileRegistry& registry);

}  // namespace plenwick::write

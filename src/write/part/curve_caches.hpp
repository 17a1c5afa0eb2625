// The graphics segment's two curve caches, records without a recipe that
// hold the part's bounds: the authored box widened by 1e-8 cm on each side.
#pragma once

#include "write/profile/registry.hpp"

namespace plenwick::write {

// The body bytes of a "graphics-curves" record.
Result<Bytes> fill_graphics_records(const ProfileRegistry& registry, const ProfileValue& record);

}  // namespace plenwick::write

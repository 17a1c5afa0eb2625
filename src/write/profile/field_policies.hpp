// Recipe field policies: turns one profile record with a recipe into its
// payload bytes, each field's value computed by its policy from the field,
// the record, the profile and the write context, then encoded by its kind.
#pragma once

#include "write/profile/registry.hpp"

namespace plenwick::write {

Result<Bytes> resolve_recipe_fields(const ProfileRegistry& registry, const ProfileValue& record);

}  // namespace plenwick::write

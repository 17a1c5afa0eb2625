// Rebuilds the profile's graphics segment for an analytic part: the box's
// per-face and per-edge display entities, draws and bindings are removed,
// and one entity, one draw and (for faces) one binding record are appended
// per solid face and edge from the validated display, with the two draw
// groups' member lists naming the new entities.
#pragma once

#include "write/part/part_document.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

// The complete profile with its graphics records rewritten. The display must
// have passed validate_display against the same solid.
Result<ProfileValue> write_part_graphics(const Solid& solid, const Display& display);

// The same rewrite over a given profile (the embedded one in production).
Result<ProfileValue> rewrite_part_graphics(ProfileValue profile, const Solid& solid, const Display& display);

}  // namespace plenwick::write

// The box-shaped values of the part recipe: the authored box model's eight
// corners, the rectangles of the three work planes, the fixed lines of the
// three work axes, and the value of every recipe field whose policy is
// "geometry". Every value is in the box model's units (centimetres).
#pragma once

#include <array>
#include <cstdint>

#include "solid/sab/sab_model.hpp"
#include "write/profile/registry.hpp"

namespace plenwick::write {

using Corner = std::array<double, 3>;

// Corners numbered by bits (x, y, z), 0 the minimum and 1 the maximum on
// that axis: 0 (0,0,0), 1 (1,0,0), 2 (1,1,0), 3 (0,1,0), 4 (0,0,1),
// 5 (1,0,1), 6 (1,1,1), 7 (0,1,1).
Result<std::array<Corner, 8>> box_corners(const sab::SabModel& model);

struct WorkplaneRectangle {
    Corner low;   // (u_lo, v_lo, 0)
    Corner high;  // (u_hi, v_hi, 0)
};
// Slot 0 is YZ (u = y, v = z), 1 is XZ (u = -x, v = z), 2 is XY.
Result<WorkplaneRectangle> workplane_extents(const sab::SabModel& model, std::uint64_t slot);

// The value of a "geometry" field of `recipe`: a JSON number, an integer for
// kind "u32", null for a non-finite number.
Result<ProfileValue> resolve_geometry_field(const ProfileRegistry& registry, const ProfileValue& recipe,
                                            const ProfileValue& field);

}  // namespace plenwick::write

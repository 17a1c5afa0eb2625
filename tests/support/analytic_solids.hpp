// Boundary descriptions of small analytic solids, in millimetres, for the
// authoring tests, the round trips and the fuzz seeds.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "solid/author/analytic_solid.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::testkit {

// A right prism over a counter-clockwise polygon in the xy plane, from z = 0
// to z = height: every face a plane, every edge a line with parameters
// [0, length]. Bottom vertices 0..n-1, top n..2n-1; edges: bottom i, top i,
// vertical i at 3i, 3i+1, 3i+2; faces: bottom, top, then side i.
author::Solid prism_solid(const std::vector<std::pair<double, double>>& polygon, double height);

// The cube of side `side` at the origin: 8 vertices, 12 edges, 6 faces.
author::Solid cube_solid(double side = 10);
// An L-shaped prism: six side faces, one of them concave-cornered.
author::Solid l_prism_solid();
// A circular cylinder on the z axis: two full-circle rim edges, one seam edge
// used twice by the side face, planar caps.
author::Solid cylinder_solid(double radius = 10, double height = 20);
// A 40 x 30 x 5 plate with a through hole of radius 5: the caps carry an
// inner loop each, the hole is a reversed cylinder face with its own seam.
author::Solid plate_with_hole_solid();
// A cylinder whose top is cut by a plane tilted 30 degrees about y: its top
// rim is an ellipse of ratio cos 30.
author::Solid slanted_cylinder_solid();

// The reader derives a cone's major radius from its major axis; an author
// sets it from the radius. Since a surface's seam direction need only be of
// unit length to within 1e-9, read back the two agree to a relative 2e-9.
inline constexpr double kConeRadiusTolerance = 2e-9;

// The first way in which entities read back differ from the authored ones
// they were written from, or nullopt: index, name, attribute, semantic ID and
// kind (a cone's major radius within kConeRadiusTolerance), and the fields of
// raw entities. Entities past the authored ones are not looked at.
std::optional<std::string> authored_entity_difference(const std::vector<sab::SabEntity>& authored,
                                                      const std::vector<sab::SabEntity>& read);

}  // namespace plenwick::testkit

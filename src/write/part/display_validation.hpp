// The checks that keep the graphics records built from a specification's
// display well formed and bounded: counts against the solid, mesh and
// polyline consistency, finite bounded values, one total budget, and the
// solid's vertices inside the display bounds.
#pragma once

#include <span>

#include "base/result.hpp"
#include "write/part/part_document.hpp"

namespace plenwick::write {

inline constexpr std::string_view kDisplayTopologyDiffers = "display topology/bounds differs";
inline constexpr std::string_view kInvalidDisplayMesh = "invalid display mesh/budget";
inline constexpr std::string_view kInvalidDisplayEdge = "invalid display edge/budget";
inline constexpr std::string_view kDisplayAggregateDiffers = "display aggregate budget or solid bounds differs";

// Success, or the text of the first rule that fails.
Status validate_display(const Display& display, const Solid& solid);

// True when some point is not finite and within 1e7, or lies outside the
// display bounds widened by 0.02 on each side.
bool check_display_points(std::span<const Point> points, const Display& display);

}  // namespace plenwick::write

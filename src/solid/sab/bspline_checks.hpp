// The numeric rules of a well-formed clamped NURBS: degree, distinct knots
// with multiplicities, pole and weight counts, finite coordinates, positive
// weights, a non-negative fit tolerance and a range inside the knot domain.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::sab {

inline constexpr std::uint64_t kMaxBSplineDegree = 16;
inline constexpr std::size_t kMaxBSplineKnots = 4096;       // distinct values
inline constexpr std::uint64_t kMaxExpandedKnots = 65536;  // the sum of multiplicities
inline constexpr std::uint64_t kMaxBSplinePoles = 1000000;

// The verdict of validate_bspline_knots without building the expanded vector.
Status check_bspline_knots(std::uint64_t degree, std::span<const double> knots,
                           std::span<const std::uint64_t> multiplicities, std::uint64_t pole_count);
// The expanded knot vector: each distinct value repeated by its multiplicity.
Result<std::vector<double>> validate_bspline_knots(std::uint64_t degree, std::span<const double> knots,
                                                   std::span<const std::uint64_t> multiplicities,
                                                   std::uint64_t pole_count);

Status check_bspline_curve_range(const BSplineCurve& curve);
Status check_bspline_surface_range(const BSplineSurface& surface);

// The first present bound, start first, that is not finite or lies outside
// the first and last knot; `knots` must not be empty.
std::optional<double> find_bound_outside_knots(const ParameterRange& range, std::span<const double> knots);

}  // namespace plenwick::sab

// Placement matrices: where a thing sits in its parent's frame. Sixteen
// doubles held as four rows of four; points are column vectors, so the
// translation is the fourth column and the fourth row is exactly 0 0 0 1.
#pragma once

#include <array>
#include <string_view>

#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace plenwick {

struct PlacementMatrix {
    std::array<double, 16> values{};  // row-major: element (r, c) is values[4r + c]

    double at(int row, int column) const { return values[4 * row + column]; }
    double& at(int row, int column) { return values[4 * row + column]; }
    static PlacementMatrix identity();
    bool operator==(const PlacementMatrix&) const = default;
};

inline constexpr std::string_view kPlacementInvalid = "placement is not a finite affine matrix";

// Every element finite, the fourth row exactly 0, 0, 0, 1 (negative zeros
// pass). No tolerance and no test of the linear block.
Status validate_placement(const PlacementMatrix& m);

// a·b, each element summed left to right over k without fused multiply-add,
// so results are reproducible across compilers; both inputs and the product
// must pass validate_placement.
Result<PlacementMatrix> compose_placements(const PlacementMatrix& a, const PlacementMatrix& b);

// Four arrays of four numbers, rows in order; a non-finite element is null.
void write_json(JsonWriter& w, const PlacementMatrix& m);

}  // namespace plenwick

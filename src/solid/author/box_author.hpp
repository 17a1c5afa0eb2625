// author_box: the exact solid of an axis-aligned box given in millimetres, as
// an 86-entity model in a fixed layout that the box check accepts.
#pragma once

#include <array>

#include "solid/sab/authoring_error.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::author {

struct BoxModel {
    sab::SabModel model;
    std::array<double, 3> size{};    // millimetres, as given
    std::array<double, 3> origin{};  // the minimum corner, millimetres, as given
};

// The format label of an authored box's metadata.
inline constexpr const char* kBoxFormatLabel = "authored-asm23200-metric-box";

// `size`: extents along x, y, z; `origin`: the minimum corner; both millimetres.
// The model has passed build_sab_model and validate_box_profile.
sab::AuthoringResult<BoxModel> author_box(const std::array<double, 3>& size, const std::array<double, 3>& origin);

}  // namespace plenwick::author

// validate_box_profile: is a model exactly an authored axis-aligned box? One
// solid, one shell, six planar faces with four-edged loops, twelve straight
// edges and eight corners, in the write profile. A strict check, never a
// repair: the first violation ends it with a fixed message and no entity index.
#pragma once

#include <array>

#include "solid/sab/authoring_error.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::author {

struct BoxProfileSummary {
    std::array<double, 3> min_mm{};  // model-unit bounds times 10
    std::array<double, 3> max_mm{};
    double volume_mm3 = 0;           // product of the model-unit extents, times 1000
    bool operator==(const BoxProfileSummary&) const = default;
};

// The entity count of every authored box.
inline constexpr std::size_t kBoxEntityCount = 86;

sab::AuthoringResult<BoxProfileSummary> validate_box_profile(const sab::SabModel& model);

}  // namespace plenwick::author

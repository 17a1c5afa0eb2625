// World-space geometry of the drawable record kinds of a display list.
#pragma once

#include <optional>

#include "drawing/display_items.hpp"

namespace plenwick::drawing {

struct DrawableContext {
    const PlacementMatrix& transform;  // the world transform of the record
    const DrawingFonts& fonts;
    std::uint64_t& visits;
    DrawingBudget& budget;
};

// None when the record is not of a drawable kind.
std::optional<Result<ItemGeometry>> build_drawable(const DrawableContext& c, const DrawingRecord& r);

}  // namespace plenwick::drawing

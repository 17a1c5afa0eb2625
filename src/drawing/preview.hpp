// The preview of a drawing: the scene's spaces as they are, except that each
// display item's style is taken out of the item and stored once per space
// among the space's distinct styles (equal when their JSON texts are equal),
// the item keeping its index. The preview borrows the scene, which must
// outlive it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "drawing/scene.hpp"

namespace plenwick::drawing {

struct PreviewSpace {
    const SceneSpace* space = nullptr;
    std::vector<std::uint64_t> style_indices;  // one per display item
    std::vector<const ItemStyle*> styles;      // in order of first use
};

struct DrawingPreview {
    const DrawingScene* scene = nullptr;
    std::vector<PreviewSpace> spaces;
};

void write_json(JsonWriter& w, const DrawingPreview& preview);

// Fails when one style text, or the distinct style texts of all spaces
// together, pass max_output_bytes.
Result<DrawingPreview> build_drawing_preview(const DrawingScene& scene, const DrawingLimits& limits);

}  // namespace plenwick::drawing

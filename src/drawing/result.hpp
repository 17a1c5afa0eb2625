// The drawing result: inventory metadata, sheets, preview, images and the
// inventory's diagnostics as one compact JSON text, written in one pass
// through a writer capped at max_output_bytes; and the whole read of a
// drawing that produces it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "drawing/images.hpp"
#include "drawing/inventory.hpp"
#include "drawing/preview.hpp"
#include "drawing/sheets.hpp"

namespace plenwick::drawing {

inline constexpr std::uint32_t kDrawingApiVersion = 1;
inline constexpr std::uint32_t kDrawingWireVersion = 2;
inline constexpr std::string_view kDrawingRequired = "identified IDW document required";

// Borrows every record it names.
struct DrawingResult {
    const DrawingInventory& inventory;
    const DrawingSheets& sheets;
    const DrawingPreview& preview;
    const std::vector<DrawingImage>& images;
    std::vector<const Diagnostic*> diagnostics;  // the inventory's, then each segment's
};

// The inventory's own diagnostics, then each segment's, in inventory order.
std::vector<const Diagnostic*> gather_drawing_diagnostics(const DrawingInventory& inventory);

void serialize_drawing_result(const DrawingResult& result, JsonWriter& w);

// Inventory, document-kind test, sheets, scene, images, preview and the
// result text within max_output_bytes; the first error text ends the read.
Result<std::string> read_drawing(ByteView data, std::string_view source_id, const Limits& limits,
                                 const DrawingLimits& drawing_limits);

}  // namespace plenwick::drawing

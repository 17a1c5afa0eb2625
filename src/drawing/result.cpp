/*
 * Runs the whole read of a drawing and writes it as one JSON text. The inventory comes first, and
 * its failure or a non-drawing kind ends the read with an error. Sheets and scene are returned as
 * values rather than errors. Images, the preview and the final writer can each end the read with
 * their error. DrawingResult only borrows these locals and points into the inventory's
 * diagnostics, so all of them stay alive in this function until the text is finished.
 */
#include "drawing/result.hpp"

#include "drawing/budget.hpp"
#include "drawing/scene.hpp"

namespace plenwick::drawing {

// The pointers stay valid only while the inventory and its diagnostic vectors are neither
// destroyed nor changed.
std::vector<const Diagnostic*> gather_drawing_diagnostics(const DrawingInventory& inventory) {
    std::vector<const Diagnostic*> all;
    for (const Diagnostic& d : inventory.diagnostics) all.push_back(&d);
    for (const DrawingSegment& segment : inventory.segments)
        for (const Diagnostic& d : segment.diagnostics) all.push_back(&d);
    return all;
}

void serialize_drawing_result(const DrawingResult& result, JsonWriter& w) {
    w.begin_object();
    w.field("api_version", kDrawingApiVersion);
    w.field("wire_version", kDrawingWireVersion);
    w.field("source_sha256", result.inventory.source_sha256);
    w.key("metadata");
    write_json(w, result.inventory.document);
    w.key("sheets");
    write_json(w, result.sheets);
    w.key("preview");
    // The preview reads the scene through its stored pointer, so the scene must still be alive
    // here.
    write_json(w, result.preview);
    w.key("images");
    w.begin_array();
    for (const DrawingImage& image : result.images) write_json(w, image);
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (const Diagnostic* d : result.diagnostics) write_json(w, *d);
    w.end_array();
    w.end_object();
}

Result<std::string> read_drawing(ByteView data, std::string_view source_id, const Limits& limits,
                                 const DrawingLimits& drawing_limits) {
    // Everything built below borrows from this inventory.
    PW_ASSIGN_OR_RETURN(const DrawingInventory inventory, inventory_drawing(data, source_id, limits, drawing_limits));
    if (inventory.document.identification.kind != inspect::DocumentKind::drawing)
        return Error(std::string(kDrawingRequired));
    const DrawingSheets sheets = read_drawing_sheets(inventory, limits, drawing_limits);
    const DrawingScene scene = read_drawing_scene(inventory, limits, drawing_limits);
    PW_ASSIGN_OR_RETURN(const std::vector<DrawingImage> images,
                        collect_embedded_images(data, scene, limits, drawing_limits));
    std::vector<const Diagnostic*> diagnostics = gather_drawing_diagnostics(inventory);
    // The preview points into scene, which lives until this function returns and so outlasts the
    // serialization.
    PW_ASSIGN_OR_RETURN(const DrawingPreview preview, build_drawing_preview(scene, drawing_limits));
    PW_ASSIGN_OR_RETURN(JsonWriter w, new_bounded_json_writer(drawing_limits));
    serialize_drawing_result({inventory, sheets, preview, images, std::move(diagnostics)}, w);
    // Yields the text, or the writer's error when the output passed its bound.
    return std::move(w).finish();
}

}  // namespace plenwick::drawing

// The record decoders, one per interpretation. Each reads one payload
// through the field readers and leaves its fields in the context, or
// returns one error text. Which decoder reads which record is the
// interpretation table's choice.
#pragma once

#include "base/result.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

using RecordDecoder = Status (*)(RecordDecodeContext&);

// Stored geometry primitives.
Status read_stored_line(RecordDecodeContext& ctx);
Status read_stored_arc(RecordDecodeContext& ctx);
Status read_stored_arc_fillable(RecordDecodeContext& ctx);
Status read_stored_circle(RecordDecodeContext& ctx);
Status read_stored_circle_fillable(RecordDecodeContext& ctx);
Status read_display_group(RecordDecodeContext& ctx);
Status read_stored_polyline(RecordDecodeContext& ctx);
Status read_stored_ellipse(RecordDecodeContext& ctx);
Status read_stored_triangles(RecordDecodeContext& ctx);

// Sheets, placements, displays, images, texts, markers, view bitmaps.
Status read_sheet_placement(RecordDecodeContext& ctx);
Status read_table_display(RecordDecodeContext& ctx);
Status read_border_placement(RecordDecodeContext& ctx);
Status read_sketch_placement(RecordDecodeContext& ctx);
Status read_sheet_space(RecordDecodeContext& ctx);
Status read_view_placement(RecordDecodeContext& ctx);
Status read_local_display(RecordDecodeContext& ctx);
Status read_leader_display(RecordDecodeContext& ctx);
Status read_stored_image(RecordDecodeContext& ctx);
Status read_stored_text(RecordDecodeContext& ctx);
Status read_stored_point_marker(RecordDecodeContext& ctx);
Status read_stored_view_bitmap(RecordDecodeContext& ctx);
Status read_sheet_name(RecordDecodeContext& ctx);
Status read_document_sheet_list(RecordDecodeContext& ctx);
Status read_sheet_segment_links(RecordDecodeContext& ctx);

// Appearance.
Status read_display_attributes(RecordDecodeContext& ctx);
Status read_layer_binding(RecordDecodeContext& ctx);
Status read_display_color_record(RecordDecodeContext& ctx);
Status read_display_boolean(RecordDecodeContext& ctx);
Status read_stroke_override(RecordDecodeContext& ctx);
Status read_layer_definition(RecordDecodeContext& ctx);
Status read_font_table(RecordDecodeContext& ctx);

// Splines (spline.hpp holds the checks the decoder shares with display items).
Status read_stored_spline(RecordDecodeContext& ctx);

}  // namespace plenwick::drawing

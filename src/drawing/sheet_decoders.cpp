// Records that organise a drawing: sheet lists, links and names, sheet
// spaces, placements of views, borders, sketches and tables, annotation
// displays, stored texts, point markers, placed images and view bitmaps.
#include "drawing/decoders.hpp"
#include "drawing/field_readers.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

inline constexpr std::string_view kUnknownPlacementBranch = "unknown drawing placement branch";
inline constexpr std::string_view kUnknownTableSuffix = "unknown table display suffix";
inline constexpr std::string_view kUnknownBorderSuffix = "unknown drawing border suffix";
inline constexpr std::string_view kUnknownSketchSuffix = "unknown sheet sketch suffix";
inline constexpr std::string_view kUnknownSpaceBranch = "unknown drawing space branch";
inline constexpr std::string_view kUnknownViewSuffix = "unknown view placement suffix";
inline constexpr std::string_view kUnknownLocalDisplayBranch = "unknown local annotation display branch";
inline constexpr std::string_view kUnknownTextSuffix = "unknown drawing text suffix";
inline constexpr std::string_view kUnsupportedViewBitmapProfile = "unsupported view bitmap profile";
inline constexpr std::string_view kUnknownRgbaLayout = "unknown RGBA view bitmap layout";
inline constexpr std::string_view kUnknownViewBitmapLayout = "unknown view bitmap layout";
inline constexpr std::string_view kViewBitmapDimensions = "view bitmap dimensions exceed profile";
inline constexpr std::string_view kUnknownRgbaSuffix = "unknown RGBA view bitmap suffix";

// Bytes skipped unread at the start of placements, local displays and stored images.
inline constexpr std::uint64_t kPlacementSkipBytes = 15;
// The u16 that must precede the dimensions in the marked_rgba layout; any other value fails with
// kUnknownRgbaLayout.
inline constexpr std::uint16_t kRgbaBitmapMark = 0x0101;
// A fixed cap of the format, not one of the caller's limits.
inline constexpr std::uint64_t kMaxViewBitmapPixels = 16777216;
// The budget is charged one field value per 1024 pixels, rounded up; for example, 1000×1000 =
// 1,000,000 pixels charge 977, and the 16777216-pixel cap charges 16384.
inline constexpr std::uint64_t kPixelsPerFieldValue = 1024;

// The common form of placements; used alone it accepts trailing bytes.
Status read_placement_prefix(RecordDecodeContext& ctx) {
    PW_TRY(ctx.payload.skip_bytes(kPlacementSkipBytes));
    PW_TRY(read_reference_list_field(ctx, "references_unresolved"));
    PW_TRY(read_word_field(ctx, "display_reference"));
    // The branch byte sits between the display and definition references; any value other than 1
    // fails the record.
    PW_TRY(expect_u8(ctx, 1, kUnknownPlacementBranch));
    PW_TRY(read_word_field(ctx, "definition_reference"));
    return read_transform_field(ctx);
}

// A placement, the byte 1, then one or more words, then the end.
Status read_suffixed_placement(RecordDecodeContext& ctx, std::string_view failure,
                               std::initializer_list<std::string_view> words) {
    PW_TRY(read_placement_prefix(ctx));
    PW_TRY(expect_u8(ctx, 1, failure));
    for (std::string_view word : words) PW_TRY(read_word_field(ctx, word));
    return ctx.payload.finish_structure();
}

// Unlike the placement, the branch byte follows the definition reference and
// no transform follows.
Status read_local_display_prefix(RecordDecodeContext& ctx) {
    PW_TRY(ctx.payload.skip_bytes(kPlacementSkipBytes));
    PW_TRY(read_reference_list_field(ctx, "references_unresolved"));
    PW_TRY(read_word_field(ctx, "display_reference"));
    PW_TRY(read_word_field(ctx, "definition_reference"));
    return expect_u8(ctx, 1, kUnknownLocalDisplayBranch);
}

}  // namespace

// The bare prefix, so any bytes after the transform are accepted.
Status read_sheet_placement(RecordDecodeContext& ctx) { return read_placement_prefix(ctx); }

Status read_table_display(RecordDecodeContext& ctx) {
    return read_suffixed_placement(ctx, kUnknownTableSuffix, {"table_suffix_reference_unresolved"});
}

Status read_border_placement(RecordDecodeContext& ctx) {
    return read_suffixed_placement(ctx, kUnknownBorderSuffix,
                                   {"border_suffix_reference_unresolved", "border_other_reference_unresolved"});
}

Status read_sketch_placement(RecordDecodeContext& ctx) {
    return read_suffixed_placement(ctx, kUnknownSketchSuffix, {"sketch_suffix_reference_unresolved"});
}

// After the placement prefix come a branch byte of 1, a u32 that must be 2 and four doubles; the
// structure must end after them.
Status read_sheet_space(RecordDecodeContext& ctx) {
    PW_TRY(read_placement_prefix(ctx));
    PW_TRY(expect_u8(ctx, 1, kUnknownSpaceBranch));
    PW_TRY(expect_u32(ctx, 2));
    PW_TRY(read_f64_list_field(ctx, "origin_and_extent_candidate", 4));
    return ctx.payload.finish_structure();
}

Status read_view_placement(RecordDecodeContext& ctx) {
    PW_TRY(read_placement_prefix(ctx));
    PW_TRY(expect_u8(ctx, 1, kUnknownViewSuffix));
    PW_TRY(read_word_field(ctx, "view_definition_copy_unresolved"));
    PW_TRY(read_word_field(ctx, "view_flags_unresolved"));
    PW_TRY(read_reference_list_field(ctx, "view_references_unresolved"));
    PW_TRY(read_reference_list_field(ctx, "view_auxiliary_references_unresolved"));
    // Profile flags decide the layout: one adds a third reference list, and another adds 16
    // skipped bytes after the six bitmap bounds.
    if (ctx.profile.view_has_other_references)
        PW_TRY(read_reference_list_field(ctx, "view_other_references_unresolved"));
    PW_TRY(read_text_field(ctx, "view_name_unresolved"));
    PW_TRY(read_word_field(ctx, "view_bitmap_reference"));
    PW_TRY(read_word_field(ctx, "view_style_unresolved"));
    PW_TRY(read_f64_list_field(ctx, "view_bitmap_bounds", 6));
    if (ctx.profile.view_has_tail) PW_TRY(ctx.payload.skip_bytes(16));
    return ctx.payload.finish_structure();
}

Status read_local_display(RecordDecodeContext& ctx) {
    PW_TRY(read_local_display_prefix(ctx));
    return ctx.payload.finish_structure();
}

// Same as the local display plus one trailing word before the end.
Status read_leader_display(RecordDecodeContext& ctx) {
    PW_TRY(read_local_display_prefix(ctx));
    PW_TRY(read_word_field(ctx, "leader_suffix_reference_unresolved"));
    return ctx.payload.finish_structure();
}

// Has no reference list: after the skipped prefix, the size pair, handle, transform, color, format
// byte and reference follow in that order.
Status read_stored_image(RecordDecodeContext& ctx) {
    PW_TRY(ctx.payload.skip_bytes(kPlacementSkipBytes));
    PW_TRY(read_f64_list_field(ctx, "image_height_width", 2));
    PW_TRY(read_word_field(ctx, "image_handle"));
    PW_TRY(read_transform_field(ctx));
    PW_TRY(read_word_field(ctx, "image_color"));
    PW_TRY(read_byte_field(ctx, "image_format"));
    PW_TRY(read_word_field(ctx, "image_reference"));
    return ctx.payload.finish_structure();
}

Status read_stored_text(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    PW_TRY(read_text_field(ctx, "text"));
    PW_TRY(read_f64_list_field(ctx, "position_and_direction_candidate", 6));
    // The flags and style are read by hand with their start offsets, so each pushed field spans
    // its own bytes. The style is stored as a one-element list.
    std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint16_t flags, ctx.payload.read_u16());
    push_field(ctx, "raw_text_flags", flags, start);
    start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t style, ctx.payload.read_u32());
    push_field(ctx, "style_index_candidate", std::vector<std::uint32_t>{style}, start);
    // A zero byte must close the text record before the structure end.
    PW_TRY(expect_u8(ctx, 0, kUnknownTextSuffix));
    return ctx.payload.finish_structure();
}

Status read_stored_point_marker(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "header_flags"));
    PW_TRY(read_u16_field(ctx, "object_id"));
    PW_TRY(read_word_field(ctx, "marker_flags_unresolved"));
    PW_TRY(read_word_field(ctx, "attribute_reference"));
    // Two 4-byte stretches are skipped unread, one after the attribute reference and one after the
    // owner reference.
    PW_TRY(ctx.payload.skip_bytes(4));
    PW_TRY(read_word_field(ctx, "owner_reference"));
    PW_TRY(ctx.payload.skip_bytes(4));
    PW_TRY(read_f64_list_field(ctx, "marker_position", 3));
    PW_TRY(read_f32_list_field(ctx, "marker_parameters_unresolved", 3));
    PW_TRY(read_u16_field(ctx, "marker_suffix_unresolved"));
    return ctx.payload.finish_structure();
}

// The pixels are skipped, not copied: the record keeps the dimensions and
// the budget is charged one value per 1024 pixels.
Status read_stored_view_bitmap(RecordDecodeContext& ctx) {
    const ViewBitmapLayout layout = ctx.profile.view_bitmap_layout;
    // Fails before reading anything when the profile has no bitmap layout.
    if (layout == ViewBitmapLayout::unsupported) return drawing_error(kUnsupportedViewBitmapProfile);
    PW_TRY(read_word_field(ctx, "header_flags"));
    PW_TRY(read_u16_field(ctx, "object_id"));
    if (layout == ViewBitmapLayout::marked_rgba) {
        PW_ASSIGN_OR_RETURN(std::uint16_t mark, ctx.payload.read_u16());
        if (mark != kRgbaBitmapMark) return drawing_error(kUnknownRgbaLayout);
    }
    const std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t height, ctx.payload.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint32_t width, ctx.payload.read_u32());
    push_field(ctx, "bitmap_height_width", std::vector<std::uint32_t>{height, width}, start);
    PW_TRY(expect_u32(ctx, 0));
    PW_TRY(expect_u8(ctx, 0, kUnknownViewBitmapLayout));
    // The product is formed in 64 bits, so 65536×65536 does not wrap. A zero side or more than the
    // cap fails; 4096×4096 = 16777216 passes exactly, while 4097×4096 fails.
    const std::uint64_t pixels = std::uint64_t{height} * width;
    if (height == 0 || width == 0 || pixels > kMaxViewBitmapPixels) return drawing_error(kViewBitmapDimensions);
    // The charge comes before the skip, so an exhausted budget stops the record before its pixels
    // are passed over.
    PW_TRY(charge_fields(ctx, (pixels + kPixelsPerFieldValue - 1) / kPixelsPerFieldValue));
    // Four bytes per pixel; for example, 4096×4096 skips 67,108,864 bytes.
    PW_TRY(ctx.payload.skip_bytes(4 * pixels));
    if (layout == ViewBitmapLayout::marked_rgba) PW_TRY(expect_u8(ctx, 1, kUnknownRgbaSuffix));
    return ctx.payload.finish_structure();
}

// No finish_structure is called, so bytes after the name are accepted.
Status read_sheet_name(RecordDecodeContext& ctx) {
    PW_TRY(ctx.payload.skip_bytes(ctx.profile.sheet_prefix_bytes));
    return read_text_field(ctx, "name");
}

// Ends after the sheet reference list without finish_structure, so any trailing bytes are
// accepted.
Status read_document_sheet_list(RecordDecodeContext& ctx) {
    PW_TRY(ctx.payload.skip_bytes(ctx.profile.sheet_prefix_bytes));
    PW_TRY(read_text_field(ctx, "document_name"));
    PW_TRY(read_reference_list_field(ctx, "preceding_references_unresolved"));
    PW_TRY(ctx.payload.skip_bytes(36));
    return read_reference_list_field(ctx, "sheet_references_candidate");
}

Status read_sheet_segment_links(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "header_flags"));
    PW_TRY(read_u16_field(ctx, "object_id"));
    // The header word and object id count toward the profile's sheet prefix, hence the 6
    // subtracted.
    PW_TRY(ctx.payload.skip_bytes(ctx.profile.sheet_prefix_bytes - 6));
    PW_TRY(read_reference_list_field(ctx, "references_unresolved"));
    PW_TRY(ctx.payload.skip_bytes(11));
    PW_TRY(read_text_field(ctx, "dc_segment_name"));
    PW_TRY(read_text_field(ctx, "dl_segment_name"));
    PW_TRY(read_text_field(ctx, "sm_segment_name"));
    PW_TRY(ctx.payload.skip_bytes(28));
    PW_TRY(read_reference_list_field(ctx, "sheet_table_references_unresolved"));
    PW_TRY(ctx.payload.skip_bytes(8));
    PW_TRY(read_reference_list_field(ctx, "sheet_auxiliary_references_unresolved"));
    // Two fixed u32 values must follow the auxiliary references; any other value fails the record.
    PW_TRY(expect_u32(ctx, 0x30000006u));
    PW_TRY(expect_u32(ctx, 0));
    PW_TRY(ctx.payload.skip_bytes(8));
    PW_TRY(read_reference_list_field(ctx, "sheet_content_references_unresolved"));
    PW_TRY(ctx.payload.skip_bytes(92));
    PW_TRY(read_text_field(ctx, "name"));
    // Major 26 ends with a suffix word and a zero u32; other majors skip the profile's tail byte
    // count. Both then require the structure to end.
    if (ctx.profile.major == 26) {
        PW_TRY(read_word_field(ctx, "sheet_link_suffix_unresolved"));
        PW_TRY(expect_u32(ctx, 0));
    } else {
        PW_TRY(ctx.payload.skip_bytes(ctx.profile.sheet_links_tail_bytes));
    }
    return ctx.payload.finish_structure();
}

}  // namespace plenwick::drawing

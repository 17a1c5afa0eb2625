// How drawn things look: attribute lists, layer bindings, colours, boolean
// attributes and stroke overrides of display objects, the application's
// layer definitions and the directory's font table.
#include "drawing/decoders.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {

// Error texts passed to drawing_error by the readers below.
inline constexpr std::string_view kInvalidAttributeList = "invalid display attribute list";
inline constexpr std::string_view kStrokePatternCountLimit = "stroke pattern count limit";
inline constexpr std::string_view kUnsupportedFontTable = "unsupported drawing font table";

// Upper bounds handed to read_count and to the dash-count check.
inline constexpr std::uint64_t kMaxAttributeEntries = 65536;
inline constexpr std::uint16_t kMaxStrokeDashes = 256;
inline constexpr std::uint64_t kMaxFonts = 4096;
// Fixed word that must follow the capacity in a non-empty attribute list; any other value fails
// expect_u32.
inline constexpr std::uint32_t kAttributeLayoutWord = 0x10000000u;
// Fixed word that must follow the capacity in the font table.
inline constexpr std::uint32_t kFontEntryLayoutWord = 258;

// Reads one font entry in fixed order; only its tail depends on the profile.
Status read_font_entry(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "font_id"));
    PW_TRY(read_u16_field(ctx, "font_tag"));
    PW_TRY(read_u16_field(ctx, "font_weight"));
    PW_TRY(read_u16_field(ctx, "font_flags"));
    PW_TRY(read_f32_list_field(ctx, "font_size_parameters", 2));
    PW_TRY(read_text_field(ctx, "font_name"));
    // Without tail flags the tail is three floats; with them, two floats followed by three single
    // bytes.
    if (!ctx.profile.font_tail_has_flags) return read_f32_list_field(ctx, "font_tail_parameters", 3);
    PW_TRY(read_f32_list_field(ctx, "font_tail_parameters", 2));
    for (int i = 0; i < 3; ++i) PW_TRY(read_byte_field(ctx, "font_tail_flag_unresolved"));
    return Ok{};
}

}  // namespace

// Each entry is charged twice: once with the list, once as its own word.
Status read_display_attributes(RecordDecodeContext& ctx) {
    // The list opens with the counted-list marker, then a count capped at kMaxAttributeEntries.
    PW_TRY(expect_u32(ctx, rse::kCountedListMarker));
    PW_ASSIGN_OR_RETURN(std::uint32_t n, ctx.payload.read_count(kMaxAttributeEntries));
    // Charges all n fields before any entry is read.
    PW_TRY(charge_fields(ctx, n));
    // An empty list is accepted only when the profile allows it, and then carries neither capacity
    // nor layout word.
    if (n == 0) {
        if (!ctx.profile.attribute_list_may_be_empty) return drawing_error(kInvalidAttributeList);
        return ctx.payload.finish_structure();
    }
    PW_ASSIGN_OR_RETURN(std::uint32_t capacity, ctx.payload.read_u32());
    // The stored capacity may exceed the count but not fall short: count 3 with capacity 8 reads 3
    // entries, count 3 with capacity 2 fails.
    if (capacity < n) return drawing_error(kInvalidAttributeList);
    PW_TRY(expect_u32(ctx, kAttributeLayoutWord));
    for (std::uint32_t i = 0; i < n; ++i) PW_TRY(read_word_field(ctx, "attribute_entry"));
    return ctx.payload.finish_structure();
}

// A fixed sequence of three words, one float and one flag byte.
Status read_layer_binding(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "layer_binding_mask"));
    PW_TRY(read_word_field(ctx, "layer_reference"));
    PW_TRY(read_word_field(ctx, "color_override"));
    PW_TRY(read_f32_list_field(ctx, "stroke_scale", 1));
    PW_TRY(read_byte_field(ctx, "layer_binding_flags"));
    return ctx.payload.finish_structure();
}

Status read_display_color_record(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "color_mask"));
    // Exactly 21 floats follow the mask.
    PW_TRY(read_f32_list_field(ctx, "color_rgba_parameters", 21));
    PW_TRY(read_byte_field(ctx, "color_flags"));
    return ctx.payload.finish_structure();
}

Status read_display_boolean(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "attribute_mask"));
    PW_TRY(read_byte_field(ctx, "attribute_boolean"));
    return ctx.payload.finish_structure();
}

// A fixed header, a raw 16-bit dash count, that many doubles, then three floats and two words.
Status read_stroke_override(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "stroke_mask"));
    PW_TRY(read_u16_field(ctx, "stroke_flags"));
    PW_TRY(read_f32_list_field(ctx, "stroke_width", 1));
    PW_TRY(read_u16_field(ctx, "stroke_mode"));
    PW_TRY(read_u16_field(ctx, "stroke_pattern"));
    PW_TRY(read_byte_field(ctx, "stroke_byte"));
    PW_TRY(read_u16_field(ctx, "stroke_list_type"));
    PW_ASSIGN_OR_RETURN(std::uint16_t dashes, ctx.payload.read_u16());
    // The count is checked before any dash is read: 256 passes, 257 fails.
    if (dashes > kMaxStrokeDashes) return drawing_error(kStrokePatternCountLimit);
    PW_TRY(read_f64_list_field(ctx, "stroke_dashes", dashes));
    PW_TRY(read_f32_list_field(ctx, "stroke_parameters", 3));
    PW_TRY(read_word_field(ctx, "stroke_pattern_copy"));
    PW_TRY(read_word_field(ctx, "stroke_kind"));
    return ctx.payload.finish_structure();
}

// The gap before the name has a profile-given length; six unread bytes always separate name and
// origin.
Status read_layer_definition(RecordDecodeContext& ctx) {
    PW_TRY(read_word_field(ctx, "header_flags"));
    PW_TRY(read_u16_field(ctx, "object_id"));
    PW_TRY(ctx.payload.skip_bytes(ctx.profile.layer_gap_bytes));
    PW_TRY(read_text_field(ctx, "layer_name"));
    PW_TRY(ctx.payload.skip_bytes(6));
    PW_TRY(read_text_field(ctx, "layer_origin"));
    PW_TRY(read_f64_list_field(ctx, "layer_width", 1));
    PW_TRY(read_word_field(ctx, "line_pattern"));
    PW_TRY(read_f32_list_field(ctx, "layer_rgba", 4));
    PW_TRY(read_byte_field(ctx, "layer_color_mode"));
    PW_TRY(read_f64_list_field(ctx, "layer_scale", 1));
    PW_TRY(read_byte_field(ctx, "layer_flag_a"));
    PW_TRY(read_byte_field(ctx, "layer_flag_b"));
    PW_TRY(read_byte_field(ctx, "layer_flag_c"));
    return ctx.payload.finish_structure();
}

Status read_font_table(RecordDecodeContext& ctx) {
    // Six leading bytes are skipped before the counted-list marker.
    PW_TRY(ctx.payload.skip_bytes(6));
    PW_TRY(expect_u32(ctx, rse::kCountedListMarker));
    PW_ASSIGN_OR_RETURN(std::uint32_t n, ctx.payload.read_count(kMaxFonts));
    PW_TRY(charge_fields(ctx, n));
    // Unlike attribute lists, an empty font table is always rejected.
    if (n == 0) return drawing_error(kUnsupportedFontTable);
    PW_ASSIGN_OR_RETURN(std::uint32_t capacity, ctx.payload.read_u32());
    if (capacity < n) return drawing_error(kUnsupportedFontTable);
    PW_TRY(expect_u32(ctx, kFontEntryLayoutWord));
    // Every font entry has the same layout, read by read_font_entry.
    for (std::uint32_t i = 0; i < n; ++i) PW_TRY(read_font_entry(ctx));
    // A trailing word follows the last entry.
    PW_TRY(read_word_field(ctx, "font_next_id"));
    return ctx.payload.finish_structure();
}

}  // namespace plenwick::drawing

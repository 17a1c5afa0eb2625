/*
 * Turns saved-view placements and image placements of a sheet space into DrawingView records and
 * image DisplayItems. add_sheet_view reads the view's name, and when its bitmap reference word is
 * non-zero it finds the decoded bitmap record, checks the stored bounds, takes a scene-wide
 * identifier from the ViewBitmapRegistry and builds one image item under the view's world
 * transform. place_sheet_image checks an embedded JPEG or PNG placement, composes its own
 * transform with the parent's and appends one image item. Both charge the shared budget before
 * building items, and any failed read or check returns its error text to the caller.
 */
#include "drawing/sheet_views.hpp"

#include <algorithm>
#include <memory>

#include "base/enum_words.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/field_profile.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {
namespace {

// Words are listed in the order ViewDiagnostic declares its values, so each value maps to the word
// at its own position.
constexpr EnumWords<ViewDiagnostic, 2> kViewDiagnosticWords{
    {"view_type_parent_rotation_and_clip_unverified", "view_cache_absent"}};

// Set on every identifier bitmap_identifier hands out; the lower 31 bits count distinct bitmaps
// from zero.
constexpr std::uint32_t kBitmapIdentifierBit = 0x80000000u;
// Flat charge against ctx.visits for each image placement, taken before its transform is read and
// composed.
constexpr std::uint64_t kImagePlacementVisits = 32;

Error error_of(std::string_view text) { return Error(std::string(text)); }

// Image items carry the default style: visible, nothing else set.
const SharedStyle& default_image_style() {
    // Built once on first use, so every image item shares the same style object.
    static const SharedStyle style = std::make_shared<const ItemStyle>();
    return style;
}

// A (segment, ordinal) pair already seen gets its earlier identifier back; a new pair gets the bit
// plus the current map size, so the first three distinct bitmaps get 0x80000000, 0x80000001 and
// 0x80000002. The size check stops the count before it would reach bit 31 itself.
Result<std::uint32_t> bitmap_identifier(ViewBitmapRegistry& bitmaps, const GuidBytes& segment, std::uint64_t ordinal) {
    if (bitmaps.identifiers.size() >= kBitmapIdentifierBit) return error_of(kViewBitmapIdentifierOverflow);
    const auto [at, added] = bitmaps.identifiers.try_emplace(
        {segment, ordinal}, kBitmapIdentifierBit | static_cast<std::uint32_t>(bitmaps.identifiers.size()));
    return at->second;
}

// The first major bound to a stream stays; meeting the stream again with the same major succeeds,
// and with a different major fails the sheet space.
Status bind_bitmap_stream(ViewBitmapRegistry& bitmaps, std::string_view stream, std::uint8_t major) {
    const auto [at, added] = bitmaps.majors.try_emplace(std::string(stream), major);
    if (!added && at->second != major) return error_of(kConflictingViewBitmapProfiles);
    return Ok();
}

// An image item spanning origin + u (along the width) and origin + v (down
// the height), all under `transform`.
Result<DisplayItem> image_item(const SheetViewContext& ctx, std::uint64_t ordinal, std::uint64_t placement,
                               const SpanEvidence& source, const PlacementMatrix& transform, std::uint32_t reference,
                               std::uint8_t format, const DisplayPoint& origin, const DisplayPoint& u,
                               const DisplayPoint& v) {
    // The origin goes through transform_display_point with 1 as its last argument and the two edge
    // vectors with 0, so the vectors are mapped differently from the corner point.
    ImageGeometry g{.reference = reference, .format = format};
    PW_ASSIGN_OR_RETURN(g.origin, transform_display_point(transform, origin, 1));
    PW_ASSIGN_OR_RETURN(g.u, transform_display_point(transform, u, 0));
    PW_ASSIGN_OR_RETURN(g.v, transform_display_point(transform, v, 0));
    // The group path stays empty, and the source is the span of the bitmap or image record itself.
    return DisplayItem{.segment_id = ctx.segment.id,
                       .record_ordinal = ordinal,
                       .source = source,
                       .placement_record = placement,
                       .group_path = {},
                       .transform = transform,
                       .geometry = std::move(g),
                       .style = default_image_style()};
}

}  // namespace

std::string_view word(ViewDiagnostic d) { return kViewDiagnosticWords.word(d); }

// space is taken by value, but its two members are references, so every push and insert here
// reaches the vectors the caller is building.
Status add_sheet_view(SheetSpaceContent space, const SheetViewContext& ctx, const DrawingRecord& placement,
                      const PlacementMatrix& world, std::size_t mark) {
    // The view is charged before its name is read, so a view that fails later still counts against
    // the budget.
    PW_TRY(charge_view(ctx.budget));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* name_field, find_display_field(placement.fields, "view_name_unresolved"));
    const auto* name = std::get_if<std::string>(name_field);
    // A missing name field already fails in find_display_field; a present field holding anything
    // other than text fails here.
    if (!name) return error_of(kInvalidSavedViewName);
    // Name bytes are charged by length, only after the type check.
    PW_TRY(charge_text_bytes(ctx.budget, name->size()));

    DrawingView view;
    view.name = *name;
    view.source = placement.source;
    // Every view carries this diagnostic; a view with no cache gets a second one below.
    view.diagnostics = {ViewDiagnostic::view_type_parent_rotation_and_clip_unverified};
    view.placement_record = placement.ordinal;
    view.placement_transform = world;
    PW_ASSIGN_OR_RETURN(const std::uint32_t tag, display_word(placement.fields, "view_bitmap_reference"));
    // A zero reference word means no cached picture: the view is kept with no bounds, no image
    // reference and no display item, and the registry is left untouched.
    if (tag == 0) {
        view.diagnostics.push_back(ViewDiagnostic::view_cache_absent);
        space.views.push_back(std::move(view));
        return Ok();
    }

    // The bitmap must be a decoded record of this same sheet-space segment, found by the ordinal
    // the local reference gives.
    PW_ASSIGN_OR_RETURN(const std::uint64_t k, local_display_reference_index(tag));
    const auto found = ctx.records.find(k);
    if (found == ctx.records.end()) return error_of(kViewBitmapNotDecoded);
    const DrawingRecord& bitmap = *found->second;
    if (bitmap.interpretation != kViewBitmapInterpretation) return error_of(kInvalidViewBitmapTarget);

    PW_ASSIGN_OR_RETURN(const std::span<const double> b, display_numbers(placement.fields, "view_bitmap_bounds", 6));
    // Demands a strictly positive width (x1 > x0) and height (y1 > y0); a NaN in either pair also
    // fails, since comparisons with NaN are false. The z values are kept but not checked.
    if (!(b[0] < b[3]) || !(b[1] < b[4])) return error_of(kInvalidViewBitmapBounds);
    view.cache_bounds = std::array<double, 6>{b[0], b[1], b[2], b[3], b[4], b[5]};

    // Registry entries made here stay even if a later step fails this sheet space.
    PW_ASSIGN_OR_RETURN(const std::uint32_t id, bitmap_identifier(ctx.bitmaps, ctx.segment.id, k));
    PW_TRY(bind_bitmap_stream(ctx.bitmaps, bitmap.source.stream(), ctx.segment.major));
    view.image_reference = id;

    PW_TRY(charge_display_item(ctx.budget));
    // The corner is (x0, y1) with u running right by x1 − x0 and v running down by y1 − y0; bounds
    // 10, 20, 0, 110, 70, 0 give origin (10, 70, 0), u (100, 0, 0) and v (0, −50, 0).
    PW_ASSIGN_OR_RETURN(DisplayItem item,
                        image_item(ctx, k, placement.ordinal, bitmap.source, world, id, kImageFormatViewBitmap,
                                   {b[0], b[4], 0}, {b[3] - b[0], 0, 0}, {0, b[1] - b[4], 0}));
    // Colour caches (the marked layout) lie under the view's own lines, so
    // their item goes in front of what the view's display root produced.
    const DrawingFieldProfile* profile = get_drawing_field_profile(ctx.segment.major);
    // A null profile for the segment's major counts as not marked, so the item is appended.
    const bool behind = profile && profile->view_bitmap_layout == ViewBitmapLayout::marked_rgba;
    // Clamping mark to the current item count keeps the insert position inside the vector.
    const std::size_t at = behind ? std::min(mark, space.items.size()) : space.items.size();
    space.items.insert(space.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    space.views.push_back(std::move(view));
    return Ok();
}

Status place_sheet_image(SheetSpaceContent space, const SheetViewContext& ctx, const DrawingRecord& image,
                         const PlacementMatrix& parent) {
    // The stored pair holds height first and width second.
    PW_ASSIGN_OR_RETURN(const std::span<const double> hw, display_numbers(image.fields, "image_height_width", 2));
    PW_ASSIGN_OR_RETURN(const std::uint32_t reference, display_word(image.fields, "image_reference"));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* format_field, find_display_field(image.fields, "image_format"));
    const auto* format = std::get_if<std::uint8_t>(format_field);
    if (!format) return error_of(kInvalidImageFormat);
    const double h = hw[0];
    const double w = hw[1];
    // Negated comparisons reject zero, negative and NaN sizes alike; a zero reference and any
    // format other than JPEG or PNG, the view-bitmap format included, fail with the same text.
    if (!(h > 0) || !(w > 0) || reference == 0 || (*format != kImageFormatJpeg && *format != kImageFormatPng))
        return error_of(kUnsupportedImagePlacement);
    PW_TRY(charge_work(ctx.visits, kImagePlacementVisits));
    PW_ASSIGN_OR_RETURN(const PlacementMatrix local, display_transform(image.fields));
    PW_ASSIGN_OR_RETURN(const PlacementMatrix world, compose_placements(parent, local));
    PW_TRY(charge_display_item(ctx.budget));
    // The image's own ordinal serves as both item ordinal and placement record; the picture spans
    // w to the right of the placement origin and h downward, so w 4 and h 3 give u (4, 0, 0) and v
    // (0, −3, 0).
    PW_ASSIGN_OR_RETURN(DisplayItem item, image_item(ctx, image.ordinal, image.ordinal, image.source, world, reference,
                                                     *format, {0, 0, 0}, {w, 0, 0}, {0, -h, 0}));
    // Image placements are always appended, unlike marked view caches, which may be inserted
    // earlier.
    space.items.push_back(std::move(item));
    return Ok();
}

void write_json(JsonWriter& w, const DrawingView& view) {
    w.begin_object();
    w.field("placement_record", view.placement_record);
    w.field("name", view.name);
    w.key("placement_transform");
    write_json(w, view.placement_transform);
    w.key("cache_bounds");
    // Views without a cache write null bounds.
    if (view.cache_bounds) {
        w.begin_array();
        for (double x : *view.cache_bounds) w.value(x);
        w.end_array();
    } else {
        w.null_value();
    }
    w.field("image_reference", view.image_reference);
    w.key("source");
    write_json(w, view.source.materialize());
    w.key("diagnostics");
    w.begin_array();
    // Diagnostics are written in the order they were added, the unverified one first.
    for (ViewDiagnostic d : view.diagnostics) w.value(d);
    w.end_array();
    w.end_object();
}

}  // namespace plenwick::drawing

// Lines, circles and arcs, display groups, polylines, ellipses and triangle
// sets: the display records that carry drawable geometry.
#include <fmt/format.h>

#include "drawing/decoders.hpp"
#include "drawing/field_readers.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

// read_stored_conic fills the placeholder with "arc" or "circle".
inline constexpr std::string_view kUnknownConicSuffix = "unknown {} suffix";
inline constexpr std::string_view kUnknownGroupBranch = "unknown drawing group transform branch";
inline constexpr std::string_view kUnsupportedPointList = "unsupported drawing point list";
inline constexpr std::string_view kUnknownPointListSuffix = "unknown drawing point list suffix";
inline constexpr std::string_view kUnknownEllipseSuffix = "unknown ellipse suffix";
inline constexpr std::string_view kUnsupportedTriangleProfile = "unsupported saved triangle profile";
inline constexpr std::string_view kUnsupportedTriangleCount = "unsupported saved triangle vertex count";
inline constexpr std::string_view kTriangleIndexCapacity = "saved triangle index capacity below count";
inline constexpr std::string_view kTriangleIndexRange = "saved triangle index out of range";

// Upper bound handed to read_count for a polyline's point count.
inline constexpr std::uint64_t kMaxPolylinePoints = 65536;
// Bound handed to read_count; of the counts it allows, only 3 and 6 are accepted afterwards.
inline constexpr std::uint64_t kMaxTriangleVertices = 6;
// The fixed words that close every saved triangle set.
inline constexpr std::array<std::uint32_t, 9> kTriangleTrailer = {
    rse::kCountedListMarker, 0, rse::kCountedListMarker, 0, 261, rse::kCountedListMarker, 0, 0, 0};

// Circles hold center, normal and radius; arcs also an axis and two angles.
// A suffix byte of 1 marks a filled conic where the segment allows it.
Status read_stored_conic(RecordDecodeContext& ctx, bool is_arc, bool fill_allowed) {
    PW_TRY(read_object_header(ctx));
    // Counts: a circle is 3 + 3 + 1 = 7 doubles, and an arc is 3 + 3 + 3 + 1 + 2 = 12.
    if (is_arc) {
        PW_TRY(read_f64_list_field(ctx, "arc_center_normal_axis_radius_angles", 12));
    } else {
        PW_TRY(read_f64_list_field(ctx, "circle_center_normal_radius", 7));
    }
    // The start is taken before the suffix byte, so the filled field's span covers exactly that
    // byte.
    const std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint8_t suffix, ctx.payload.read_u8());
    // A suffix of 1 where fill is not allowed falls through to the error branch; 0 adds no field.
    if (suffix == 1 && fill_allowed) {
        push_field(ctx, "filled_conic_candidate", std::uint8_t{1}, start);
    } else if (suffix != 0) {
        return Error(fmt::format(fmt::runtime(kUnknownConicSuffix), is_arc ? "arc" : "circle"));
    }
    return ctx.payload.finish_structure();
}

}  // namespace

Status read_stored_line(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    // Six doubles, two xyz endpoints.
    PW_TRY(read_f64_list_field(ctx, "line_endpoints", 6));
    return ctx.payload.finish_structure();
}

// The four entry points differ only in shape and fill permission; only the "_fillable" ones accept
// a suffix of 1.
Status read_stored_arc(RecordDecodeContext& ctx) { return read_stored_conic(ctx, true, false); }
Status read_stored_arc_fillable(RecordDecodeContext& ctx) { return read_stored_conic(ctx, true, true); }
Status read_stored_circle(RecordDecodeContext& ctx) { return read_stored_conic(ctx, false, false); }
Status read_stored_circle_fillable(RecordDecodeContext& ctx) { return read_stored_conic(ctx, false, true); }

Status read_display_group(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    PW_TRY(read_reference_list_field(ctx, "child_references_unresolved"));
    // The branch byte is recorded as a field before it is validated, so a value of 0 is recorded
    // too.
    const std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint8_t branch, ctx.payload.read_u8());
    push_field(ctx, "transform_branch", branch, start);
    // A branch of 1 means a transform follows; 0 ends the record after the byte.
    if (branch == 1) {
        PW_TRY(read_transform_field(ctx));
    } else if (branch != 0) {
        return drawing_error(kUnknownGroupBranch);
    }
    return ctx.payload.finish_structure();
}

// Unlike a reference list, a point list has no layout word.
Status read_stored_polyline(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    PW_TRY(expect_u32(ctx, rse::kCountedListMarker));
    // n must be nonzero; the capacity word after it may exceed n but not fall below it.
    PW_ASSIGN_OR_RETURN(std::uint32_t n, ctx.payload.read_count(kMaxPolylinePoints));
    if (n == 0) return drawing_error(kUnsupportedPointList);
    PW_ASSIGN_OR_RETURN(std::uint32_t capacity, ctx.payload.read_u32());
    if (capacity < n) return drawing_error(kUnsupportedPointList);
    // The point type reference is read and checked, but its value is dropped and no field records
    // it.
    PW_TRY(read_point_type_reference(ctx));
    // Example: n = 4 reads 12 floats as xyz triples; the product is formed in 64 bits.
    PW_TRY(read_f32_list_field(ctx, "xyz_points_candidate", std::uint64_t{3} * n));
    // A single zero byte closes the point list.
    PW_TRY(expect_u8(ctx, 0, kUnknownPointListSuffix));
    return ctx.payload.finish_structure();
}

Status read_stored_ellipse(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    PW_TRY(read_f64_list_field(ctx, "ellipse_center_radii_axes_angles", 13));
    PW_TRY(expect_u8(ctx, 0, kUnknownEllipseSuffix));
    return ctx.payload.finish_structure();
}

Status read_stored_triangles(RecordDecodeContext& ctx) {
    std::uint32_t flags = 0;
    // The index flags word the record must carry depends on the major; any major other than 26, 28
    // or 29 fails before any byte is read.
    switch (ctx.profile.major) {
        case 26: flags = 0; break;
        case 28:
        case 29: flags = 8; break;
        default: return drawing_error(kUnsupportedTriangleProfile);
    }
    PW_TRY(read_object_header(ctx));
    PW_TRY(expect_u32(ctx, rse::kCountedListMarker));
    PW_ASSIGN_OR_RETURN(std::uint32_t n, ctx.payload.read_count(kMaxTriangleVertices));
    if (n != 3 && n != 6) return drawing_error(kUnsupportedTriangleCount);
    PW_ASSIGN_OR_RETURN(std::uint32_t capacity, ctx.payload.read_u32());
    if (capacity < n) return drawing_error(kUnsupportedTriangleCount);
    std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t selector, read_point_type_reference(ctx));
    // The selector is kept as a one-element list field whose span starts at its first byte.
    push_field(ctx, "triangle_point_type_selector", std::vector<std::uint32_t>{selector}, start);
    PW_TRY(read_f32_list_field(ctx, "triangle_vertices", std::uint64_t{3} * n));
    PW_TRY(expect_u32(ctx, rse::kCountedListMarker));
    // The index list repeats the vertex count as its own count word, so there are exactly as many
    // indices as vertices.
    PW_TRY(expect_u32(ctx, n));
    PW_ASSIGN_OR_RETURN(std::uint32_t index_capacity, ctx.payload.read_u32());
    if (index_capacity < n) return drawing_error(kTriangleIndexCapacity);
    start = ctx.payload.pos();
    PW_TRY(expect_u32(ctx, flags));
    push_field(ctx, "triangle_index_flags_unresolved", std::vector<std::uint32_t>{flags}, start);
    // One unit of field-value budget per index, charged before any index is read.
    PW_TRY(charge_fields(ctx, n));
    start = ctx.payload.pos();
    std::vector<std::uint32_t> indices(n);
    for (auto& index : indices) {
        PW_ASSIGN_OR_RETURN(index, ctx.payload.read_u32());
        // Each index must name a vertex of this record: with n = 6, the values 0 to 5.
        if (index >= n) return drawing_error(kTriangleIndexRange);
    }
    push_field(ctx, "triangle_indices", std::move(indices), start);
    // All nine trailer words must match exactly, or the record fails.
    for (std::uint32_t word : kTriangleTrailer) PW_TRY(expect_u32(ctx, word));
    return ctx.payload.finish_structure();
}

}  // namespace plenwick::drawing

// Sheet content the scene makes itself rather than the display walk: saved
// views (a placement with a view name and, usually, a cached picture in the
// sheet-space segment, placed as an image item) and image placements (an
// embedded picture file placed as an image item). Both run inside the
// placement walk of a sheet space and fail that space with their text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"
#include "base/placement.hpp"
#include "base/result.hpp"
#include "drawing/budget.hpp"
#include "drawing/display_items.hpp"
#include "drawing/display_ownership.hpp"
#include "drawing/inventory.hpp"
#include "drawing/record.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kInvalidSavedViewName = "invalid saved view name";
inline constexpr std::string_view kViewBitmapNotDecoded = "view bitmap not decoded";
inline constexpr std::string_view kInvalidViewBitmapTarget = "invalid view bitmap target";
inline constexpr std::string_view kInvalidViewBitmapBounds = "invalid view bitmap bounds";
inline constexpr std::string_view kViewBitmapIdentifierOverflow = "view bitmap identifier overflow";
inline constexpr std::string_view kConflictingViewBitmapProfiles = "conflicting view bitmap profiles";
inline constexpr std::string_view kInvalidImageFormat = "invalid image format";
inline constexpr std::string_view kUnsupportedImagePlacement = "unsupported image placement";

inline constexpr std::string_view kViewBitmapInterpretation = "stored_view_bitmap_candidate";
inline constexpr std::string_view kImageInterpretation = "stored_image_candidate";

// Image formats of an image item: embedded JPEG and PNG files, saved bitmaps.
inline constexpr std::uint8_t kImageFormatJpeg = 0;
inline constexpr std::uint8_t kImageFormatPng = 2;
inline constexpr std::uint8_t kImageFormatViewBitmap = 3;

enum class ViewDiagnostic : std::uint8_t { view_type_parent_rotation_and_clip_unverified, view_cache_absent };
std::string_view word(ViewDiagnostic d);

struct DrawingView {
    std::optional<std::array<double, 6>> cache_bounds;  // x0, y0, z0, x1, y1, z1 in the view's frame
    std::string name;
    SpanEvidence source;  // the view's placement record
    std::vector<ViewDiagnostic> diagnostics;
    std::optional<std::uint32_t> image_reference;
    std::uint64_t placement_record = 0;
    PlacementMatrix placement_transform;
};

void write_json(JsonWriter& w, const DrawingView& view);

// Scene-wide: saved bitmaps get identifiers with bit 31 set in the order the
// scene first meets them, and each bulk stream holding one is bound to the
// major of the sheet-space segment using it. Entries made for a sheet space
// that fails later stay, so identifiers are never reused.
struct ViewBitmapRegistry {
    std::map<std::pair<GuidBytes, std::uint64_t>, std::uint32_t> identifiers;  // (segment id, ordinal)
    std::map<std::string, std::uint8_t, std::less<>> majors;                   // bulk stream path -> major
};

// What the two operations append to while a sheet space is built.
struct SheetSpaceContent {
    std::vector<DisplayItem>& items;
    std::vector<DrawingView>& views;
};

struct SheetViewContext {
    const DrawingSegment& segment;          // the sheet-space segment
    const DisplayRecordIndex& records;      // its decoded records by ordinal
    std::uint64_t& visits;
    DrawingBudget& budget;
    ViewBitmapRegistry& bitmaps;
};

// After the display root of view placement `placement` has been decoded;
// `mark` is the item count before it was.
Status add_sheet_view(SheetSpaceContent space, const SheetViewContext& ctx, const DrawingRecord& placement,
                      const PlacementMatrix& world, std::size_t mark);

// An image placement record under the parent placement `parent`.
Status place_sheet_image(SheetSpaceContent space, const SheetViewContext& ctx, const DrawingRecord& image,
                         const PlacementMatrix& parent);

}  // namespace plenwick::drawing

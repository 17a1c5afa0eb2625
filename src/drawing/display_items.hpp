// The display items of one display root: a depth-first walk of the root's
// group tree with an explicit stack, carrying the world transform and the
// inherited style down, turning every drawable record into world-space
// geometry and every record that is not drawn into an omission with its
// reason. Every step is charged to the drawing budget or the visit counter
// before it is done.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/guid.hpp"
#include "base/json_writer.hpp"
#include "base/placement.hpp"
#include "base/result.hpp"
#include "drawing/budget.hpp"
#include "drawing/display_fields.hpp"
#include "drawing/display_ownership.hpp"
#include "drawing/display_references.hpp"
#include "drawing/font_directory.hpp"
#include "drawing/item_style.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kRepeatedDisplayBranch = "repeated/deep display branch";
inline constexpr std::string_view kUnsupportedGroupBranch = "unsupported display group branch";
inline constexpr std::string_view kInvalidDisplayPolyline = "invalid display polyline";
inline constexpr std::string_view kInvalidTriangleVertices = "invalid saved triangle vertices";
inline constexpr std::string_view kInvalidTriangleTopology = "invalid saved triangle topology";
inline constexpr std::string_view kDegenerateTriangle = "degenerate or nonplanar saved triangle";
inline constexpr std::string_view kNonUnitCurveNormal = "non-unit stored curve normal";
inline constexpr std::string_view kInvalidArcBasis = "invalid stored arc basis";
inline constexpr std::string_view kInvalidEllipseBasis = "invalid stored ellipse basis";
inline constexpr std::string_view kUnsupportedCurveRange = "unsupported stored curve range";
inline constexpr std::string_view kUnsupportedConicFill = "unsupported stored conic fill";
inline constexpr std::string_view kInvalidDisplayText = "invalid display text";
inline constexpr std::string_view kUnsupportedTextPlane = "unsupported text plane/direction";
inline constexpr std::string_view kInvalidTextFlags = "invalid text flags";
inline constexpr std::string_view kInvalidSplineInterval = "invalid spline evaluation interval";
inline constexpr std::string_view kNonFiniteSplinePoint = "non-finite rational spline evaluation";

struct PolylineGeometry {
    std::vector<DisplayPoint> points;
};
struct TrianglesGeometry {
    std::vector<DisplayPoint> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, as stored
};
// centre + cos t * u + sin t * v for t from start to end.
struct CurveGeometry {
    DisplayPoint center{};
    DisplayPoint u{};
    DisplayPoint v{};
    double start = 0;
    double end = 0;
    std::optional<bool> filled;
};
struct TextGeometry {
    std::string text;
    DisplayPoint position{};
    DisplayPoint direction{};
    DisplayPoint up{};
    std::uint16_t raw_flags = 0;
    std::optional<DrawingFont> font;
};
// Made by the scene from image placements, never by the display walk.
struct ImageGeometry {
    std::uint32_t reference = 0;
    std::uint8_t format = 0;
    DisplayPoint origin{};
    DisplayPoint u{};
    DisplayPoint v{};
};

using ItemGeometry = std::variant<PolylineGeometry, TrianglesGeometry, CurveGeometry, TextGeometry, ImageGeometry>;

enum class ItemKind : std::uint8_t { polyline, triangles, curve, text, image };
std::string_view word(ItemKind k);
inline ItemKind kind_of(const ItemGeometry& g) { return static_cast<ItemKind>(g.index()); }

using SharedStyle = std::shared_ptr<const ItemStyle>;

struct DisplayItem {
    GuidBytes segment_id{};  // written as its id text
    std::uint64_t record_ordinal = 0;
    SpanEvidence source;
    std::uint64_t placement_record = 0;
    std::vector<std::uint64_t> group_path;  // enclosing groups, the root first
    PlacementMatrix transform;
    ItemGeometry geometry;
    SharedStyle style;  // finished; shared by every item drawn with it
};

enum class OmitReason : std::uint8_t {
    cross_segment_display_children_not_supported,
    display_type_not_decoded,
    display_color_mask_not_interpreted,
    hidden_by_stored_attribute,
    point_marker_visibility_unverified,
    unsupported_display_role,
    // Given by the scene's placement walk rather than the display walk.
    sheet_node_not_decoded,
    not_reached_from_stored_sheet_bindings,
};
inline constexpr std::size_t kOmitReasons = 8;
std::string_view word(OmitReason r);

struct OmittedItem {
    GuidBytes segment_id{};
    OmitReason reason = OmitReason::unsupported_display_role;
    std::uint64_t record_ordinal = 0;
};

struct DisplaySpace {
    std::vector<DisplayItem> items;
    std::vector<OmittedItem> omitted;
};

void write_json(JsonWriter& w, const ItemGeometry& g);
void write_json(JsonWriter& w, const OmittedItem& o);
// The style is written as its index in the space's interned styles.
void write_json(JsonWriter& w, const DisplayItem& item, std::uint64_t style_index);

struct DisplayRoot {
    std::uint64_t placement_record = 0;
    std::uint64_t ordinal = 0;
    PlacementMatrix transform;
};

struct DisplayWalkContext {
    const DrawingInventory& inventory;
    const DrawingSegment& segment;
    const DisplayOwnership& ownership;
    const DrawingFonts& fonts;
    std::uint64_t& visits;
    DrawingBudget& budget;
    DisplayReferenceCache& cache;
};

// Appends to `space` in visiting order; what was appended before an error
// stays.
Status decode_display_items(DisplaySpace& space, const DisplayRoot& root, const DisplayWalkContext& ctx);

}  // namespace plenwick::drawing

// The drawing scene: what every sheet space shows, in that sheet's stored
// coordinates. Each sheet-space segment's placement tree is walked from its
// root, placements composed on the way; each placement binds one display root
// whose items the display walk produces, views and image placements add
// their own items, and records of the bound segments that no binding reached
// are listed. A failed space is dropped with a diagnostic line; only the
// sheet count and an exhausted drawing budget drop every space.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "drawing/display_items.hpp"
#include "drawing/inventory.hpp"
#include "drawing/sheet_views.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kAmbiguousSheetRoot = "ambiguous stored sheet-space root";
inline constexpr std::string_view kInvalidDisplayExtent = "invalid display extent";
inline constexpr std::string_view kRepeatedSheetPlacement = "repeated/cyclic sheet placement";
inline constexpr std::string_view kDanglingSheetPlacement = "dangling sheet placement";
inline constexpr std::string_view kUnsupportedPlacementRole = "unsupported sheet placement role";
inline constexpr std::string_view kMissingLocalRoot = "missing local display root";
inline constexpr std::string_view kAmbiguousLocalRoot = "ambiguous local display root";
inline constexpr std::string_view kAmbiguousDisplayRoot = "display object key/root is ambiguous";
inline constexpr std::string_view kRepeatedDisplayRoot = "repeated display-root instance needs explicit semantics";
inline constexpr std::string_view kSheetLimitExceeded = "drawing sheet limit exceeded";
inline constexpr std::string_view kSkippedFonts = "{} native font entries have unsupported tags or nonpositive sizes";

enum class SceneStatus : std::uint8_t { unavailable, experimental_partial };
std::string_view word(SceneStatus s);
inline constexpr std::string_view kSceneUnits = "source_units_unverified";

struct SpaceBinding {
    GuidBytes target_segment{};
    std::vector<SpanEvidence> sources;  // the placement, then the resolution's
    std::uint64_t placement_record = 0;
    std::uint64_t target_record = 0;
    std::uint32_t display_reference = 0;
};

void write_json(JsonWriter& w, const SpaceBinding& b);

struct SceneSpace {
    GuidBytes segment_id{};
    std::vector<SpaceBinding> bindings;
    std::vector<DrawingView> views;
    DisplaySpace display;  // items and omitted records
    std::array<double, 2> extent_candidate{};  // width, height as stored
};

struct DrawingScene {
    std::string source_sha256;
    std::vector<SceneSpace> spaces;
    std::vector<std::string> diagnostics;
    SceneStatus status = SceneStatus::unavailable;
    std::map<std::string, std::uint8_t, std::less<>> view_bitmap_majors;  // bulk stream path -> major
    bool qualified = false;
};

// Never fails: every problem is a diagnostic line of the scene.
DrawingScene read_drawing_scene(const DrawingInventory& inventory, const Limits& limits,
                                const DrawingLimits& drawing_limits);

}  // namespace plenwick::drawing

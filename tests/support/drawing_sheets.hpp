// A sheet walk for tests, benches and fuzzing: follows each sheet space's
// stored placements to the display roots they bind and decodes those roots'
// display items, sharing one visit counter, drawing budget, reference cache,
// font map and set of ownership trees over the whole drawing. Views and
// image placements are counted, not built.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drawing/display_items.hpp"
#include "drawing/inventory.hpp"

namespace plenwick::testkit {

struct SheetWalk {
    std::string segment_id;
    ::plenwick::drawing::DisplaySpace space;
    std::uint64_t roots = 0;
    std::uint64_t images = 0;
    std::string error;  // empty when the sheet's walk finished
};

struct DrawingSheetWalk {
    std::vector<SheetWalk> sheets;
    std::string font_error;
    std::uint64_t fonts = 0;
    std::uint64_t fonts_skipped = 0;
    std::uint64_t visits_limit = 0;
    std::uint64_t visits_used = 0;
};

DrawingSheetWalk walk_drawing_sheets(const ::plenwick::drawing::DrawingInventory& inventory, const DrawingLimits& limits);

// "polyline 3, text 2" and "hidden_by_stored_attribute 1" style summaries.
std::map<std::string, std::uint64_t> item_counts(const ::plenwick::drawing::DisplaySpace& space);
std::map<std::string, std::uint64_t> omission_counts(const ::plenwick::drawing::DisplaySpace& space);

}  // namespace plenwick::testkit

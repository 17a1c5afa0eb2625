// The drawing inventory over a whole document, under the hard limits and
// under small ones. Every observation must lie inside its inflated body and
// the records must follow the observations they were decoded from. The
// sheets of an inventoried drawing are then walked to their display items,
// which must stay within the drawing budget and write well-formed JSON.
#include "drawing/inventory.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"
#include "support/drawing_sheets.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::drawing;

void check(const Result<DrawingInventory>& inv) {
    if (!inv.ok()) return;
    for (const DrawingSegment& seg : inv->segments) {
        if (seg.status != SegmentStatus::framed) {
            if (seg.bulk || !seg.observations.empty() || !seg.records.empty())
                internal_fault("an unframed segment holds records");
            continue;
        }
        if (!seg.bulk || !seg.meta || seg.records.size() > seg.observations.size())
            internal_fault("a framed segment lacks its framing");
        for (const RecordObservation& o : seg.observations) {
            if (o.payload_source.end_offset > seg.bulk->inflated_bytes ||
                o.payload_source.start_offset > o.payload_source.end_offset)
                internal_fault("observation outside its inflated body");
        }
    }
}

void walk_sheets(const Result<DrawingInventory>& inv, const DrawingLimits& limits) {
    if (!inv.ok()) return;
    const testkit::DrawingSheetWalk walk = testkit::walk_drawing_sheets(*inv, limits);
    if (walk.visits_used > walk.visits_limit) internal_fault("sheet walk used more visits than its limit");
    std::uint64_t items = 0;
    JsonWriter w;
    w.begin_array();
    for (const testkit::SheetWalk& sheet : walk.sheets) {
        items += sheet.space.items.size();
        for (const DisplayItem& item : sheet.space.items) write_json(w, item, 0), write_json(w, *item.style);
        for (const OmittedItem& omitted : sheet.space.omitted) write_json(w, omitted);
    }
    w.end_array();
    if (items > limits.max_display_items) internal_fault("more display items than the drawing budget allows");
    if (!plenwick::fuzz::json_is_well_formed(w.text())) internal_fault("display item JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    const Result<DrawingInventory> roomy = inventory_drawing(input, "fuzz", Limits::hard(), DrawingLimits::hard());
    check(roomy);
    walk_sheets(roomy, DrawingLimits::hard());
    DrawingLimits few = DrawingLimits::hard();
    few.max_field_values = 64;
    check(inventory_drawing(input, "fuzz", fuzz::small_limits(), few));
    // Small scene budgets, so that every budget edge of the walk is reached.
    DrawingLimits tight = DrawingLimits::hard();
    tight.max_reference_visits = 2000;
    tight.max_display_items = 16;
    tight.max_polyline_points = 64;
    tight.max_text_bytes = 64;
    tight.max_nesting_depth = 4;
    walk_sheets(roomy, tight);
    return 0;
}

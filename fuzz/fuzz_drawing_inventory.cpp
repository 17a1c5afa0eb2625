// The drawing inventory over a whole document, under the hard limits and
// under small ones. Every observation must lie inside its inflated body and
// the records must follow the observations they were decoded from.
#include "drawing/inventory.hpp"
#include "fuzz_input.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    check(inventory_drawing(input, "fuzz", Limits::hard(), DrawingLimits::hard()));
    DrawingLimits few = DrawingLimits::hard();
    few.max_field_values = 64;
    check(inventory_drawing(input, "fuzz", fuzz::small_limits(), few));
    return 0;
}

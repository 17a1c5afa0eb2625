// The whole drawing read of a document: inventory, sheets, scene, images,
// preview and the result text, under the hard limits and under small image
// and output budgets. A returned text must be well-formed JSON within the
// output limit and begin with the result's fixed members.
#include "drawing/result.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;

void read_once(ByteView input, const Limits& limits, const DrawingLimits& drawing_limits) {
    auto text = drawing::read_drawing(input, "fuzz", limits, drawing_limits);
    if (!text.ok()) return;
    if (text->size() > drawing_limits.max_output_bytes) internal_fault("drawing result past its output limit");
    if (!text->starts_with(R"({"api_version":1,"wire_version":2,"source_sha256":")"))
        internal_fault("drawing result without its fixed members");
    if (!plenwick::fuzz::json_is_well_formed(*text)) internal_fault("drawing result JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    read_once(input, Limits::hard(), DrawingLimits::hard());
    DrawingLimits tight = DrawingLimits::hard();
    tight.max_reference_visits = 4000;
    tight.max_display_items = 64;
    tight.max_image_bytes = 4096;
    tight.max_image_pixels = 4096;
    tight.max_output_bytes = 65536;
    read_once(input, fuzz::small_limits(), tight);
    return 0;
}

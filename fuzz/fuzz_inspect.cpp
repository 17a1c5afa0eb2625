// The document read pipeline as inspect() runs it: limits, the compound
// file, the stream listing, admission and the inventory (property sets,
// thumbnails, database headers, registry), then the result JSON, which must
// be well formed. Run under the hard limits and under small ones.
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "inspect/read_document.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;

void inspect_and_write(ByteView data, const Limits& limits) {
    auto result = inspect::inspect_document(data, "fuzz", limits);
    if (!result.ok()) return;
    JsonWriter w;
    inspect::write_json(w, *result);
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("inspect JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    inspect_and_write(input, Limits::hard());
    Limits small = fuzz::small_limits();
    small.max_property_bytes = 4096;
    small.max_property_items = 64;
    small.max_property_depth = 2;
    inspect_and_write(input, small);
    return 0;
}

// The whole document read pipeline: read() (admission, inventory, kernel
// candidates, selection, the stored model and its analysis) under the hard
// limits, and inspect() without candidates under small ones. Each result is
// written as JSON, which must be well formed.
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "inspect/read_document.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;

void check_json(const Result<inspect::DocumentReadResult>& result) {
    if (!result.ok()) return;
    JsonWriter w;
    inspect::write_json(w, *result);
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("read result JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    check_json(inspect::read_document_with_geometry(input, "fuzz", Limits::hard(), inspect::SelectionRequest{}));
    Limits small = fuzz::small_limits();
    small.max_property_bytes = 4096;
    small.max_property_items = 64;
    small.max_property_depth = 2;
    small.max_candidates = 2;
    check_json(inspect::inspect_document(input, "fuzz", small));
    return 0;
}

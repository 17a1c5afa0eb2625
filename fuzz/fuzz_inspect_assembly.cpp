// A whole document through inspect_assembly: classification, /UFRxDoc, the
// identity and placement segments and the occurrence join, under the hard
// limits and under small ones. The inspection's JSON must be well formed.
#include "assembly/assembly_inspection.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;

void check(ByteView input, const Limits& limits) {
    auto inspection = assembly::inspect_assembly_document(input, "fuzz", limits);
    if (!inspection.ok()) return;
    auto text = assembly::serialize_assembly_inspection(*inspection);
    if (!text.ok() || !fuzz::json_is_well_formed(*text)) internal_fault("inspection JSON is not well formed");
    if (inspection->occurrences.size() != inspection->ufrx.occurrences.size())
        internal_fault("one reported occurrence per UFRx occurrence");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    check(input, Limits::hard());
    Limits small = fuzz::small_limits();
    small.max_property_bytes = 4096;
    small.max_property_items = 64;
    check(input, small);
    return 0;
}

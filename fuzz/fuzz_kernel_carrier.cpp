// Typed kernel carriers: the payload of one bulk record of the kernel class
// (14-byte header, SAB body, footer of 17 or 18 bytes by segment major).
// Input: u8 segment major, then the payload.
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "inspect/kernel_carrier.hpp"
#include "oracle/json_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    fuzz::Frame in(fuzz::input(data, size));
    inspect::CarrierContext context;
    context.segment_major = in.u8();
    context.source_id = "fuzz";
    context.stream = "/RSeStorage/Bfuzz";
    context.codec = "zstd";
    const ByteView body = in.rest();
    rse::BulkRecord record;
    record.payload_end = body.size();
    record.record_end = body.size();
    auto carrier = inspect::parse_typed_kernel_carrier(body, record, context);
    if (!carrier.ok()) return 0;
    const auto& [kernel, header] = *carrier;
    if (kernel.kernel_offset > kernel.kernel_end || kernel.kernel_end > body.size()) {
        internal_fault("kernel span outside the carrier");
    }
    JsonWriter w;
    w.begin_array();
    inspect::write_json(w, kernel);
    inspect::write_json(w, header);
    w.end_array();
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("carrier JSON is not well formed");
    return 0;
}

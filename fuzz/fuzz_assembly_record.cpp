// One assembly segment record payload: `u8 kind` (low bit set: placement,
// clear: occurrence identity), then the payload. The compact transform is
// also read from the payload's first byte on. A record that reads must
// write well-formed JSON, and its matrix must be a valid placement.
#include "assembly/segment_records.hpp"
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::assembly;

template <class Record>
void check_json(const Record& record) {
    JsonWriter w;
    write_json(w, record);
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("record JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Frame in(fuzz::input(data, size));
    const bool placement = in.u8() & 1;
    const ByteView payload = in.rest();
    auto segment = std::make_shared<AssemblySegmentSource>();
    segment->source_id = "fuzz";
    segment->bulk_stream = "/RSeStorage/Bfuzz";
    segment->bulk_length = payload.size() + 18;
    AssemblyRecordSource source{segment, 0, {}, {0, payload.size()}};
    if (placement) {
        auto rec = read_placement_record(payload, source);
        if (rec.ok()) {
            if (!validate_placement(rec->transform_cm).ok()) internal_fault("invalid placement accepted");
            if (rec->suffix.start > rec->suffix.end || rec->suffix.end != payload.size()) internal_fault("suffix span");
            check_json(*rec);
        }
    } else {
        auto rec = read_occurrence_identity(payload, source, fuzz::small_limits().max_records);
        if (rec.ok()) check_json(*rec);
    }
    StructReader reader(payload);
    auto transform = read_compact_transform(reader);
    if (transform.ok() && !validate_placement(transform->matrix).ok()) internal_fault("invalid transform accepted");
    return 0;
}

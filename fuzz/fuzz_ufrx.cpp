// /UFRxDoc streams: `u8 form` (low bit set: assembly, clear: part), then the
// stream. Decoded under the hard limits and under a small list budget; what
// the decoder filled in, also on failure, must write well-formed JSON and
// its spans must lie inside the stream.
#include "assembly/ufrx_decoder.hpp"
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::assembly;

void check(ByteView stream, UfrxForm form, const Limits& limits) {
    UfrxDocument doc;
    StructReader reader(stream);
    Status decoded = decode_ufrx(reader, form, limits, doc);
    if (reader.pos() > stream.size()) internal_fault("cursor past the stream");
    const bool finished = doc.status == UfrxStatus::identity_only || doc.status == UfrxStatus::decoded_subset;
    if (decoded.ok() != finished) internal_fault("status disagrees with the outcome");
    for (const UfrxOccurrence& o : doc.occurrences) {
        if (o.source.start > o.source.end || o.source.end > reader.pos()) internal_fault("occurrence span");
    }
    doc.opaque_tail = StreamSpan{reader.pos(), stream.size()};
    JsonWriter w;
    write_json(w, doc, "fuzz");
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("UFRx JSON is not well formed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Frame in(fuzz::input(data, size));
    const UfrxForm form = (in.u8() & 1) ? UfrxForm::assembly : UfrxForm::part;
    const ByteView stream = in.rest();
    check(stream, form, Limits::hard());
    Limits small = Limits::hard();
    small.max_property_items = 16;
    check(stream, form, small);
    return 0;
}

// Inflated bulk bodies against the record table and type table of their
// Meta stream. A real body only pairs with its own Meta, so the input
// carries that Meta's shape in front of the body:
//   u8 segment major, u8 type-table length, u16 record-word count n,
//   n u32 record words, then the body.
// The body is parsed with references kept and dropped, under a small work
// budget, and the same bytes are offered to the major-31 envelope check.
#include <algorithm>

#include "fuzz_input.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace {

using namespace plenwick;

rse::MetaStream meta_shape(fuzz::Frame& in, std::uint8_t& major) {
    major = in.u8();
    rse::MetaStream meta;
    const std::uint8_t types = in.u8();
    for (std::uint8_t i = 0; i < types; ++i) {
        rse::MetaTypeRecord t;
        t.guid.fill(i);
        meta.type_table.push_back(t);
    }
    // Only as many words as the input holds, so the cost of a run follows its length.
    const std::size_t words = std::min<std::size_t>(in.u16(), in.remaining() / 4);
    meta.record_words.reserve(words);
    for (std::size_t i = 0; i < words; ++i) meta.record_words.push_back(in.u32());
    return meta;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Frame in(fuzz::input(data, size));
    std::uint8_t major = 0;
    const rse::MetaStream meta = meta_shape(in, major);
    const ByteView body = in.rest();

    std::uint64_t work = UINT64_MAX;
    auto kept = rse::parse_bulk_records(body, meta, major, work, true);
    auto plain = rse::parse_bulk_records_default(body, meta, major);
    if (kept.ok() != plain.ok()) internal_fault("keeping references changed the outcome");
    if (kept.ok()) {
        for (const auto& r : kept->records) {
            if (r.payload_start > r.payload_end || r.payload_end > r.record_end || r.record_end > body.size()) {
                internal_fault("bulk record outside the body");
            }
        }
        if (kept->end_offset > body.size()) internal_fault("terminal marker outside the body");
    }
    std::uint64_t small = 20;
    (void)rse::parse_bulk_records(body, meta, major, small, false);
    (void)rse::check_b_stream_envelope(body);
    return 0;
}

// Drawing record decoders through the interpretation table. Input: u8 the
// (segment type, class) pair of the table, u8 the major (one of the six
// supported, by index), u8 extra point-class entries before the record's
// class in the type table, then the payload. Each payload is decoded under
// a roomy field budget and under a budget of 16 values.
#include <vector>

#include "drawing/class_ids.hpp"
#include "drawing/interpretation.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::drawing;

constexpr std::uint8_t kMajors[] = {23, 24, 26, 28, 29, 31};
constexpr GuidBytes kPointClass = class_id("f27210c1-11d2-cda2-a000-56b6fcdbc7c9");

void check(const Result<std::optional<DrawingRecord>>& decoded, std::uint64_t start, std::uint64_t size) {
    if (!decoded.ok() || !decoded->has_value()) return;
    for (const DrawingField& f : (*decoded)->fields) {
        if (f.start_offset < start || f.start_offset > f.end_offset || f.end_offset > start + size)
            internal_fault("drawing field span outside its payload");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<InterpretationKey> keys = interpretation_keys();
    static const OriginRef origin = make_origin("fuzz", "/RSeStorage/Bfuzz", kInflatedStream);
    fuzz::Frame in(fuzz::input(data, size));
    const InterpretationKey& key = keys[in.u8() % keys.size()];
    const std::uint8_t major = kMajors[in.u8() % std::size(kMajors)];
    std::vector<GuidBytes> types(in.u8() % 4, kPointClass);
    types.push_back(key.class_id);
    const ByteView payload = in.rest();
    const SegmentDecodeInfo info{types, major};
    constexpr std::uint64_t kStart = 64;
    const SpanEvidence source{origin, kStart, kStart + payload.size()};
    std::uint64_t roomy = 1u << 24;
    check(decode_drawing_record(key.segment_type, info, key.class_id, 0, payload, source, roomy), kStart, payload.size());
    std::uint64_t small = 16;
    check(decode_drawing_record(key.segment_type, info, key.class_id, 0, payload, source, small), kStart, payload.size());
    return 0;
}

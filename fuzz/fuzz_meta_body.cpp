// Inflated Meta bodies: the eleven sections read without the codec in the
// way, under each option set the segment readers use and under small
// budgets. The plain header is not part of the input.
#include "fuzz_input.hpp"
#include "storage/rse/meta_internal.hpp"
#include "storage/rse/meta_stream.hpp"

namespace {

using namespace plenwick;

// Default, Meta6 (major 31), drawing DC sections, everything kept.
const rse::MetaParseOptions kOptions[] = {
    {},
    {256, false, false, true},
    {4096, true, false, false},
    {256, true, true, true},
};

void check_offsets(const rse::MetaStream& meta, std::size_t size) {
    for (const auto* list : {&meta.kept_sections, &meta.raw_sections}) {
        for (const auto& s : *list) {
            if (s.offset + s.bytes.size() > size) internal_fault("Meta section outside the body");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView body = fuzz::input(data, size);
    for (const auto& options : kOptions) {
        rse::MetaStream meta;
        std::uint64_t work = UINT64_MAX;
        if (rse::detail::parse_meta_body(body, Limits::hard(), work, options, meta).ok()) check_offsets(meta, size);
    }
    rse::MetaStream meta;
    std::uint64_t work = 100;
    (void)rse::detail::parse_meta_body(body, fuzz::small_limits(), work, kOptions[1], meta);
    return 0;
}

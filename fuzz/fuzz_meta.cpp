// Meta streams as stored (/RSeStorage/M...): the header probe, the default
// parse, a parse with every option on, and a parse under small budgets.
#include "fuzz_input.hpp"
#include "storage/rse/meta_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    const ByteView stream = fuzz::input(data, size);
    auto probe = rse::probe_meta_header(stream);
    auto full = rse::parse_meta_stream_default(stream, Limits::hard());
    if (full.ok() && (!probe.ok() || probe->segment_id != full->segment_id)) {
        internal_fault("probe disagrees with the full parse");
    }

    const Limits hard = Limits::hard();
    std::uint64_t inflation = hard.max_total_inflated_bytes;
    std::uint64_t work = UINT64_MAX;
    const rse::MetaParseOptions all_on{4096, true, true, true};
    (void)rse::parse_meta_stream(stream, hard, inflation, work, all_on);

    const Limits small = fuzz::small_limits();
    std::uint64_t small_inflation = small.max_total_inflated_bytes;
    std::uint64_t small_work = 200;
    (void)rse::parse_meta_stream(stream, small, small_inflation, small_work, rse::MetaParseOptions{16, false, false, true});
    return 0;
}

// Meta6 blocks (section 6 of major-31 Meta bodies), from the block's count
// word on, under the hard record limit and under small budgets.
#include "fuzz_input.hpp"
#include "storage/rse/meta6.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    const ByteView block = fuzz::input(data, size);
    std::uint64_t work = UINT64_MAX;
    auto roomy = rse::parse_meta6_block(block, Limits::hard().max_records, work);
    std::uint64_t small_work = 50;
    auto tight = rse::parse_meta6_block(block, 16, small_work);
    if (tight.ok() && !roomy.ok()) internal_fault("Meta6 block passes only under the smaller budget");
    return 0;
}

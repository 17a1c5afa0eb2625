// Stream inflation, both codecs (zstd by magic, zlib otherwise), under a
// roomy cap, a small per-stream cap and a small document budget, so the
// limit paths are met as often as the codec paths.
#include "fuzz_input.hpp"
#include "storage/inflate.hpp"

namespace {

using namespace plenwick;

struct Budgets {
    std::uint64_t stream_cap;
    std::uint64_t document_budget;
};

constexpr Budgets kRuns[] = {
    {1u << 20, 8u << 20},  // roomy
    {1000, 8u << 20},      // the per-stream cap decides
    {8u << 20, 3000},      // the document budget decides
    {0, 0},                // nothing may be inflated
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView body = fuzz::input(data, size);
    for (const Budgets& b : kRuns) {
        std::uint64_t budget = b.document_budget;
        auto out = decompress_stream(body, b.stream_cap, budget);
        if (budget > b.document_budget) internal_fault("inflation budget grew");
        if (out.ok()) {
            const std::uint64_t limit = std::min(b.stream_cap, b.document_budget);
            if (out->bytes.size() > limit) internal_fault("inflated past the limit");
            if (b.document_budget - budget != out->bytes.size()) internal_fault("budget not charged by the output");
        }
    }
    (void)has_zstd_magic(body);
    return 0;
}

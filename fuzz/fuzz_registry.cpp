// The segment registry (/RSeStorage/RSeSegInfo): full parse with items kept,
// the entries-only variant, and a parse under a small work budget.
#include "fuzz_input.hpp"
#include "storage/rse/registry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    const ByteView stream = fuzz::input(data, size);
    std::uint64_t work = UINT64_MAX;
    auto full = rse::parse_segment_registry(stream, work, true);
    if (full.ok()) {
        for (const auto& e : full->entries) {
            if (e.start_offset > e.end_offset || e.end_offset > size) internal_fault("registry entry outside stream");
            if (e.segment_major != e.version_group.major) internal_fault("segment major not the group's byte 2");
        }
    }
    std::uint64_t entries_work = UINT64_MAX;
    auto entries = rse::parse_segment_registry_entries(stream, entries_work);
    if (entries.ok() != full.ok()) internal_fault("entries-only parse disagrees with the full parse");
    std::uint64_t small = 40;
    (void)rse::parse_segment_registry(stream, small, false);
    return 0;
}

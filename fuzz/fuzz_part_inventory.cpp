// The part geometry inventory over a whole document or a built framed part
// with one component replaced, under the hard limits and small ones. What
// comes back must hold together: a "framed" inventory has every segment
// framed and no warning, and every span of a stored stream lies inside it.
#include <map>

#include "fuzz_input.hpp"
#include "part/geometry_inventory.hpp"
#include "part_inventory_input.hpp"

namespace {

using namespace plenwick;
using namespace plenwick::part;

void check_spans(const std::map<std::string, std::uint64_t, std::less<>>& sizes,
                 const std::vector<WireObservation>& list) {
    for (const auto& o : list) {
        if (o.source.start_offset > o.source.end_offset) internal_fault("observation span reversed");
        if (o.source.domain != ByteDomain::cfb_stream) continue;
        auto it = sizes.find(o.source.stream.view());
        if (it == sizes.end() || o.source.end_offset > it->second) internal_fault("observation outside its stream");
    }
}

void check(const Result<PartGeometryInventory>& result, const Limits& limits) {
    if (!result.ok()) return;
    const PartGeometryInventory& inv = *result;
    if (inv.diagnostics.size() > 1) internal_fault("more than one inventory warning");
    if (inv.profile.has_value() == inv.segments.empty()) internal_fault("profile without segments");
    if (inv.status == InventoryStatus::framed &&
        (!inv.diagnostics.empty() || !all_segments_framed(inv.segments) || inv.segments.empty())) {
        internal_fault("framed inventory with an unframed part");
    }
    if (inv.work_consumed > limits.max_records || inv.inflated_bytes_consumed > limits.max_total_inflated_bytes) {
        internal_fault("budget overdrawn");
    }
    std::map<std::string, std::uint64_t, std::less<>> sizes;
    for (const auto& e : inv.entries) {
        if (e.kind == EntryKind::stream) sizes[e.path] = e.size;
    }
    check_spans(sizes, inv.database_observations);
    check_spans(sizes, inv.registry_observations);
    for (const auto& s : inv.segments) {
        if (s.status == SegmentStatus::identity_only) internal_fault("segment left identity_only");
        if (s.status == SegmentStatus::framed && (!s.suffix_after_terminal || s.meta_observations.size() != 26)) {
            internal_fault("framed segment without its observations");
        }
        check_spans(sizes, s.registry_observations);
        check_spans(sizes, s.meta_observations);
        check_spans(sizes, s.bulk_observations);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes doc = fuzz::part_inventory_document(fuzz::input(data, size));
    check(inventory_part_geometry(doc, "fuzz", Limits::hard()), Limits::hard());
    const Limits small = fuzz::small_limits();
    check(inventory_part_geometry(doc, "fuzz", small), small);
    return 0;
}

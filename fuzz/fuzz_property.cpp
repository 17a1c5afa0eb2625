// Property-set streams: the header, section table and every section, under
// the hard property budgets and small ones, at a document-level and a nested
// path; the sets decoded under the hard budgets are offered to the thumbnail
// decoder and written as JSON, which must be well formed.
#include <vector>

#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "oracle/json_check.hpp"
#include "storage/property/property_json.hpp"
#include "storage/property/stream_reader.hpp"
#include "storage/thumbnail/thumbnail.hpp"

namespace {

using namespace plenwick;

void check_sets(const std::vector<property::PropertySet>& sets) {
    JsonWriter w;
    w.begin_array();
    for (const auto& set : sets) {
        property::write_json(w, set);
        for (const auto& p : set.properties) {
            auto thumb = thumbnail::decode_thumbnail(set.fmtid, p);
            if (thumb.ok() && *thumb) thumbnail::write_json(w, **thumb);
        }
    }
    w.end_array();
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("property JSON is not well formed");
}

void read(ByteView stream, std::string_view path, property::PropertyBudget budget, bool write) {
    const property::PropertyBudget before = budget;
    std::vector<Diagnostic> diagnostics;
    auto sets = property::read_property_set_stream(stream, "fuzz", path, budget, diagnostics);
    if (budget.items_left > before.items_left) internal_fault("property budget grew");
    if (sets.ok() && write) check_sets(*sets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView stream = fuzz::input(data, size);
    read(stream, "/\x05SummaryInformation", property::PropertyBudget::from_limits(Limits::hard()), true);
    read(stream, "/Sub/\x05Thumbnail", property::PropertyBudget{40, 2}, false);
    return 0;
}

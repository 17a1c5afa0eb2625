// SAB solid-model data: tokens, header, entity records, schemas, model
// building and the B-spline checks, under the budgets of a stored kernel and
// under small ones. A model that reads must satisfy the model invariants,
// and its topology analysis must finish within its visit budget and write
// well-formed JSON.
#include "base/json_writer.hpp"
#include "fuzz_input.hpp"
#include "inspect/geometry_extraction.hpp"
#include "inspect/model_analysis.hpp"
#include "oracle/json_check.hpp"
#include "solid/sab/sab_reader.hpp"

namespace {

using namespace plenwick;

void analyze(const sab::SabModel& model, std::uint64_t max_records) {
    const std::uint64_t budget = inspect::analysis_visit_budget(max_records);
    const inspect::ModelAnalysis analysis = inspect::analyze_model(model, budget);
    std::uint64_t visited = 0;
    for (const auto& body : analysis.bodies) visited += body.visited_entities;
    if (visited > budget) internal_fault("model analysis passed its visit budget");
    JsonWriter w;
    inspect::write_json(w, analysis);
    if (!w.ok() || !fuzz::json_is_well_formed(w.text())) internal_fault("model analysis JSON is not well formed");
}

void read(ByteView data, const sab::SabLimits& limits) {
    auto file = sab::read_sab(data, "kernel", limits);
    if (!file.ok()) {
        if (file.error().offset > data.size()) internal_fault("SAB error offset outside the input");
        return;
    }
    const auto& model = file->model;
    if (sab::check_sab_model(model.entities, model.diagnostics)) internal_fault("read_sab returned a broken model");
    analyze(model, limits.max_records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    read(input, sab::SabLimits::stored_kernel(Limits::hard().max_stream_bytes, Limits::hard().max_records));
    read(input, sab::SabLimits{4096, 16, 256, 64, 3});
    return 0;
}

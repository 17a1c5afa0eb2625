// SAB solid-model data: tokens, header, entity records, schemas, model
// building and the B-spline checks, under the budgets of a stored kernel and
// under small ones. A model that reads must satisfy the model invariants.
#include "fuzz_input.hpp"
#include "solid/sab/sab_reader.hpp"

namespace {

using namespace plenwick;

void read(ByteView data, const sab::SabLimits& limits) {
    auto file = sab::read_sab(data, "kernel", limits);
    if (!file.ok()) {
        if (file.error().offset > data.size()) internal_fault("SAB error offset outside the input");
        return;
    }
    const auto& model = file->model;
    if (sab::check_sab_model(model.entities, model.diagnostics)) internal_fault("read_sab returned a broken model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input = fuzz::input(data, size);
    read(input, sab::SabLimits::stored_kernel(Limits::hard().max_stream_bytes, Limits::hard().max_records));
    read(input, sab::SabLimits{4096, 16, 256, 64, 3});
    return 0;
}

// _testkit functions of the assembly writer, for its benchmark: for plans of
// n occurrences of one part, the profile load, the allocation, the whole
// write and the self-inspection of the written document.
#include "convert.hpp"
#include "support/bench_timing.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/assembly_profile.hpp"
#include "write/assembly/fixed_assembly_writer.hpp"

namespace plenwick::testkit::py {

namespace {

// n occurrences of one part with bounds 0..1 cm, with fresh identities.
write::AssemblyPlan unit_cube_plan(unsigned n) {
    write::AuthoredPart part;
    part.relative_path = "Part.ipt";
    part.document_id = part.database_revision_id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    part.sha256 = std::string(64, 'a');
    part.display_name = "Part";
    part.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 1, 1};
    auto outline = write::new_assembly_plan("Assembly");
    for (unsigned j = 0; j < n && outline; ++j)
        (void)write::add_plan_occurrence(*outline, part, "Part:" + std::to_string(j + 1));
    auto plan = write::assign_segment_roles(*outline, write::draw_guid_v4);
    return plan ? *plan : write::AssemblyPlan{};
}

// assembly_writer_timing(occurrences, repeats) -> (profile load s, allocation s, whole write s,
// self-inspection s), best of each.
PyObject* assembly_writer_timing(PyObject*, PyObject* args) {
    unsigned n = 1;
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "Ii", &n, &repeats)) return nullptr;
    const write::AssemblyPlan plan = unit_cube_plan(n);
    double load = 0, allocate = 0, write_all = 0, inspect = 0;
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    load = best_of(repeats, [&] { ok = ok && write::load_assembly_profile().ok(); });
    allocate = best_of(repeats, [&] { ok = ok && write::allocate_fixed_assembly(plan).ok(); });
    Result<Bytes> document = write::write_fixed_assembly(plan);
    ok = ok && document.ok();
    write_all = best_of(repeats, [&] { ok = ok && write::write_fixed_assembly(plan).ok(); });
    if (ok) inspect = best_of(repeats, [&] { ok = ok && write::verify_written_assembly(*document, plan).ok(); });
    Py_END_ALLOW_THREADS
    if (!ok) return value_error("assembly write failed");
    return Py_BuildValue("(dddd)", load, allocate, write_all, inspect);
}

const Registrar kRegistrar{
    {"assembly_writer_timing", assembly_writer_timing, METH_VARARGS,
     "Best seconds of the profile load, the allocation, the whole write and the self-inspection for n occurrences."},
};

}  // namespace
}  // namespace plenwick::testkit::py

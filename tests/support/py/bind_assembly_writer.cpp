// _testkit functions of the assembly writer, for its benchmark: the profile
// load alone and the whole allocation for plans of n occurrences of one part.
#include "convert.hpp"
#include "support/bench_timing.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/assembly_profile.hpp"

namespace plenwick::testkit::py {

namespace {

// n occurrences of one part with bounds 0..1 cm, with fixed identities.
write::AssemblyPlan unit_cube_plan(unsigned n) {
    write::AuthoredPart part;
    part.relative_path = "Part.ipt";
    part.document_id = part.database_revision_id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    part.sha256 = std::string(64, 'a');
    part.display_name = "Part";
    part.bounds_cm = std::array<double, 6>{0, 0, 0, 1, 1, 1};
    write::AssemblyPlan plan;
    plan.profile = std::string(write::kIamProfileName);
    plan.document_name = plan.part_number = "Assembly";
    plan.definitions.push_back({1, part});
    for (unsigned j = 0; j < n; ++j) {
        write::PlanOccurrence o;
        o.occurrence_id = j + 1;
        o.reference_id = 1;
        o.name = "Part:" + std::to_string(j + 1);
        plan.occurrences.push_back(std::move(o));
    }
    return plan;
}

// assembly_allocation_timing(occurrences, repeats) -> (profile load s, allocation s), best of each.
PyObject* assembly_allocation_timing(PyObject*, PyObject* args) {
    unsigned n = 1;
    int repeats = 1;
    if (!PyArg_ParseTuple(args, "Ii", &n, &repeats)) return nullptr;
    const write::AssemblyPlan plan = unit_cube_plan(n);
    double load = 0, allocate = 0;
    bool ok = true;
    Py_BEGIN_ALLOW_THREADS
    load = best_of(repeats, [&] { ok = ok && write::load_assembly_profile().ok(); });
    allocate = best_of(repeats, [&] { ok = ok && write::allocate_fixed_assembly(plan).ok(); });
    Py_END_ALLOW_THREADS
    if (!ok) return value_error("allocation failed");
    return Py_BuildValue("(dd)", load, allocate);
}

const Registrar kRegistrar{
    {"assembly_allocation_timing", assembly_allocation_timing, METH_VARARGS,
     "Best seconds of the assembly profile load and of the whole allocation for n occurrences."},
};

}  // namespace
}  // namespace plenwick::testkit::py

/*
 * Builds the _testkit extension module by multi-phase initialization: each Registrar appends
 * method entries to one shared vector, and the exec slot adds them all to the module.
 */
#include "registry.hpp"

namespace plenwick::testkit::py {

// A function-local static, built on first call, so Registrars in other translation units can
// append during static initialization whatever order that runs in.
std::vector<PyMethodDef>& registered_functions() {
    static std::vector<PyMethodDef> functions;
    return functions;
}

namespace {

int exec_testkit(PyObject* module) {
    // Static because the created function objects point into this table; it is copied once, closed
    // with the null sentinel PyModule_AddFunctions requires, and reused by later executions.
    static std::vector<PyMethodDef> table;
    if (table.empty()) {
        table = registered_functions();
        table.push_back({nullptr, nullptr, 0, nullptr});
    }
    return PyModule_AddFunctions(module, table.data());
}

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_testkit)}, {0, nullptr}};
PyModuleDef kDef = {PyModuleDef_HEAD_INIT, "_testkit", "Fixture builder for plenwick's tests.", 0,
                    nullptr, kSlots, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace plenwick::testkit::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__testkit(void) {
    return PyModuleDef_Init(&plenwick::testkit::py::kDef);
}

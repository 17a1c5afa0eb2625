// Module start-up: multi-phase initialisation with one execution step that
// adds the ten functions and five constants, each name appended to __all__.
#include <array>
#include <string_view>

#include "module/functions.hpp"
#include "cpython/python.hpp"

namespace plenwick::py {
namespace {

// The fast-call convention with keyword support; eight of the ten table entries use it, and only
// the two limit functions use METH_NOARGS.
constexpr int kFastKeywords = METH_FASTCALL | METH_KEYWORDS;

// The table's function pointer type is PyCFunction, so each entry point is cast through a plain
// function pointer type to fit. CPython then calls it with the signature that the entry's ml_flags
// announce.
template <class F>
PyCFunction as_cfunction(F f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// The function table. Each docstring is a text signature, so Python shows
// the signature as __text_signature__ and __doc__ is None.
PyMethodDef kFunctionTable[] = {
    {"default_limits", as_cfunction(fn_default_limits), METH_NOARGS, "default_limits()\n--\n\n"},
    {"inspect_assembly", as_cfunction(fn_inspect_assembly), kFastKeywords,
     "inspect_assembly(data, source_id, limits_json=None)\n--\n\n"},
    {"resolve_assembly", as_cfunction(fn_resolve_assembly), kFastKeywords,
     "resolve_assembly(path, search_roots, max_documents=256, max_instances=10000, max_depth=32, "
     "max_total_file_bytes=536870912, max_directory_entries=100000, limits_json=None)\n--\n\n"},
    {"encode_analytic_part", as_cfunction(fn_encode_analytic_part), kFastKeywords,
     "encode_analytic_part(specification)\n--\n\n"},
    {"default_drawing_limits", as_cfunction(fn_default_drawing_limits), METH_NOARGS,
     "default_drawing_limits()\n--\n\n"},
    {"read", as_cfunction(fn_read), kFastKeywords,
     "read(data, source_id, candidate_id=None, require_current_state=False, limits_json=None)\n--\n\n"},
    {"read_drawing", as_cfunction(fn_read_drawing), kFastKeywords,
     "read_drawing(data, source_id, limits_json=None, drawing_limits_json=None)\n--\n\n"},
    {"encode_fixed_assembly", as_cfunction(fn_encode_fixed_assembly), kFastKeywords,
     "encode_fixed_assembly(specification, parts)\n--\n\n"},
    {"inspect_authored_part", as_cfunction(fn_inspect_authored_part), kFastKeywords,
     "inspect_authored_part(data, filename)\n--\n\n"},
    {"inspect", as_cfunction(fn_inspect), kFastKeywords,
     "inspect(data, source_id, include_candidates=False, limits_json=None)\n--\n\n"},
};

// The order in which init_module creates the functions, and so the order of their names in
// __all__, which is independent of the table order. Each name here matches the ml_name of exactly
// one table entry.
constexpr std::array<std::string_view, 10> kAddOrder = {
    "encode_analytic_part", "inspect_authored_part", "encode_fixed_assembly", "default_limits",
    "default_drawing_limits", "read", "inspect", "inspect_assembly", "read_drawing", "resolve_assembly",
};

struct Constant {
    const char* name;
    long value;
};
// Integer constants added after all functions, so they form the last five entries of __all__.
constexpr Constant kConstants[] = {
    {"MODEL_API_VERSION", 2},
    {"DOCUMENT_API_VERSION", 1},
    {"GEOMETRY_INVENTORY_API_VERSION", 1},
    {"ASSEMBLY_API_VERSION", 1},
    {"DRAWING_API_VERSION", 1},
};

// Appends `name` to the module's __all__, creating the list if needed.
int append_to_all(PyObject* module, PyObject* name) {
    Ref all;
    // The first call finds no __all__ and installs an empty list. Later calls fetch that same list
    // and append to it in place.
    if (PyObject_HasAttrString(module, "__all__")) {
        all = Ref(PyObject_GetAttrString(module, "__all__"));
    } else {
        all = Ref(PyList_New(0));
        if (all && PyObject_SetAttrString(module, "__all__", all.get()) != 0) return -1;
    }
    // Reached both when fetching the existing __all__ failed and when PyList_New failed.
    if (!all) return -1;
    return PyList_Append(all.get(), name);
}

// The name goes into __all__ before the attribute is set on the module.
int add_named(PyObject* module, PyObject* name, PyObject* value) {
    if (append_to_all(module, name) != 0) return -1;
    return PyObject_SetAttr(module, name, value);
}

// The Py_mod_exec step. It returns 0, or -1 with an exception set; the first failure stops it, and
// names added before that stay on the module.
int init_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_SetString(PyExc_TypeError, "the execution step needs a module object");
        return -1;
    }
    // Passed to PyCFunction_NewEx as the module name, so each function's __module__ is the
    // module's __name__.
    Ref module_name(PyObject_GetAttrString(module, "__name__"));
    if (!module_name) return -1;
    for (std::string_view wanted : kAddOrder) {
        PyMethodDef* def = nullptr;
        // A linear search over the ten entries; since each name appears once, at most one
        // candidate matches.
        for (auto& candidate : kFunctionTable)
            if (wanted == candidate.ml_name) def = &candidate;
        Ref function(PyCFunction_NewEx(def, module, module_name.get()));
        if (!function) return -1;
        // The attribute name and the __all__ entry are read back from the function object, which
        // takes them from the table's ml_name.
        Ref name(PyObject_GetAttrString(function.get(), "__name__"));
        if (!name) return -1;
        if (!PyUnicode_Check(name.get())) {
            PyErr_SetString(PyExc_TypeError, "function __name__ is not a str");
            return -1;
        }
        if (add_named(module, name.get(), function.get()) != 0) return -1;
    }
    // Each constant becomes a Python int. A failed conversion of either the name or the value
    // returns -1 before anything is added for that constant.
    for (const Constant& c : kConstants) {
        Ref name(PyUnicode_FromString(c.name));
        Ref value(PyLong_FromLong(c.value));
        if (!name || !value) return -1;
        if (add_named(module, name.get(), value.get()) != 0) return -1;
    }
    return 0;
}

// A single exec slot, closed by the zero entry that the slot array requires.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(init_module)},
    {0, nullptr},
};

// m_size 0 gives no per-module state. The method table is left null, so functions reach the module
// only through the exec step.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT,
    "_plenwick",
    "",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace plenwick::py

// The exported init symbol. PyModuleDef_Init returns the definition itself, so the import
// machinery performs multi-phase initialisation: it creates the module and then runs init_module
// on it.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__plenwick(void) {
    return PyModuleDef_Init(&plenwick::py::kModuleDef);
}

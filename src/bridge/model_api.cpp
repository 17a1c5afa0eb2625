#include "bridge/model_api.hpp"

namespace plenwick::bridge {

namespace {

constexpr const char* kNoErrorSet = "attempted to fetch exception but none was set";

// The standard import, as the import statement does it: a module already
// imported comes from the interpreter's module table.
py::Ref import_model_module() { return owned(PyImport_ImportModule(kModelModule)); }

bool raise_requirement() {
    PyErr_SetString(PyExc_ImportError, kModelApiRequirement);
    return false;
}

// Positional arguments in order; they move into the tuple as it is filled.
py::Ref argument_tuple(std::span<py::Ref> arguments) {
    py::Ref tuple = owned(PyTuple_New(static_cast<Py_ssize_t>(arguments.size())));
    if (!tuple) return {};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), arguments[i].release()) != 0)
            return owned(nullptr);
    }
    return tuple;
}

}  // namespace

py::Ref owned(PyObject* result) {
    if (!result && !PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, kNoErrorSet);
    return py::Ref(result);
}

bool check_model_api_version() {
    py::Ref module(PyImport_ImportModule(kModelModule));
    py::Ref version(module ? PyObject_GetAttrString(module.get(), kModelApiAttribute) : nullptr);
    // The conversion to a C long takes int and whatever declares an integer
    // index, and refuses float and str.
    const long value = version ? PyLong_AsLong(version.get()) : -1;
    const bool converted = version && !(value == -1 && PyErr_Occurred());
    PyErr_Clear();
    if (!converted || value < 0 || value > 4294967295L || value != kModelApiVersion) return raise_requirement();
    return true;
}

py::Ref call_model_class(const char* class_name, std::span<py::Ref> arguments) {
    // A missing argument is a conversion that failed: its error is set, and
    // nothing more may run.
    for (const py::Ref& a : arguments) {
        if (!a) return {};
    }
    py::Ref tuple = argument_tuple(arguments);
    if (!tuple) return {};
    py::Ref module = import_model_module();
    if (!module) return {};
    py::Ref cls = owned(PyObject_GetAttrString(module.get(), class_name));
    if (!cls) return {};
    return owned(PyObject_Call(cls.get(), tuple.get(), nullptr));
}

}  // namespace plenwick::bridge

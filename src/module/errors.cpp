#include "module/errors.hpp"

#include <fmt/format.h>
#include <string>

namespace plenwick::py {

PyObject* raise_value_error(std::string_view text) {
    Ref message(new_str(text));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
    return nullptr;
}

namespace {
// The fault class lives in the Python package (plenwick.InternalFault) so
// that callers can catch it by name; a module loaded outside its package
// falls back to a fresh class of the same shape.
Ref internal_fault_class() {
    Ref package(PyImport_ImportModule("plenwick"));
    if (package) {
        Ref cls(PyObject_GetAttrString(package.get(), "InternalFault"));
        if (cls) return cls;
    }
    PyErr_Clear();
    return Ref(PyErr_NewException("plenwick.InternalFault", PyExc_BaseException, nullptr));
}
}  // namespace

PyObject* raise_internal_fault(std::string_view what) {
    Ref cls = internal_fault_class();
    if (!cls) return nullptr;
    std::string message = fmt::format("internal fault: {}", what);
    PyErr_SetString(cls.get(), message.c_str());
    return nullptr;
}

PyObject* raise_escaped(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        return raise_internal_fault(e.what());
    } catch (...) {
        return raise_internal_fault("unknown exception");
    }
}

}  // namespace plenwick::py

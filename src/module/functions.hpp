// The ten Python functions of the module.
#pragma once

#include "cpython/python.hpp"

namespace plenwick::py {

// The two no-argument entry points receive the module and an unused second argument. The other
// eight use the fast-call convention: a positional argument array, its count and a tuple of
// keyword names. Every function hands back a new reference, or nullptr with a Python exception
// set.
PyObject* fn_default_limits(PyObject* module, PyObject* unused);
PyObject* fn_default_drawing_limits(PyObject* module, PyObject* unused);
PyObject* fn_read(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fn_inspect(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fn_inspect_assembly(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fn_resolve_assembly(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fn_read_drawing(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* fn_encode_analytic_part(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames);
PyObject* fn_encode_fixed_assembly(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);
PyObject* fn_inspect_authored_part(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);

}  // namespace plenwick::py

// The _testkit module gathers its functions from the binding files of each
// fixture area; a file registers its functions with one static Registrar.
#pragma once

#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030A0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <initializer_list>
#include <vector>

namespace plenwick::testkit::py {

std::vector<PyMethodDef>& registered_functions();

struct Registrar {
    Registrar(std::initializer_list<PyMethodDef> functions) {
        for (const auto& f : functions) registered_functions().push_back(f);
    }
};

}  // namespace plenwick::testkit::py

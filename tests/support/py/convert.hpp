// Conversions shared by the _testkit binding files.
#pragma once

#include <string>

#include "registry.hpp"

#include "base/bytes.hpp"
#include "cpython/convert.hpp"

namespace plenwick::testkit::py {

inline PyObject* value_error(const std::string& text) {
    PyErr_SetString(PyExc_ValueError, text.c_str());
    return nullptr;
}

using plenwick::py::bytes_of;
using plenwick::py::new_bytes;
using plenwick::py::new_str;
using plenwick::py::utf8_of;

}  // namespace plenwick::testkit::py

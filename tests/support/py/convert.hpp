// Conversions shared by the _testkit binding files.
#pragma once

#include <string>

#include "registry.hpp"

#include "base/bytes.hpp"

namespace plenwick::testkit::py {

inline PyObject* value_error(const std::string& text) {
    PyErr_SetString(PyExc_ValueError, text.c_str());
    return nullptr;
}

inline bool utf8_of(PyObject* obj, std::string& out) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(obj, &n);
    if (!s) return false;
    out.assign(s, static_cast<std::size_t>(n));
    return true;
}

inline bool bytes_of(PyObject* obj, ByteView& out) {
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(obj, &p, &n) < 0) return false;
    out = ByteView(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(n));
    return true;
}

inline PyObject* new_bytes(ByteView b) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(b.data()), static_cast<Py_ssize_t>(b.size()));
}

}  // namespace plenwick::testkit::py

#include "cpython/convert.hpp"

namespace plenwick::py {

PyObject* new_str(std::string_view utf8) {
    return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

PyObject* new_bytes(ByteView bytes) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<Py_ssize_t>(bytes.size()));
}

bool utf8_of(PyObject* object, std::string& out) {
    Py_ssize_t n = 0;
    const char* s = PyUnicode_AsUTF8AndSize(object, &n);
    if (!s) return false;
    out.assign(s, static_cast<std::size_t>(n));
    return true;
}

bool bytes_of(PyObject* object, ByteView& out) {
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(object, &p, &n) < 0) return false;
    out = ByteView(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(n));
    return true;
}

}  // namespace plenwick::py

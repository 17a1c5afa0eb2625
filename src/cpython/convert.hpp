// The conversions between C++ text and bytes and Python str and bytes that
// the extension module, the model bridge and the test kit share. Each
// builder returns a new reference, or null with the Python error set.
#pragma once

#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/json_writer.hpp"
#include "cpython/python.hpp"

namespace plenwick::py {

// A str from UTF-8 text.
PyObject* new_str(std::string_view utf8);
PyObject* new_bytes(ByteView bytes);
// One str of a JSON text taken in pieces. Each held literal becomes one str
// that every place it stands refers to, and the native pieces are released as
// they are converted, so beside the finished str only the text between the
// literals and each literal once are alive.
PyObject* new_str(SplicedJson json);

// The UTF-8 text of a str; false with the Python error set otherwise.
bool utf8_of(PyObject* object, std::string& out);
// The buffer of a bytes object, borrowed from it; false with the Python error
// set otherwise.
bool bytes_of(PyObject* object, ByteView& out);

}  // namespace plenwick::py

/*
 * Converts between C++ strings and byte views and Python str and bytes objects through the limited
 * C API. The spliced JSON builder converts each shared literal once, converts the text between
 * splices piece by piece, collects all of them in a list and joins it with an empty separator,
 * freeing native strings as it goes.
 */
#include "cpython/convert.hpp"

#include <vector>

namespace plenwick::py {

PyObject* new_str(std::string_view utf8) {
    return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

PyObject* new_str(SplicedJson json) {
    // With no splices the text is converted in one call.
    if (json.splices.empty()) return new_str(json.text);
    std::vector<Ref> literals;
    literals.reserve(json.shared.size());
    for (std::string& literal : json.shared) {
        literals.emplace_back(new_str(literal));
        if (!literals.back()) return nullptr;
        // Swapping with an empty string frees the literal's memory once its str exists.
        std::string().swap(literal);
    }
    // One text piece before each splice, one literal per splice, and the tail: 2 splices need 5
    // slots.
    Ref parts(PyList_New(static_cast<Py_ssize_t>(2 * json.splices.size() + 1)));
    if (!parts) return nullptr;
    const std::string_view text = json.text;
    Py_ssize_t slot = 0;
    std::size_t from = 0;
    // Takes the Ref by value, so passing a held literal adds a reference and every place it stands
    // shares one str.
    auto add = [&](Ref item) {
        if (!item) return false;
        PyList_SetItem(parts.get(), slot++, item.release());  // steals the reference
        return true;
    };
    for (const SplicedJson::Splice& s : json.splices) {
        if (!add(Ref(new_str(text.substr(from, s.at - from))))) return nullptr;
        if (!add(literals[s.shared])) return nullptr;
        // The text resumes at the splice point, so splice positions must not decrease.
        from = s.at;
    }
    if (!add(Ref(new_str(text.substr(from))))) return nullptr;
    // The whole native text is released before the join builds the final str.
    std::string().swap(json.text);
    Ref empty(new_str(""));
    if (!empty) return nullptr;
    return PyUnicode_Join(empty.get(), parts.get());
}

PyObject* new_bytes(ByteView bytes) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<Py_ssize_t>(bytes.size()));
}

bool utf8_of(PyObject* object, std::string& out) {
    Py_ssize_t n = 0;
    // The returned buffer belongs to the object, so it is copied into out.
    const char* s = PyUnicode_AsUTF8AndSize(object, &n);
    if (!s) return false;
    out.assign(s, static_cast<std::size_t>(n));
    return true;
}

bool bytes_of(PyObject* object, ByteView& out) {
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(object, &p, &n) < 0) return false;
    // Borrows the bytes object's buffer; the view is valid only while the object lives.
    out = ByteView(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::size_t>(n));
    return true;
}

}  // namespace plenwick::py

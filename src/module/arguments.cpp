/*
 * Matches fast-call positional and keyword arguments to a Signature's parameters, then converts
 * each matched value to a C++ type, raising TypeError messages on mismatch. match_arguments fills
 * a span with one borrowed reference per parameter, and a Converter then reads that span by index.
 * Each failing conversion leaves a Python exception set and returns an empty optional. Where the
 * exception accepts notes, add_processing_note also attaches the parameter's name. Callers run
 * match_arguments first, then convert in parameter order and return nullptr at the first empty
 * result.
 */
#include "module/arguments.hpp"

#include <fmt/format.h>
#include <string>

namespace plenwick::py {

namespace {

// Reads __name__ from the value's type. If it cannot be had as text, the pending error is cleared
// and "object" is used, so building a message never leaves a second exception behind.
std::string type_name(PyObject* value) {
    Ref name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__name__"));
    if (name && PyUnicode_Check(name.get())) {
        const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), nullptr);
        if (utf8) return utf8;
    }
    PyErr_Clear();
    return "object";
}

void raise_type_error(const std::string& message) { PyErr_SetString(PyExc_TypeError, message.c_str()); }

// The parameter names, each quoted, joined as 'a', 'a' and 'b', or 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three or more names a comma precedes every later separator, so the last one is ",
        // and "; with two names no comma is added, giving 'a' and 'b'.
        if (i != 0) {
            if (names.size() > 2) out.push_back(',');
            out += (i == names.size() - 1) ? " and " : " ";
        }
        out += fmt::format("'{}'", names[i]);
    }
    return out;
}

// Recognises a NumPy boolean scalar by its type's __module__ and __name__ without importing numpy,
// accepting both "bool_" and "bool". Any lookup or text failure clears the error and answers
// false, and the caller then raises its ordinary bool TypeError.
bool is_numpy_bool(PyObject* value) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
    Ref module(PyObject_GetAttrString(type, "__module__"));
    Ref name(PyObject_GetAttrString(type, "__name__"));
    if (!module || !name) {
        PyErr_Clear();
        return false;
    }
    const char* m = PyUnicode_Check(module.get()) ? PyUnicode_AsUTF8AndSize(module.get(), nullptr) : nullptr;
    const char* n = PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8AndSize(name.get(), nullptr) : nullptr;
    if (!m || !n) {
        PyErr_Clear();
        return false;
    }
    std::string_view mv(m), nv(n);
    return mv == "numpy" && (nv == "bool_" || nv == "bool");
}

}  // namespace

// None is named as 'None' itself rather than by its type's name.
void raise_not_instance(PyObject* value, std::string_view expected) {
    if (value == Py_None) {
        raise_type_error(fmt::format("'None' is not an instance of '{}'", expected));
    } else {
        raise_type_error(fmt::format("'{}' object is not an instance of '{}'", type_name(value), expected));
    }
}

// The pending exception is fetched and normalised so that value is an exception instance, which is
// what offers add_note. It is then restored. A failing add_note is cleared, so the original
// exception is the one that propagates.
void add_processing_note(std::string_view parameter) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && PyObject_HasAttrString(value, "add_note")) {
        std::string note = fmt::format("while processing '{}'", parameter);
        Ref result(PyObject_CallMethod(value, "add_note", "s", note.c_str()));
        if (!result) PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}

bool match_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     std::span<PyObject*> out) {
    // Every slot starts as nullptr, so a parameter given neither by position nor by keyword reads
    // as omitted.
    const std::size_t count = sig.parameters.size();
    for (auto& slot : out) slot = nullptr;
    const auto given = static_cast<std::size_t>(nargs);
    // When some parameters are optional the message gives a range, e.g. read_drawing() with
    // required 2 of 4 and 5 given reads "takes from 2 to 4 positional arguments but 5 were given".
    if (given > count) {
        const char* verb = given == 1 ? "was" : "were";
        if (sig.required != count) {
            raise_type_error(fmt::format("{} takes from {} to {} positional arguments but {} {} given",
                                         sig.function, sig.required, count, given, verb));
        } else {
            raise_type_error(fmt::format("{} takes {} positional arguments but {} {} given", sig.function,
                                         count, given, verb));
        }
        return false;
    }
    for (std::size_t i = 0; i < given; ++i) out[i] = args[i];

    // In the fast-call layout the keyword values follow the nargs positional ones in args, so the
    // value of the k-th name in kwnames is args[nargs + k].
    const Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* name_obj = PyTuple_GetItem(kwnames, k);
        Py_ssize_t size = 0;
        const char* utf8 = name_obj ? PyUnicode_AsUTF8AndSize(name_obj, &size) : nullptr;
        // A name that cannot be read as UTF-8 returns with the exception from that lookup or
        // conversion still set.
        if (!utf8) return false;
        std::string_view name(utf8, static_cast<std::size_t>(size));
        std::size_t index = count;
        // index stays equal to count when no parameter has this name, which signals an unexpected
        // keyword.
        for (std::size_t i = 0; i < count; ++i)
            if (sig.parameters[i] == name) index = i;
        if (index == count) {
            raise_type_error(fmt::format("{} got an unexpected keyword argument '{}'", sig.function, name));
            return false;
        }
        // A filled slot means the parameter was already given by position or by an earlier
        // keyword.
        if (out[index] != nullptr) {
            raise_type_error(fmt::format("{} got multiple values for argument '{}'", sig.function, name));
            return false;
        }
        out[index] = args[nargs + k];
    }

    // Only the first `required` slots are checked, and an omitted optional one stays nullptr for
    // its converter to default. All missing names are reported together, e.g. "missing 2 required
    // positional arguments: 'data' and 'source_id'".
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < sig.required; ++i)
        if (out[i] == nullptr) missing.push_back(sig.parameters[i]);
    if (!missing.empty()) {
        raise_type_error(fmt::format("{} missing {} required positional {}: {}", sig.function, missing.size(),
                                     missing.size() == 1 ? "argument" : "arguments", quoted_list(missing)));
        return false;
    }
    return true;
}

// Adds the parameter's note only when the value is empty, then passes the value through, so each
// converter can wrap its result in one call.
template <class T>
std::optional<T> Converter::noted(std::size_t index, std::optional<T> value) {
    if (!value) add_processing_note(sig_.parameters[index]);
    return value;
}

namespace {

// The view points into the str object's own UTF-8 buffer, so it stays valid only while that object
// lives.
std::optional<std::string_view> as_text(PyObject* value) {
    if (!PyUnicode_Check(value)) {
        raise_not_instance(value, "str");
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (!utf8) return std::nullopt;
    return std::string_view(utf8, static_cast<std::size_t>(size));
}

// The view points into the bytes object's buffer without copying; it is valid only while that
// object is alive.
std::optional<ByteView> as_bytes(PyObject* value) {
    if (!PyBytes_Check(value)) {
        raise_not_instance(value, "bytes");
        return std::nullopt;
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(value, &data, &size) != 0) return std::nullopt;
    return ByteView(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
}

// The sequence test shared by both sequence kinds; a str is never a sequence of texts.
Ref sequence_iterator(PyObject* value) {
    // str is refused before the sequence test because a str is itself a sequence and would
    // otherwise be taken one character at a time.
    if (PyUnicode_Check(value)) {
        raise_type_error("'str' object is not accepted as a sequence of str");
        return Ref();
    }
    if (!PySequence_Check(value)) {
        raise_not_instance(value, "Sequence");
        return Ref();
    }
    return Ref(PyObject_GetIter(value));
}

}  // namespace

std::optional<ByteView> Converter::bytes(std::size_t index) { return noted(index, as_bytes(values_[index])); }

std::optional<std::string_view> Converter::text(std::size_t index) {
    return noted(index, as_text(values_[index]));
}

// Omitted and None both return an engaged outer optional holding an empty inner one. Only a value
// of the wrong type empties the outer optional, which is the failure signal callers test.
std::optional<std::optional<std::string_view>> Converter::optional_text(std::size_t index) {
    PyObject* value = values_[index];
    if (value == nullptr || value == Py_None) return std::optional<std::string_view>();
    auto t = as_text(value);
    if (!t) {
        add_processing_note(sig_.parameters[index]);
        return std::nullopt;
    }
    return std::optional<std::string_view>(*t);
}

// An omitted flag is false. Only True, False and NumPy booleans are accepted, so an int such as 1
// raises TypeError.
std::optional<bool> Converter::flag(std::size_t index) {
    PyObject* value = values_[index];
    if (value == nullptr) return false;
    if (PyBool_Check(value)) return value == Py_True;
    if (is_numpy_bool(value)) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0) return noted<bool>(index, std::nullopt);
        return truth != 0;
    }
    raise_not_instance(value, "bool");
    return noted<bool>(index, std::nullopt);
}

// PyNumber_Index accepts any object with __index__, but not a float. A negative value or one above
// 2**64-1 makes PyLong_AsUnsignedLongLong fail, and that failure is told apart from a real maximum
// value by the pending error.
std::optional<std::uint64_t> Converter::count(std::size_t index, std::uint64_t default_value) {
    PyObject* value = values_[index];
    if (value == nullptr) return default_value;
    Ref integer(PyNumber_Index(value));
    if (!integer) return noted<std::uint64_t>(index, std::nullopt);
    unsigned long long v = PyLong_AsUnsignedLongLong(integer.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
        return noted<std::uint64_t>(index, std::nullopt);
    return static_cast<std::uint64_t>(v);
}

std::optional<std::vector<std::string>> Converter::text_sequence(std::size_t index) {
    using Out = std::vector<std::string>;
    Ref iter = sequence_iterator(values_[index]);
    if (!iter) return noted<Out>(index, std::nullopt);
    Out texts;
    // Each item's text is copied into a std::string because the item's Ref releases it at the end
    // of each pass.
    while (Ref item{PyIter_Next(iter.get())}) {
        auto t = as_text(item.get());
        if (!t) return noted<Out>(index, std::nullopt);
        texts.emplace_back(*t);
    }
    // PyIter_Next returns null both at the end and on error, so a pending exception after the loop
    // marks a failed iteration.
    if (PyErr_Occurred()) return noted<Out>(index, std::nullopt);
    return texts;
}

// Unlike text_sequence, names and data stay views into each tuple. Moving the tuple into
// keep_alive holds it after the loop's Ref lets go, so the views stay valid for the caller.
std::optional<std::vector<Converter::Pair>> Converter::pair_sequence(std::size_t index,
                                                                     std::vector<Ref>& keep_alive) {
    using Out = std::vector<Pair>;
    Ref iter = sequence_iterator(values_[index]);
    if (!iter) return noted<Out>(index, std::nullopt);
    Out pairs;
    while (Ref item{PyIter_Next(iter.get())}) {
        if (!PyTuple_Check(item.get())) {
            raise_not_instance(item.get(), "tuple");
            return noted<Out>(index, std::nullopt);
        }
        const Py_ssize_t size = PyTuple_Size(item.get());
        // A 3-tuple, for example, raises "expected tuple of length 2, but got tuple of length 3".
        if (size != 2) {
            raise_type_error(fmt::format("expected tuple of length 2, but got tuple of length {}", size));
            return noted<Out>(index, std::nullopt);
        }
        auto name = as_text(PyTuple_GetItem(item.get(), 0));
        if (!name) return noted<Out>(index, std::nullopt);
        auto data = as_bytes(PyTuple_GetItem(item.get(), 1));
        if (!data) return noted<Out>(index, std::nullopt);
        pairs.push_back({*name, *data});
        keep_alive.push_back(std::move(item));
    }
    if (PyErr_Occurred()) return noted<Out>(index, std::nullopt);
    return pairs;
}

}  // namespace plenwick::py

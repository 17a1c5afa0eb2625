// Argument matching and conversion shared by every function with arguments.
// Failures set a Python exception and return false / an empty value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "cpython/python.hpp"

namespace plenwick::py {

// The argument description of one function: every parameter can be passed by
// position or by keyword; the first `required` ones must be given.
struct Signature {
    std::string_view function;  // e.g. "read()"
    std::span<const std::string_view> parameters;
    std::size_t required;
};

// Matches fast-call arguments to parameters. `out` receives one borrowed
// reference per parameter (nullptr where omitted).
bool match_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     std::span<PyObject*> out);

// Converts the matched arguments one by one in parameter order. On failure the
// exception gets the note "while processing '<name>'" where supported.
class Converter {
public:
    Converter(const Signature& sig, std::span<PyObject*> values) : sig_(sig), values_(values) {}

    std::optional<ByteView> bytes(std::size_t index);
    std::optional<std::string_view> text(std::size_t index);
    // Absent (omitted or None) gives a present-but-empty optional.
    std::optional<std::optional<std::string_view>> optional_text(std::size_t index);
    std::optional<bool> flag(std::size_t index);
    std::optional<std::uint64_t> count(std::size_t index, std::uint64_t default_value);
    // Owned copies of a sequence of texts (a str is refused).
    std::optional<std::vector<std::string>> text_sequence(std::size_t index);
    // (file name, document bytes) pairs; the Refs keep each item alive while
    // the interpreter lock is released.
    struct Pair {
        std::string_view name;
        ByteView data;
    };
    std::optional<std::vector<Pair>> pair_sequence(std::size_t index, std::vector<Ref>& keep_alive);

private:
    template <class T>
    std::optional<T> noted(std::size_t index, std::optional<T> value);

    const Signature& sig_;
    std::span<PyObject*> values_;
};

// Sets TypeError "'<type>' object is not an instance of '<expected>'".
void raise_not_instance(PyObject* value, std::string_view expected);
// Adds "while processing '<name>'" to the pending exception, if the
// interpreter supports notes.
void add_processing_note(std::string_view parameter);

}  // namespace plenwick::py

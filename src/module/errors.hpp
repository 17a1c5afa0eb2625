// Error mapping at the Python boundary and running document work without the
// interpreter lock.
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>

#include "base/bytes.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "cpython/convert.hpp"
#include "cpython/python.hpp"

namespace plenwick::py {

// Raises ValueError with the error text, unchanged. Returns nullptr.
PyObject* raise_value_error(std::string_view text);
// Raises the internal-fault exception (a direct subclass of BaseException).
PyObject* raise_internal_fault(std::string_view what);
// Turns a C++ exception that escaped a function body into a Python exception:
// MemoryError for std::bad_alloc, the internal fault for everything else.
PyObject* raise_escaped(std::exception_ptr failure);

// The compact JSON of a document result as a str, or ValueError with the
// writer's text. The source identifier stands in every evidence object: the
// writer holds it once, and the str is joined from pieces sharing one str of it.
template <class Value>
PyObject* json_result_str(const Value& value) {
    JsonWriter writer;
    writer.share_long_strings();
    write_json(writer, value);
    auto text = std::move(writer).finish_spliced();
    if (!text) return raise_value_error(text.error_text());
    return new_str(std::move(*text));
}

// Runs `body` (which returns a new reference or nullptr with an exception
// set), mapping escaped C++ exceptions to Python ones.
template <class F>
PyObject* guarded(F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return raise_escaped(std::current_exception());
    }
}

// Runs document work with the interpreter lock released and takes it again
// on every path. The work must not touch any Python object. A C++ exception
// raised by the work is rethrown once the lock is held again.
template <class F>
auto run_unlocked(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    std::optional<R> result;
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        result.emplace(work());
    } catch (...) {
        failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

}  // namespace plenwick::py

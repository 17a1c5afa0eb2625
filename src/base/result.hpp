// Result<T, E>: a value or one error. Every fallible decoder returns one;
// format errors never travel as exceptions. E defaults to Error, the plain
// text that crosses subsystem boundaries; an area with a richer failure
// (the SAB reader's offset, the property readers' kind) declares only its
// error type and names its results Result<T, ThatError>.
#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace plenwick {

// The one error text of a failed operation. It crosses subsystem boundaries
// unchanged and reaches Python as the message of a ValueError.
struct Error {
    std::string text;
    explicit Error(std::string t) : text(std::move(t)) {}
};

// A broken internal invariant. Caught at the Python boundary and raised as a
// BaseException subclass; no input, valid or not, may reach one.
class InternalFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] inline void internal_fault(const char* what) { throw InternalFault(what); }

// How an error of type From becomes an E, for the areas whose readers pass a
// lower layer's failures through PW_TRY: specialise with a static
// `E convert(From&&)`. There is no conversion unless one is declared.
template <class E, class From>
struct ErrorConversion;

template <class E, class From>
concept ConvertibleError = requires(From&& f) {
    { ErrorConversion<E, std::remove_cvref_t<From>>::convert(std::forward<From>(f)) } -> std::same_as<E>;
};

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
    template <class From>
        requires(!std::same_as<std::remove_cvref_t<From>, E> && ConvertibleError<E, From>)
    Result(From&& other)  // NOLINT
        : state_(std::in_place_index<1>,
                 ErrorConversion<E, std::remove_cvref_t<From>>::convert(std::forward<From>(other))) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { check_ok(); return std::get<0>(state_); }
    const T& value() const& { check_ok(); return std::get<0>(state_); }
    T&& value() && { check_ok(); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }

    const E& error() const& { check_err(); return std::get<1>(state_); }
    E take_error() && { check_err(); return std::get<1>(std::move(state_)); }
    const std::string& error_text() const
        requires std::same_as<E, Error>
    {
        return error().text;
    }

private:
    void check_ok() const { if (!ok()) internal_fault("Result: value of a failed result"); }
    void check_err() const { if (ok()) internal_fault("Result: error of a successful result"); }
    std::variant<T, E> state_;
};

struct Ok {};

// Result of an operation that yields nothing but success or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(Ok) {}  // NOLINT
    Result(E error) : error_(std::move(error)) {}  // NOLINT
    template <class From>
        requires(!std::same_as<std::remove_cvref_t<From>, E> && ConvertibleError<E, From>)
    Result(From&& other)  // NOLINT
        : error_(ErrorConversion<E, std::remove_cvref_t<From>>::convert(std::forward<From>(other))) {}

    bool ok() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    const E& error() const& {
        if (ok()) internal_fault("Result: error of a successful result");
        return *error_;
    }
    E take_error() && {
        if (ok()) internal_fault("Result: error of a successful result");
        return std::move(*error_);
    }
    const std::string& error_text() const
        requires std::same_as<E, Error>
    {
        return error().text;
    }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace plenwick

#define PW_CONCAT_INNER(a, b) a##b
#define PW_CONCAT(a, b) PW_CONCAT_INNER(a, b)

// Returns the error of `expr` (a Result) from the enclosing function.
#define PW_TRY(expr)                                              \
    do {                                                          \
        auto&& pw_try_result_ = (expr);                           \
        if (!pw_try_result_.ok())                                 \
            return std::move(pw_try_result_).take_error();        \
    } while (0)

// Declares `decl` from the value of `expr`, or returns its error.
#define PW_ASSIGN_OR_RETURN(decl, expr) \
    PW_ASSIGN_OR_RETURN_IMPL(PW_CONCAT(pw_result_, __LINE__), decl, expr)
#define PW_ASSIGN_OR_RETURN_IMPL(tmp, decl, expr) \
    auto tmp = (expr);                            \
    if (!tmp.ok()) return std::move(tmp).take_error(); \
    decl = std::move(tmp).value()

// Outcome<T, E>: a value or a structured error of the solid library's own
// kind (an authoring error, a write error), for callers that branch on more
// than the text. Works with PW_TRY and PW_ASSIGN_OR_RETURN.
#pragma once

#include <utility>
#include <variant>

#include "base/result.hpp"

namespace plenwick::sab {

template <class T, class E>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    Outcome(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { check(true); return std::get<0>(state_); }
    const T& value() const& { check(true); return std::get<0>(state_); }
    T&& value() && { check(true); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& { check(false); return std::get<1>(state_); }
    E take_error() && { check(false); return std::get<1>(std::move(state_)); }

private:
    void check(bool want_value) const {
        if (ok() != want_value) internal_fault("Outcome: wrong alternative accessed");
    }
    std::variant<T, E> state_;
};

}  // namespace plenwick::sab

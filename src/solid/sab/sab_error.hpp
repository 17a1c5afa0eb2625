// The SAB reader's failure: a message and the byte offset at which the fault
// was found. Callers outside the reader see only its text form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/result.hpp"

namespace plenwick::sab {

struct SabError {
    std::string message;
    std::uint64_t offset = 0;

    // "SAB byte {offset}: {message}"
    std::string text() const;
    Error to_error() const { return Error(text()); }
};

// A value or a SabError; works with PW_TRY and PW_ASSIGN_OR_RETURN.
template <class T>
class [[nodiscard]] SabResult {
public:
    SabResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    SabResult(SabError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { check(true); return std::get<0>(state_); }
    const T& value() const& { check(true); return std::get<0>(state_); }
    T&& value() && { check(true); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const SabError& error() const& { check(false); return std::get<1>(state_); }
    SabError take_error() && { check(false); return std::get<1>(std::move(state_)); }

private:
    void check(bool want_value) const {
        if (ok() != want_value) internal_fault("SabResult: wrong alternative accessed");
    }
    std::variant<T, SabError> state_;
};

inline SabError sab_error(std::string message, std::uint64_t offset) {
    return SabError{std::move(message), offset};
}

}  // namespace plenwick::sab

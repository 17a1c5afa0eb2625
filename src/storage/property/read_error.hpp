// The failure of the property readers: a kind word and a message. A value or
// section that fails keeps its place in the result with the kind as status,
// so the kind travels beside the text instead of being folded into it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.hpp"

namespace plenwick::property {

// Tables indexed by the kind keep this order.
enum class ReadErrorKind { malformed, unsupported, limited };

std::string_view kind_word(ReadErrorKind kind);

struct PropertyReadError {
    ReadErrorKind kind;
    std::string message;

    bool operator==(const PropertyReadError&) const = default;
};

inline PropertyReadError malformed(std::string_view message) {
    return {ReadErrorKind::malformed, std::string(message)};
}
inline PropertyReadError unsupported(std::string_view message) {
    return {ReadErrorKind::unsupported, std::string(message)};
}
inline PropertyReadError limited(std::string_view message) {
    return {ReadErrorKind::limited, std::string(message)};
}

// A value or a PropertyReadError. A StructReader failure (an Error) converts
// to kind malformed with its text unchanged, so PW_TRY and
// PW_ASSIGN_OR_RETURN pass reader failures straight through.
template <class T>
class [[nodiscard]] PropertyResult {
public:
    PropertyResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
    PropertyResult(PropertyReadError e) : state_(std::in_place_index<1>, std::move(e)) {}  // NOLINT
    PropertyResult(Error e) : state_(std::in_place_index<1>, PropertyReadError{ReadErrorKind::malformed, std::move(e.text)}) {}  // NOLINT

    bool ok() const noexcept { return state_.index() == 0; }
    T& value() & { check(true); return std::get<0>(state_); }
    const T& value() const& { check(true); return std::get<0>(state_); }
    T&& value() && { check(true); return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    const PropertyReadError& error() const& { check(false); return std::get<1>(state_); }
    PropertyReadError take_error() && { check(false); return std::get<1>(std::move(state_)); }

private:
    void check(bool want_ok) const {
        if (ok() != want_ok) internal_fault("PropertyResult: wrong alternative");
    }
    std::variant<T, PropertyReadError> state_;
};

template <>
class [[nodiscard]] PropertyResult<void> {
public:
    PropertyResult() = default;
    PropertyResult(Ok) {}  // NOLINT
    PropertyResult(PropertyReadError e) : error_(std::move(e)) {}  // NOLINT
    PropertyResult(Error e) : error_(PropertyReadError{ReadErrorKind::malformed, std::move(e.text)}) {}  // NOLINT

    bool ok() const noexcept { return !error_.has_value(); }
    const PropertyReadError& error() const& {
        if (ok()) internal_fault("PropertyResult: error of a success");
        return *error_;
    }
    PropertyReadError take_error() && {
        if (ok()) internal_fault("PropertyResult: error of a success");
        return std::move(*error_);
    }

private:
    std::optional<PropertyReadError> error_;
};

using PropertyStatus = PropertyResult<void>;

}  // namespace plenwick::property

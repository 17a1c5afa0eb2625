// The failure of the solid authors and of the box check: a message and, when
// one entity is to blame, its index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace plenwick::sab {

struct AuthoringError {
    std::optional<std::uint64_t> entity;
    std::string message;

    // The message, followed by " (entity {})" when an index is present.
    std::string text() const;
    bool operator==(const AuthoringError&) const = default;
};

template <class T>
using AuthoringResult = Result<T, AuthoringError>;

// A check that passes (nullopt) or names its one failure.
using AuthoringCheck = std::optional<AuthoringError>;

inline AuthoringError authoring_error(std::string message) { return AuthoringError{std::nullopt, std::move(message)}; }

}  // namespace plenwick::sab

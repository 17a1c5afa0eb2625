// The failure of the solid authors and of the box check: a message and, when
// one entity is to blame, its index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plenwick::sab {

struct AuthoringError {
    std::optional<std::uint64_t> entity;
    std::string message;

    // The message, followed by " (entity {})" when an index is present.
    std::string text() const;
    bool operator==(const AuthoringError&) const = default;
};

}  // namespace plenwick::sab

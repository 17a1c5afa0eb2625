// Unsigned decimal numbers inside profile texts (role keys, corner and border
// numbers): an optional leading '+', then digits only.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace plenwick::write {

template <class T>
Result<T> parse_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return Error("cannot parse integer from empty string");
    std::uint64_t value = 0;
    bool too_large = false;
    for (char c : text) {
        if (c < '0' || c > '9') return Error("invalid digit found in string");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (too_large || value > (std::uint64_t{std::numeric_limits<T>::max()} - digit) / 10) {
            too_large = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (too_large) return Error("number too large to fit in target type");
    return static_cast<T>(value);
}

}  // namespace plenwick::write

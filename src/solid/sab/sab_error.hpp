// The SAB reader's failure: a message and the byte offset at which the fault
// was found. Callers outside the reader see only its text form.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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
using SabResult = Result<T, SabError>;

inline SabError sab_error(std::string message, std::uint64_t offset) {
    return SabError{std::move(message), offset};
}

}  // namespace plenwick::sab

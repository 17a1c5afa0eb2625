/*
 * Renders an AuthoringError as its bare message when no entity index is set, or appends the index
 * in parentheses when one is.
 */
#include "solid/sab/authoring_error.hpp"

#include <fmt/format.h>

namespace plenwick::sab {

std::string AuthoringError::text() const {
    if (!entity) return message;
    return fmt::format("{} (entity {})", message, *entity);
}

}  // namespace plenwick::sab

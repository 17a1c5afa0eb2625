/*
 * Renders a reader failure as text, offset first, then message.
 */
#include "solid/sab/sab_error.hpp"

#include <fmt/format.h>

namespace plenwick::sab {

std::string SabError::text() const { return fmt::format("SAB byte {}: {}", offset, message); }

}  // namespace plenwick::sab

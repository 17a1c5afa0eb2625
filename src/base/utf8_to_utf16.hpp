// UTF-8 text to UTF-16 code units, the form in which stored names are written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plenwick {

// nullopt when `utf8` is not well-formed UTF-8 (see is_valid_utf8).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

}  // namespace plenwick

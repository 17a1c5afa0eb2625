// A strict JSON syntax check for the fuzz targets' oracle: every result the
// readers write must be one well-formed JSON value in valid UTF-8, because
// the caller turns it into a Python str and parses it.
#pragma once

#include <string_view>

namespace plenwick::fuzz {

// True when `text` is exactly one JSON value (surrounding whitespace
// allowed) whose strings are valid UTF-8 without surrogates.
bool json_is_well_formed(std::string_view text);

}  // namespace plenwick::fuzz

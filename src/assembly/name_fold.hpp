// Case-insensitive matching of file names: a name's folded form is its bytes
// read as UTF-8 (invalid sequences become U+FFFD) under the full Unicode
// lower-case mapping of the whole text, so "PLATE.IPT", "Plate.ipt" and
// "plate.ipt" fold alike, and so do names whose lower case is longer than the
// name (U+0130 becomes "i" and a combining dot).
#pragma once

#include <string>
#include <string_view>

namespace plenwick::assembly {

std::string fold_name(std::string_view name);

}  // namespace plenwick::assembly

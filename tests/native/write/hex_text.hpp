// The lower-case hex text of written bytes, to compare with the bytes a test
// spells out.
#pragma once

#include <string>

#include "base/hex.hpp"

namespace plenwick::write {

inline std::string hex(ByteView bytes) { return bytes_to_hex(bytes); }

}  // namespace plenwick::write

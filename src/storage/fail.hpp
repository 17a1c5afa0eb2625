// The failure of a storage decoder from one of its fixed error texts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace plenwick {

inline Error fail(std::string_view text) { return Error(std::string(text)); }

}  // namespace plenwick

// The constant test of the assembly readers. Its message names both numbers
// in lower-case hexadecimal with a 0x prefix, the required value first.
#pragma once

#include <cstdint>

#include "base/result.hpp"

namespace plenwick::assembly {

Status expect_value(std::uint32_t read, std::uint32_t required);

}  // namespace plenwick::assembly

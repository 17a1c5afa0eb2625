// The constant test of the assembly readers. Its message names both numbers
// in lower-case hexadecimal with a 0x prefix, the required value first.
#pragma once

#include <cstdint>

#include "base/result.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::assembly {

Status expect_value(std::uint32_t read, std::uint32_t required);

// Reads one integer of the width and tests it against `required`.
Status expect_u8(StructReader& reader, std::uint8_t required);
Status expect_u16(StructReader& reader, std::uint16_t required);
Status expect_u32(StructReader& reader, std::uint32_t required);

}  // namespace plenwick::assembly

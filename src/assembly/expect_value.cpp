/*
 * Each expect function reads one unsigned integer of its width, widens it to 32 bits and passes it
 * with the required value to expect_value, which succeeds on equality.
 */
#include "assembly/expect_value.hpp"

#include <fmt/format.h>

namespace plenwick::assembly {

namespace {
constexpr const char* kExpected = "expected {:#x}, got {:#x}";
}

Status expect_value(std::uint32_t read, std::uint32_t required) {
    if (read == required) return Ok{};
    // Reading 0x12 where 0x34 is required gives "expected 0x34, got 0x12".
    return Error(fmt::format(kExpected, required, read));
}

Status expect_u8(StructReader& reader, std::uint8_t required) {
    PW_ASSIGN_OR_RETURN(std::uint8_t v, reader.read_u8());
    return expect_value(v, required);
}

Status expect_u16(StructReader& reader, std::uint16_t required) {
    PW_ASSIGN_OR_RETURN(std::uint16_t v, reader.read_u16());
    return expect_value(v, required);
}

Status expect_u32(StructReader& reader, std::uint32_t required) {
    PW_ASSIGN_OR_RETURN(std::uint32_t v, reader.read_u32());
    return expect_value(v, required);
}

}  // namespace plenwick::assembly

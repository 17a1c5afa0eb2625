#include "assembly/expect_value.hpp"

#include <fmt/format.h>

namespace plenwick::assembly {

namespace {
constexpr const char* kExpected = "expected {:#x}, got {:#x}";
}

Status expect_value(std::uint32_t read, std::uint32_t required) {
    if (read == required) return Ok{};
    return Error(fmt::format(kExpected, required, read));
}

}  // namespace plenwick::assembly

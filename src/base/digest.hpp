// Digests of byte runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.hpp"

namespace plenwick {

std::array<std::uint8_t, 32> sha256(ByteView bytes);
// SHA-1, for name-based (version 5) UUIDs only.
std::array<std::uint8_t, 20> sha1(ByteView bytes);
// The SHA-256 digest as 64 lower-case hex digits, in digest order.
std::string sha256_hex(ByteView bytes);

}  // namespace plenwick

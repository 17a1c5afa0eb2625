// Lower-case hex text of stored bytes. The GUID text is in base/guid.hpp,
// which this header includes for the callers that met it here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/guid.hpp"

namespace plenwick {

// Two lower-case hex digits per byte, in byte order.
std::string bytes_to_hex(ByteView bytes);

// Appends the two digits of one byte.
void append_hex_byte(std::string& out, std::uint8_t b);

// The value of one hex digit of either case; -1 for any other character.
int hex_digit_value(char c);

}  // namespace plenwick

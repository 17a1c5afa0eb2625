// Text forms of stored bytes: lower-case hex runs and the 36-character GUID text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"

namespace plenwick {

// Two lower-case hex digits per byte, in byte order.
std::string bytes_to_hex(ByteView bytes);

// The GUID text of 16 stored bytes: the first three groups read from
// little-endian fields, the last two in stored order.
std::string format_guid(const GuidBytes& stored);

// The inverse of format_guid for 36-character hyphenated text of either case;
// nullopt when the text is no GUID.
std::optional<GuidBytes> parse_guid(std::string_view text);

}  // namespace plenwick

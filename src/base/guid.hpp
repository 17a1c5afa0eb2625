// GUIDs as stored (16 bytes) and their 36-character text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenwick {

using GuidBytes = std::array<std::uint8_t, 16>;

// The GUID text of 16 stored bytes: the first three groups read from
// little-endian fields, the last two in stored order.
std::string format_guid(const GuidBytes& stored);

// The inverse of format_guid for 36-character hyphenated text of either case;
// nullopt when the text is no GUID.
std::optional<GuidBytes> parse_guid(std::string_view text);

// The name-based version 5 UUID (SHA-1) of `name` under the namespace UUID
// `namespace_text` (36-character text of either case), as lower-case text;
// nullopt when the namespace is no GUID text.
std::optional<std::string> uuid_v5_text(std::string_view namespace_text, std::string_view name);

}  // namespace plenwick

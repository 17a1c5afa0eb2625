// Strict Unicode text checks and conversions (no replacement characters).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plenwick {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Appends the UTF-8 form of a Unicode scalar value to `out`.
void append_utf8(std::string& out, char32_t cp);

// UTF-16 code units to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::span<const char16_t> units);

// UTF-16LE bytes (an even count) to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16le_bytes_to_utf8(const std::uint8_t* data, std::size_t unit_count);
// The same, appended to `out`; false on an unpaired surrogate, when `out` is
// left as it was.
bool append_utf16le_bytes_as_utf8(std::string& out, const std::uint8_t* data, std::size_t unit_count);

// UTF-8 text to UTF-16 code units; nullopt when it is not well-formed UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

// Number of UTF-16 code units needed for valid UTF-8 text.
std::size_t utf16_length(std::string_view utf8);

}  // namespace plenwick

// Stored property strings: code-page strings (VT_LPSTR, VT_BSTR, dictionary
// names) and UTF-16 strings (VT_LPWSTR). No code page is assumed when the
// section has none and no replacement character is produced: a string that
// cannot be decoded exactly fails its property.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"
#include "storage/property/read_error.hpp"

namespace plenwick::property {

inline constexpr std::uint16_t kCodePageUtf16 = 1200;
inline constexpr std::uint16_t kCodePageShiftJis = 932;
inline constexpr std::uint16_t kCodePageWindows1252 = 1252;
inline constexpr std::uint16_t kCodePageUtf8 = 65001;

using CodePage = std::optional<std::uint16_t>;

// A u32 length (bytes, or UTF-16 units when wide), the bytes, then padding
// to 4. Wide strings are UTF-16 whatever the section's code page.
PropertyResult<std::string> read_property_string(StructReader& reader, CodePage code_page, bool wide);

// The bytes of one string, terminator included, in the given code page.
PropertyResult<std::string> decode_property_string(ByteView bytes, CodePage code_page);

}  // namespace plenwick::property

// Strict decoders of the stored code pages: each maps bytes exactly as the
// WHATWG Encoding Standard does and refuses what it cannot map, so no
// replacement character is ever produced.
#pragma once

#include <optional>
#include <string>

#include "base/bytes.hpp"

namespace plenwick::property {

// Shift_JIS (code page 932) to UTF-8; nullopt for any byte sequence the
// standard's decoder answers with an error.
std::optional<std::string> decode_shift_jis(ByteView bytes);

// windows-1252 (code page 1252) to UTF-8; every byte maps.
std::string decode_windows_1252(ByteView bytes);

}  // namespace plenwick::property

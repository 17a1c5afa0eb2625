/*
 * Converts UTF-8 to UTF-16 units. Once is_valid_utf8 passes, each sequence is decoded from its
 * lead byte without further checks, and code points from U+10000 up are split into a surrogate
 * pair.
 */
#include "base/utf8_to_utf16.hpp"

#include "base/text.hpp"

namespace plenwick {

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    std::u16string units;
    units.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = p[i];
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // 0x7F >> len masks 0x1F, 0x0F or 0x07 for two, three or four bytes.
        char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

}  // namespace plenwick

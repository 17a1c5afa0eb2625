// Class GUIDs written in their text form and turned into stored bytes at
// compile time, so the drawing tables compare 16 bytes rather than texts
// (the same test: the text form is a one-to-one image of the stored bytes).
#pragma once

#include <array>
#include <cstdint>

#include "base/struct_reader.hpp"

namespace plenwick::drawing {

namespace detail {
constexpr int hex_nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The first three groups are little-endian fields; the last eight bytes are
// stored in text order.
inline constexpr std::array<int, 16> kStoredIndexOfTextByte = {3, 2, 1, 0, 5, 4, 7, 6,
                                                              8, 9, 10, 11, 12, 13, 14, 15};
}  // namespace detail

consteval GuidBytes class_id(const char (&text)[37]) {
    GuidBytes stored{};
    int pos = 0;
    for (int t = 0; t < 16; ++t) {
        if (t == 4 || t == 6 || t == 8 || t == 10) {
            if (text[pos] != '-') throw "class id: hyphen expected";
            ++pos;
        }
        int hi = detail::hex_nibble(text[pos]);
        int lo = detail::hex_nibble(text[pos + 1]);
        if (hi < 0 || lo < 0) throw "class id: hex digit expected";
        stored[detail::kStoredIndexOfTextByte[t]] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    return stored;
}

}  // namespace plenwick::drawing

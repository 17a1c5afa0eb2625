/*
 * Checks UTF-8 strictly and converts between UTF-8 and UTF-16 without ever substituting a
 * replacement character: malformed input makes the whole conversion fail. The UTF-16 decoders
 * share one template that pulls code units through an accessor, so native char16_t spans and raw
 * little-endian byte buffers follow the same surrogate rules, and both build their output with
 * append_utf8.
 */
#include "base/text.hpp"

#include <vector>

namespace plenwick {

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        std::size_t len;
        char32_t cp;
        // Leads C0 and C1 could only begin overlong two-byte forms and F5 to FF lie beyond
        // U+10FFFF, so they fail here; a stray continuation byte (80 to BF) also falls to the
        // else.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong and surrogate forms are caught after decoding: E0 80 80 gives 0 and ED A0 80
        // gives 0xD800, both refused; F4 90 80 80 gives 0x110000, refused below.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // No check is made here, so cp must already be a scalar value. For U+00E9, 0xC0|3 gives C3
        // and 0x80|0x29 gives A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
template <class UnitAt>
bool append_utf16(std::string& out, std::size_t count, UnitAt unit_at) {
    // The size on entry, so a failure truncates `out` back to it and leaves earlier content
    // untouched.
    const std::size_t kept = out.size();
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = unit_at(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end reads 0 here, which is no low surrogate, so the
            // call fails.
            char32_t lo = i + 1 < count ? unit_at(i + 1) : 0;
            if (lo < 0xDC00 || lo > 0xDFFF) {
                out.resize(kept);
                return false;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.resize(kept);
            return false;
        } else {
            append_utf8(out, u);
        }
    }
    return true;
}

template <class UnitAt>
std::optional<std::string> decode_utf16(std::size_t count, UnitAt unit_at) {
    std::string out;
    // Every unit yields at least one byte, so count is a lower bound on the output size.
    out.reserve(count);
    if (!append_utf16(out, count, unit_at)) return std::nullopt;
    return out;
}

auto le_unit_at(const std::uint8_t* data) {
    // Byte 2i is the low half and byte 2i+1 the high, so data must hold 2 * count bytes.
    return [data](std::size_t i) { return char32_t(data[2 * i] | (data[2 * i + 1] << 8)); };
}
}  // namespace

std::optional<std::string> utf16_to_utf8(std::span<const char16_t> units) {
    return decode_utf16(units.size(), [&](std::size_t i) { return char32_t(units[i]); });
}

std::optional<std::string> utf16le_bytes_to_utf8(const std::uint8_t* data, std::size_t unit_count) {
    return decode_utf16(unit_count, le_unit_at(data));
}

bool append_utf16le_bytes_as_utf8(std::string& out, const std::uint8_t* data, std::size_t unit_count) {
    return append_utf16(out, unit_count, le_unit_at(data));
}

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return std::nullopt;
    std::u16string units;
    units.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = p[i];
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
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

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        // Only lead bytes are counted, and a four-byte lead needs a surrogate pair; the count
        // holds only for valid input.
        if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

}  // namespace plenwick

/*
 * Converts between the 16 stored bytes of a GUID and its hyphenated text through one permutation
 * table, and derives version 5 UUIDs with it. format_guid and parse_guid walk the text bytes 0 to
 * 15 and map each one to a stored index, inserting or checking a hyphen before text bytes 4, 6, 8
 * and 10. uuid_v5_text parses the namespace, hashes it in text order with SHA-1, and maps the
 * result back to stored order for formatting.
 */
#include "base/guid.hpp"

#include <algorithm>

#include "base/digest.hpp"
#include "base/hex.hpp"

namespace plenwick {

namespace {
// Text position of each stored byte: group 1 reversed, groups 2 and 3
// reversed, groups 4 and 5 in order.
constexpr int kStoredByteOfTextByte[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
}  // namespace

std::string format_guid(const GuidBytes& stored) {
    std::string out;
    out.reserve(36);
    for (int t = 0; t < 16; ++t) {
        if (t == 4 || t == 6 || t == 8 || t == 10) out.push_back('-');
        append_hex_byte(out, stored[kStoredByteOfTextByte[t]]);
    }
    return out;
}

std::optional<GuidBytes> parse_guid(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    GuidBytes stored{};
    std::size_t pos = 0;
    for (int t = 0; t < 16; ++t) {
        if (t == 4 || t == 6 || t == 8 || t == 10) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        // The length check makes the positions fit exactly: 32 hex digits plus 4 hyphens is 36, so
        // pos + 1 never passes the end.
        int hi = hex_digit_value(text[pos]);
        int lo = hex_digit_value(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        stored[kStoredByteOfTextByte[t]] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    return stored;
}

std::optional<std::string> uuid_v5_text(std::string_view namespace_text, std::string_view name) {
    const std::optional<GuidBytes> stored = parse_guid(namespace_text);
    if (!stored) return std::nullopt;
    // The namespace in text (network) order, then the name.
    Bytes input(16);
    for (int t = 0; t < 16; ++t) input[t] = (*stored)[kStoredByteOfTextByte[t]];
    input.insert(input.end(), name.begin(), name.end());
    const auto digest = sha1(input);
    GuidBytes text_order{};
    std::copy_n(digest.begin(), 16, text_order.begin());
    // Sets the high nibble of text byte 6 to version 5.
    text_order[6] = static_cast<std::uint8_t>((text_order[6] & 0x0F) | 0x50);
    // Sets the top two bits of text byte 8 to 10, the variant bits.
    text_order[8] = static_cast<std::uint8_t>((text_order[8] & 0x3F) | 0x80);
    GuidBytes out{};
    // Maps back to stored order, so the permutation in format_guid restores this text order.
    for (int t = 0; t < 16; ++t) out[kStoredByteOfTextByte[t]] = text_order[t];
    return format_guid(out);
}

}  // namespace plenwick

/*
 * Turns bytes into lower-case hex text, two digits per byte with the high nibble first, and reads
 * one hex digit of either case back as its value from 0 to 15.
 */
#include "base/hex.hpp"

namespace plenwick {

namespace {
constexpr char kHexDigits[] = "0123456789abcdef";
}  // namespace

void append_hex_byte(std::string& out, std::uint8_t b) {
    // For 0xA7, b >> 4 is 10, giving 'a', and b & 15 is 7, giving '7'.
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string bytes_to_hex(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) append_hex_byte(out, b);
    return out;
}

}  // namespace plenwick

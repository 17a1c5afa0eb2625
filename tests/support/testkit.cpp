/*
 * Turns hex text into bytes: hex() pairs digits high nibble first, skipping spaces and newlines,
 * and throws std::invalid_argument on any other character or on an odd digit count. guid_bytes()
 * copies exactly 16 bytes in the order they are written.
 */
#include "support/testkit.hpp"

#include <algorithm>
#include <stdexcept>

namespace plenwick::testkit {

Bytes hex(std::string_view text) {
    Bytes out;
    int pending = -1;
    for (char c : text) {
        // Skipping works between the two digits of a pair as well, so "a 1" gives 0xA1; tabs are
        // rejected.
        if (c == ' ' || c == '\n') continue;
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) throw std::invalid_argument("hex: not a hex digit");
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("hex: odd digit count");
    return out;
}

GuidBytes guid_bytes(std::string_view stored_hex) {
    const Bytes b = hex(stored_hex);
    if (b.size() != 16) throw std::invalid_argument("guid_bytes: not 16 bytes");
    GuidBytes g{};
    std::copy(b.begin(), b.end(), g.begin());
    return g;
}

}  // namespace plenwick::testkit

#include "write/guid_source.hpp"

#include <openssl/rand.h>

#include "write/profile/record_encoding.hpp"

namespace plenwick::write {

Result<GuidBytes> draw_guid_v4() {
    std::array<std::uint8_t, 16> text_order{};
    if (RAND_bytes(text_order.data(), static_cast<int>(text_order.size())) != 1)
        return Error("random source unavailable");
    text_order[6] = static_cast<std::uint8_t>((text_order[6] & 0x0F) | 0x40);
    text_order[8] = static_cast<std::uint8_t>((text_order[8] & 0x3F) | 0x80);
    return stored_guid_from_text_order(text_order);
}

}  // namespace plenwick::write

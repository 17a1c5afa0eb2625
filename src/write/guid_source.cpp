#include "write/guid_source.hpp"

#include <openssl/rand.h>

namespace plenwick::write {

Result<GuidBytes> draw_guid_v4() {
    GuidBytes stored{};
    if (RAND_bytes(stored.data(), static_cast<int>(stored.size())) != 1) return Error("random source unavailable");
    // The version nibble leads the third group, stored little-endian: its high byte is stored byte 7.
    stored[7] = static_cast<std::uint8_t>((stored[7] & 0x0F) | 0x40);
    stored[8] = static_cast<std::uint8_t>((stored[8] & 0x3F) | 0x80);
    return stored;
}

}  // namespace plenwick::write

/*
 * Consumes the zero padding after a typed value and checks it.
 */
#include "storage/property/padding.hpp"

#include <algorithm>

namespace plenwick::property {

PropertyStatus skip_value_padding(StructReader& reader) {
    // At position 6 two bytes are taken; at position 8 the outer % 4 turns 4 into 0.
    const std::uint64_t pad = (4 - reader.pos() % 4) % 4;
    PW_ASSIGN_OR_RETURN(ByteView bytes, reader.take_bytes(pad));
    if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })) {
        return malformed(kNonzeroPadding);
    }
    return Ok{};
}

}  // namespace plenwick::property

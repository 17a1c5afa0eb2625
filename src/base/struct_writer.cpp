/*
 * Appends little-endian integers, doubles as their raw bit patterns, and texts prefixed by a u32
 * count to one growing buffer. Every appender returns the writer, so calls chain. patch_u32
 * rewrites a count that was written earlier, once the bytes it covers exist.
 */
#include "base/struct_writer.hpp"

#include <cstring>

#include "base/result.hpp"

namespace plenwick {

StructWriter& StructWriter::u16(std::uint16_t v) {
    std::uint8_t b[2];
    store_u16le(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
}

StructWriter& StructWriter::u32(std::uint32_t v) {
    std::uint8_t b[4];
    store_u32le(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
}

StructWriter& StructWriter::u64(std::uint64_t v) {
    std::uint8_t b[8];
    store_u64le(b, v);
    bytes_.insert(bytes_.end(), b, b + 8);
    return *this;
}

StructWriter& StructWriter::f64(double v) {
    std::uint64_t bits;
    // Copying the bits keeps -0.0 and every NaN payload exactly as they are.
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}

StructWriter& StructWriter::str8(std::string_view bytes) {
    u32(static_cast<std::uint32_t>(bytes.size()));
    return raw(bytes);
}

StructWriter& StructWriter::str16(std::u16string_view units) {
    u32(static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units) u16(static_cast<std::uint16_t>(unit));
    return *this;
}

void StructWriter::patch_u32(std::size_t offset, std::uint32_t v) {
    // Testing offset first keeps size - offset from wrapping; with size 10, offset 7 leaves 3
    // bytes and faults.
    if (offset > bytes_.size() || bytes_.size() - offset < 4) internal_fault("StructWriter: patch past the end");
    store_u32le(bytes_.data() + offset, v);
}

}  // namespace plenwick

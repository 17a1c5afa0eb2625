// StructWriter: the byte-writing twin of StructReader. Appends little-endian
// fields to a growing buffer in the shapes the reader reads back (counted
// str8 and str16 texts, stored GUIDs), for the writers' record encoding and
// the test kit's fixture builders. It writes what it is given: a caller that
// needs a count limited does the check, as the reader does on the way in.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/guid.hpp"

namespace plenwick {

class StructWriter {
public:
    StructWriter& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    StructWriter& u16(std::uint16_t v);
    StructWriter& u32(std::uint32_t v);
    StructWriter& u64(std::uint64_t v);
    StructWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    StructWriter& f64(double v);
    StructWriter& guid(const GuidBytes& g) { return raw(ByteView(g.data(), g.size())); }
    StructWriter& raw(ByteView b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    StructWriter& raw(std::string_view s) { return raw(as_bytes(s)); }
    StructWriter& zeros(std::size_t n) {
        bytes_.resize(bytes_.size() + n, 0);
        return *this;
    }
    // A u32 byte count, then the bytes (read_str8).
    StructWriter& str8(std::string_view bytes);
    // A u32 unit count, then the UTF-16LE units (read_str16).
    StructWriter& str16(std::u16string_view units);

    // Overwrites a u32 written earlier, for lengths known only later.
    void patch_u32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace plenwick

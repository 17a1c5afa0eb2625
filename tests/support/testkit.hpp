// Small helpers shared by every fixture builder and native test.
#pragma once

#include <string_view>

#include "base/bytes.hpp"
#include "base/struct_reader.hpp"

namespace plenwick::testkit {

// Bytes from hex text; spaces are ignored ("28 b5 2f fd").
Bytes hex(std::string_view text);

// 16 stored GUID bytes from 32 hex digits (spaces ignored).
GuidBytes guid_bytes(std::string_view stored_hex);

// Appends little-endian values to a byte vector.
class ByteBuilder {
public:
    ByteBuilder& u8(std::uint8_t v) { bytes_.push_back(v); return *this; }
    ByteBuilder& u16(std::uint16_t v);
    ByteBuilder& u32(std::uint32_t v);
    ByteBuilder& u64(std::uint64_t v);
    ByteBuilder& f64(double v);
    ByteBuilder& raw(ByteView b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); return *this; }
    ByteBuilder& raw(std::string_view s) { return raw(as_bytes(s)); }
    ByteBuilder& zeros(std::size_t n) { bytes_.resize(bytes_.size() + n, 0); return *this; }
    std::size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace plenwick::testkit

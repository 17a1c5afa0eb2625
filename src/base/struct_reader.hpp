// StructReader: the bounded little-endian cursor through which every stored
// record is read. It never reads past its slice; every failure is one of a
// fixed set of texts that reach the caller unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/bytes.hpp"
#include "base/guid.hpp"
#include "base/result.hpp"

namespace plenwick {

class StructReader {
public:
    static constexpr std::uint64_t kMaxStr8Bytes = 65536;
    static constexpr std::uint64_t kMaxStr16Units = 4096;

    explicit StructReader(ByteView data) : data_(data) {}

    std::uint64_t pos() const { return pos_; }
    std::uint64_t len() const { return data_.size(); }
    std::uint64_t remaining() const { return data_.size() - pos_; }
    ByteView data() const { return data_; }

    Result<std::uint8_t> read_u8();
    Result<std::uint16_t> read_u16();
    Result<std::uint32_t> read_u32();
    Result<std::uint64_t> read_u64();
    Result<GuidBytes> read_guid_bytes();
    Result<std::uint32_t> peek_u32() const;
    Status skip_bytes(std::uint64_t n);
    Result<ByteView> take_bytes(std::uint64_t n);
    Result<std::uint32_t> read_count(std::uint64_t maximum);
    Result<std::string> read_str8();
    Result<std::string> read_str16();
    Status finish_structure() const;

    // Reinterpretations of the unsigned reads.
    Result<std::int32_t> read_i32();
    Result<double> read_f64();

private:
    // The shared bounds check: the start of `n` bytes at the cursor, advanced past.
    Result<const std::uint8_t*> advance(std::uint64_t n);
    Status check(std::uint64_t n) const;

    ByteView data_;
    std::uint64_t pos_ = 0;
};

}  // namespace plenwick

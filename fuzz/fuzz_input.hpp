// Shared pieces of the fuzz targets. A target treats every input as hostile:
// a reader may refuse it with an error text, but nothing may crash, hang,
// leak or throw. An InternalFault (or any other exception) escaping a reader
// is left to propagate, so the fuzzer reports it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.hpp"
#include "base/limits.hpp"

namespace plenwick::fuzz {

inline ByteView input(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// A little-endian cursor over a framed input. Past the end it yields zeros,
// so every byte string is a valid frame.
class Frame {
public:
    explicit Frame(ByteView data) : data_(data) {}

    std::uint8_t u8() { return pos_ < data_.size() ? data_[pos_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16()) | (static_cast<std::uint32_t>(u16()) << 16); }
    std::size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    ByteView rest() const { return data_.subspan(pos_ < data_.size() ? pos_ : data_.size()); }

private:
    ByteView data_;
    std::size_t pos_ = 0;
};

// The hard limits with smaller per-stream and per-document budgets, so that
// inputs reach the budget paths of the readers.
inline Limits small_limits() {
    Limits l = Limits::hard();
    l.max_stream_bytes = 65536;
    l.max_inflated_bytes = 65536;
    l.max_total_inflated_bytes = 131072;
    l.max_records = 64;
    l.max_streams = 32;
    return l;
}

}  // namespace plenwick::fuzz

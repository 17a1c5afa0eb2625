// Byte buffers and borrowed byte ranges, and little-endian loads from them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plenwick {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_chars(ByteView b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Unchecked little-endian loads: the caller has already bounded the range.
inline std::uint16_t load_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load_u64le(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load_u32le(p)) |
           (static_cast<std::uint64_t>(load_u32le(p + 4)) << 32);
}
inline double load_f64le(const std::uint8_t* p) {
    std::uint64_t bits = load_u64le(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// How many bytes of `data` equal `value`. Blocks of 64 one-byte tallies, each
// emptied before it can wrap, give the compiler a loop of vector compares.
inline std::size_t count_byte(ByteView data, std::uint8_t value) {
    constexpr std::size_t kLanes = 64;
    constexpr std::size_t kRounds = 255;  // the most a one-byte tally holds
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    std::size_t count = 0;
    while (left >= kLanes) {
        std::array<std::uint8_t, kLanes> tally{};
        const std::size_t rounds = std::min(kRounds, left / kLanes);
        for (std::size_t r = 0; r < rounds; ++r, p += kLanes) {
            for (std::size_t i = 0; i < kLanes; ++i) tally[i] += p[i] == value;
        }
        left -= rounds * kLanes;
        for (std::uint8_t t : tally) count += t;
    }
    for (; left > 0; --left, ++p) count += *p == value;
    return count;
}

inline void store_u16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32le(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void store_u64le(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace plenwick

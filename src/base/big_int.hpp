// BigInt: an arbitrary-precision signed integer. Values in the signed 64-bit
// range, which is every integer a stored record can hold, live inline without
// a heap allocation; only larger magnitudes keep their digits on the heap.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick {

class BigInt {
public:
    BigInt() = default;
    BigInt(std::int64_t v) : small_(v) {}  // NOLINT: integers convert implicitly
    static BigInt from_u64(std::uint64_t v);
    // Optional sign ('-' or '+') and decimal digits; nullopt for anything else.
    static std::optional<BigInt> from_decimal(std::string_view text);

    bool is_negative() const;
    bool is_zero() const { return !big_ && small_ == 0; }
    std::optional<std::int64_t> to_i64() const;
    std::optional<std::uint64_t> to_u64() const;
    std::string to_decimal() const;
    // The shortest little-endian two's-complement form (at least one byte).
    Bytes to_twos_complement_le() const;

    friend bool operator==(const BigInt& a, const BigInt& b);
    friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b);

private:
    // Sign and magnitude of a value outside the signed 64-bit range; limbs are
    // little-endian base 2^32 with no high zero limb.
    struct Large {
        bool negative = false;
        std::vector<std::uint32_t> limbs;
    };
    static BigInt from_large(Large large);
    Large as_large() const;

    std::int64_t small_ = 0;
    std::shared_ptr<const Large> big_;  // set only outside the signed 64-bit range
};

}  // namespace plenwick

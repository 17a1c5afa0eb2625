/*
 * Stores a BigInt in one of two forms: a value that fits int64 sits in small_, any other value
 * sits as a sign and little-endian base 2^32 magnitude in a shared Large. Every path that builds a
 * Large value ends in from_large, which trims and folds the value back into small_ when it fits.
 * Because of that, big_ is set only outside the int64 range, and is_zero, to_i64 and the inline
 * path of the comparison depend on it. Decimal input is built with repeated multiply-add by 10,
 * decimal output with repeated division by 10^9, and both the comparison and the two's-complement
 * bytes work on the Large form from as_large.
 */
#include "base/big_int.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace plenwick {

namespace {

using Limbs = std::vector<std::uint32_t>;

// Keeps the Large rule of no high zero limb; an all-zero magnitude becomes an empty vector, which
// stands for zero.
void trim(Limbs& limbs) {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
}

Limbs limbs_of(std::uint64_t magnitude) {
    // Splits the value into a low and a high limb, for example 2^32 + 5 becomes {5, 1}; a value
    // below 2^32 trims to one limb and zero trims to none.
    Limbs limbs{static_cast<std::uint32_t>(magnitude), static_cast<std::uint32_t>(magnitude >> 32)};
    trim(limbs);
    return limbs;
}

// Multiplies in place and adds; the caller's digits stay little-endian.
void multiply_add(Limbs& limbs, std::uint32_t factor, std::uint32_t addend) {
    // The carry starts as the addend, so an empty vector (zero) gains the addend as its only limb;
    // for example {5} times 10 plus 3 gives {53}.
    std::uint64_t carry = addend;
    for (auto& limb : limbs) {
        const std::uint64_t v = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(v);
        carry = v >> 32;
    }
    // The last carry always fits one limb, because limb * factor + carry stays below 2^64.
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
}

// Divides in place and returns the remainder.
std::uint32_t divide(Limbs& limbs, std::uint32_t divisor) {
    // Walks from the most significant limb; rest stays below the divisor, so (rest << 32) | limb
    // fits 64 bits.
    std::uint64_t rest = 0;
    for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
        const std::uint64_t v = (rest << 32) | *it;
        *it = static_cast<std::uint32_t>(v / divisor);
        rest = v % divisor;
    }
    trim(limbs);
    return static_cast<std::uint32_t>(rest);
}

std::strong_ordering compare_magnitude(const Limbs& a, const Limbs& b) {
    // Both vectors are trimmed, so more limbs always means a larger magnitude.
    if (a.size() != b.size()) return a.size() <=> b.size();
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] <=> b[i];
    }
    return std::strong_ordering::equal;
}

}  // namespace

BigInt BigInt::from_u64(std::uint64_t v) {
    // Values up to INT64_MAX stay inline; larger ones such as 2^63 pass through from_large, and
    // they stay on the heap there because the limit for a non-negative value is 2^63 - 1.
    if (v <= static_cast<std::uint64_t>(INT64_MAX)) return BigInt(static_cast<std::int64_t>(v));
    return from_large(Large{false, limbs_of(v)});
}

BigInt BigInt::from_large(Large large) {
    trim(large.limbs);
    if (large.limbs.size() <= 2) {
        std::uint64_t magnitude = 0;
        for (std::size_t i = large.limbs.size(); i-- > 0;) magnitude = (magnitude << 32) | large.limbs[i];
        // A negative value may reach magnitude 2^63, because -2^63 is INT64_MIN and still fits
        // inline.
        const std::uint64_t limit = large.negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        if (magnitude <= limit) {
            BigInt r;
            // The unsigned negation wraps, and the conversion to int64 is modular, so magnitude
            // 2^63 becomes INT64_MIN without signed overflow.
            r.small_ = large.negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
            return r;
        }
    }
    BigInt r;
    r.big_ = std::make_shared<const Large>(std::move(large));
    return r;
}

BigInt::Large BigInt::as_large() const {
    if (big_) return *big_;
    const std::uint64_t magnitude =
        small_ < 0 ? 0 - static_cast<std::uint64_t>(small_) : static_cast<std::uint64_t>(small_);
    return Large{small_ < 0, limbs_of(magnitude)};
}

std::optional<BigInt> BigInt::from_decimal(std::string_view text) {
    Large large;
    // A lone sign leaves the text empty, so the next check rejects it.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        large.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Leading zeros are accepted, so "007" gives 7.
        multiply_add(large.limbs, 10, static_cast<std::uint32_t>(c - '0'));
    }
    trim(large.limbs);
    // "-0" becomes positive zero, so it equals BigInt(0).
    if (large.limbs.empty()) large.negative = false;
    return from_large(std::move(large));
}

bool BigInt::is_negative() const { return big_ ? big_->negative : small_ < 0; }

std::optional<std::int64_t> BigInt::to_i64() const {
    // big_ exists only outside the int64 range, so no int64 can hold the value.
    if (big_) return std::nullopt;
    return small_;
}

std::optional<std::uint64_t> BigInt::to_u64() const {
    if (!big_) {
        if (small_ < 0) return std::nullopt;
        return static_cast<std::uint64_t>(small_);
    }
    // A non-negative heap value lies between 2^63 and the limit of its limbs, so with at most two
    // limbs it has exactly two, and limbs[1] exists.
    if (big_->negative || big_->limbs.size() > 2) return std::nullopt;
    return (std::uint64_t{big_->limbs[1]} << 32) | big_->limbs[0];
}

std::string BigInt::to_decimal() const {
    if (!big_) return fmt::format("{}", small_);
    Limbs rest = big_->limbs;
    std::string digits;
    while (!rest.empty()) {
        // Each division yields nine decimal digits, least significant first. The inner loop pads
        // lower chunks to nine digits with zeros, and it stops early on the top chunk once that
        // chunk and rest are both empty.
        std::uint32_t chunk = divide(rest, 1000000000u);
        for (int i = 0; i < 9 && (chunk != 0 || !rest.empty()); ++i) {
            digits.push_back(static_cast<char>('0' + chunk % 10));
            chunk /= 10;
        }
    }
    if (big_->negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

Bytes BigInt::to_twos_complement_le() const {
    const Large large = as_large();
    Bytes out;
    for (std::uint32_t limb : large.limbs) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(limb >> (8 * k)));
    }
    // For example 128 gives {0x80, 0x00}; without the extra byte, the high bit of 0x80 would read
    // as a negative sign.
    out.push_back(0);  // room for the sign bit
    if (large.negative) {
        // Negates by inverting every byte and adding one; for example -1 goes from {01, 00} to
        // {FF, FF} and trims to {FF}.
        unsigned carry = 1;
        for (auto& b : out) {
            const unsigned v = static_cast<std::uint8_t>(~b) + carry;
            b = static_cast<std::uint8_t>(v);
            carry = v >> 8;
        }
    }
    // Drop high bytes that only repeat the sign of the byte below them.
    while (out.size() > 1) {
        const std::uint8_t top = out.back();
        const bool below_negative = (out[out.size() - 2] & 0x80) != 0;
        // For example -128: {80, 00, 00, 00, 00} negates to {80, FF, FF, FF, FF}, then trims to
        // {80}; zero stays {00} because at least one byte is kept.
        if ((top == 0x00 && !below_negative) || (top == 0xFF && below_negative)) out.pop_back();
        else break;
    }
    return out;
}

bool operator==(const BigInt& a, const BigInt& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) {
    // When both values are inline, native int64 order applies.
    if (!a.big_ && !b.big_) return a.small_ <=> b.small_;
    const BigInt::Large la = a.as_large();
    const BigInt::Large lb = b.as_large();
    if (la.negative != lb.negative) return la.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    const auto magnitude = compare_magnitude(la.limbs, lb.limbs);
    // Between negatives, the larger magnitude is the smaller value, so the magnitude order is
    // reversed.
    return la.negative ? 0 <=> magnitude : magnitude;
}

}  // namespace plenwick

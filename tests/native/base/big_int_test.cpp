/*
 * Checks the arbitrary-size integer's decimal parsing and printing, its narrowing to 64-bit types,
 * its ordering and its little-endian two's-complement encoding, above all at and just past the
 * 64-bit signed and unsigned bounds.
 */
#include "base/big_int.hpp"

#include <gtest/gtest.h>

#include "support/testkit.hpp"

namespace plenwick {
namespace {

TEST(BigInt, DecimalRoundTrip) {
    // The list brackets INT64_MAX, INT64_MIN and UINT64_MAX with the value one past each, and adds
    // -2^128 and 10^30; every one must print back exactly as written.
    for (const char* text : {"0", "1", "-1", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
                             "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                             "-340282366920938463463374607431768211456", "1000000000000000000000000000000"}) {
        auto v = BigInt::from_decimal(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(v->to_decimal(), text);
    }
    // Parsing normalizes: a plus sign, negative zero and leading zeros do not survive printing.
    EXPECT_EQ(BigInt::from_decimal("+42")->to_decimal(), "42");
    EXPECT_EQ(BigInt::from_decimal("-0")->to_decimal(), "0");
    EXPECT_EQ(BigInt::from_decimal("000123")->to_decimal(), "123");
    // Empty text, a bare sign, a fraction, a stray letter, a leading space and a doubled sign are
    // each rejected.
    for (const char* bad : {"", "-", "+", "1.0", "12a", " 1", "--1"}) EXPECT_FALSE(BigInt::from_decimal(bad)) << bad;
}

TEST(BigInt, NarrowingAndOrder) {
    EXPECT_EQ(BigInt(-5).to_i64(), -5);
    EXPECT_FALSE(BigInt(-5).to_u64().has_value());
    EXPECT_EQ(BigInt::from_u64(UINT64_MAX).to_u64(), UINT64_MAX);
    EXPECT_FALSE(BigInt::from_u64(UINT64_MAX).to_i64().has_value());
    EXPECT_FALSE(BigInt::from_decimal("18446744073709551616")->to_u64().has_value());
    EXPECT_EQ(BigInt::from_u64(7), BigInt(7));
    EXPECT_EQ(*BigInt::from_decimal("9223372036854775807"), BigInt(INT64_MAX));
    // -2^64 orders below INT64_MIN, so comparison is not confined to values that fit 64 bits.
    EXPECT_LT(*BigInt::from_decimal("-18446744073709551616"), BigInt(INT64_MIN));
    EXPECT_LT(BigInt(INT64_MAX), BigInt::from_u64(UINT64_MAX));
    EXPECT_LT(*BigInt::from_decimal("-36893488147419103232"), *BigInt::from_decimal("-18446744073709551616"));
    EXPECT_TRUE(BigInt().is_zero());
    EXPECT_TRUE(BigInt::from_decimal("-99999999999999999999")->is_negative());
}

TEST(BigInt, TwosComplementBytes) {
    using testkit::hex;
    // Each encoding uses the fewest bytes whose top bit still gives the sign. For example, 128 is
    // 0x80, which alone would read as negative, so a 00 byte follows; -128 fits in the single byte
    // 80.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "00"},         {"1", "01"},           {"-1", "ff"},          {"127", "7f"},
        {"128", "8000"},     {"-128", "80"},        {"-129", "7fff"},      {"255", "ff00"},
        {"23200", "a05a"},   {"-9223372036854775808", "0000000000000080"},
        {"18446744073709551615", "ffffffffffffffff00"},
        {"-18446744073709551616", "0000000000000000ff"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(BigInt::from_decimal(text)->to_twos_complement_le(), hex(bytes)) << text;
    }
}

}  // namespace
}  // namespace plenwick

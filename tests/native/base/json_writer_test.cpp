#include "base/json_writer.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace plenwick {
namespace {

TEST(JsonWriter, FloatsUseTheShortestRoundTripSpelling) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0"},       {2.5, "2.5"},         {0.001, "0.001"},     {1e21, "1e21"},
        {1e-7, "1e-7"},     {0.0, "0.0"},         {-0.0, "-0.0"},       {-1.5, "-1.5"},
        {1e16, "1e16"},     {1e15, "1000000000000000.0"}, {123456.789, "123456.789"},
        {0.1 + 0.2, "0.30000000000000004"}, {1.5e-7, "1.5e-7"}, {0.00001, "0.00001"},
        {1e-6, "1e-6"},     {9.5e-6, "9.5e-6"},   {1.25e300, "1.25e300"}, {5e-324, "5e-324"}, {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        w.value(c.value);
        EXPECT_EQ(w.text(), c.text) << c.value;
    }
}

TEST(JsonWriter, CompactObjectsArraysAndEscapes) {
    JsonWriter w;
    w.begin_object();
    w.field("a", std::uint64_t{18446744073709551615ULL});
    w.field("b", std::int32_t{-3});
    w.key("c");
    w.begin_array();
    w.value(true);
    w.null_value();
    w.value("q\"\\\n\x01\x7f\xc3\xa9");
    w.value("\b\f\r\t");
    w.hex_value(std::vector<std::uint8_t>{0xab, 0x01});
    w.begin_object();
    w.end_object();
    w.end_array();
    w.field("d", std::optional<std::uint32_t>());
    w.end_object();
    auto text = std::move(w).finish();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "{\"a\":18446744073709551615,\"b\":-3,\"c\":[true,null,\"q\\\"\\\\\\n\\u0001\x7f\xc3\xa9\","
                     "\"\\b\\f\\r\\t\",\"ab01\",{}],\"d\":null}");
}

TEST(JsonWriter, ByteLimitRefusesTheWriteThatPassesIt) {
    JsonWriter exact(7, "drawing output byte limit exceeded");
    exact.begin_array();
    exact.value(12345);
    exact.end_array();
    EXPECT_TRUE(exact.ok());
    EXPECT_EQ(exact.text(), "[12345]");

    JsonWriter over(6, "drawing output byte limit exceeded");
    over.begin_array();
    over.value(12345);
    over.end_array();
    EXPECT_EQ(over.text(), "[12345");
    auto result = std::move(over).finish();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "drawing output byte limit exceeded");
}

}  // namespace
}  // namespace plenwick

/*
 * Tests the JSON text writer: float spelling, compact output and string escapes, a byte limit that
 * stops output at the write that would pass it, and a mode that holds long strings apart. In that
 * mode, finish gives the same text as a plain writer. finish_spliced gives the text without the
 * long literals, one splice for each place a long literal stood, and one shared copy of each
 * distinct literal.
 */
#include "base/json_writer.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace plenwick {
namespace {

TEST(JsonWriter, FloatsUseTheShortestRoundTripSpelling) {
    struct Case {
        double value;
        const char* text;
    };
    // Positional spelling runs from 1e-5 up to below 1e16, with an exponent outside that range.
    // Whole values keep a trailing .0, and NaN and infinity become null.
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
    // The quote, the backslash, the newline and the control byte 0x01 are escaped; 0x7f and the
    // UTF-8 bytes of é pass through unchanged.
    w.value("q\"\\\n\x01\x7f\xc3\xa9");
    w.value("\b\f\r\t");
    // Bytes are written as a string of lowercase hex digits, two per byte.
    w.hex_value(std::vector<std::uint8_t>{0xab, 0x01});
    w.begin_object();
    w.end_object();
    w.end_array();
    // An empty optional field is still written, as null.
    w.field("d", std::optional<std::uint32_t>());
    w.end_object();
    auto text = std::move(w).finish();
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "{\"a\":18446744073709551615,\"b\":-3,\"c\":[true,null,\"q\\\"\\\\\\n\\u0001\x7f\xc3\xa9\","
                     "\"\\b\\f\\r\\t\",\"ab01\",{}],\"d\":null}");
}

TEST(JsonWriter, ByteLimitRefusesTheWriteThatPassesIt) {
    // [12345] is exactly 7 bytes, so a limit of 7 is met but not passed.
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
    // With a limit of 6, the closing bracket is the write that would pass the limit. It is left
    // out, so the text stops at the 6 bytes that fit, and finish then returns the limit's message.
    EXPECT_EQ(over.text(), "[12345");
    auto result = std::move(over).finish();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error_text(), "drawing output byte limit exceeded");
}

// Writes `values` as one array of strings.
void write_strings(JsonWriter& w, const std::vector<std::string>& values) {
    w.begin_array();
    for (const std::string& v : values) w.value(v);
    w.end_array();
}

// A writer that holds long strings apart gives the same text as one that does
// not, and holds each distinct long value once however often it stands.
TEST(JsonWriter, HeldStringsGiveTheSameTextAndAreHeldOnce) {
    // Strings of at least kSharedStringBytes bytes are held apart. id adds characters that need
    // escaping, so its literal is longer than its value; short_text sits one byte below the
    // threshold.
    const std::size_t n = JsonWriter::kSharedStringBytes;
    const std::string id = "doc\"\\\n\xc3\xa9" + std::string(n, 'i');
    const std::string other(n, 'o');
    const std::string short_text(n - 1, 's');
    const std::string at_threshold(n, 't');
    struct Case {
        const char* name;
        std::vector<std::string> values;
        std::size_t held;  // distinct values of at least kSharedStringBytes
    };
    const Case cases[] = {
        {"one value repeated", {id, "a", id, "b", id}, 1},
        {"two values interleaved", {id, other, id, other, "x"}, 2},
        {"adjacent at both ends", {id, id, id}, 1},
        {"equal copies at other addresses", {std::string(id), std::string(id), "y", std::string(id)}, 1},
        {"below and at the threshold", {short_text, at_threshold, short_text, at_threshold}, 1},
        {"no long value", {"a", "b"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonWriter plain;
        write_strings(plain, c.values);
        const std::string expected = *std::move(plain).finish();

        JsonWriter joined;
        joined.share_long_strings();
        write_strings(joined, c.values);
        // size() reports the full text length even though the long strings are held apart.
        EXPECT_EQ(joined.size(), expected.size());
        EXPECT_EQ(*std::move(joined).finish(), expected);

        JsonWriter spliced;
        spliced.share_long_strings();
        write_strings(spliced, c.values);
        auto pieces = std::move(spliced).finish_spliced();
        ASSERT_TRUE(pieces.ok());
        EXPECT_EQ(pieces->joined(), expected);
        EXPECT_EQ(pieces->size(), expected.size());
        EXPECT_EQ(pieces->shared.size(), c.held);
        // The text keeps the short values; each distinct long literal is held once.
        std::set<std::string> distinct;
        std::size_t long_places = 0, spliced_bytes = 0;
        for (const std::string& v : c.values) {
            // Values below the threshold stay in the text and are not counted as splices.
            if (v.size() < n) continue;
            std::string literal;
            append_json_string(literal, v);
            distinct.insert(literal);
            ++long_places;
            spliced_bytes += literal.size();
        }
        EXPECT_EQ(pieces->splices.size(), long_places);
        // The text lacks exactly the bytes of each long literal at every place one stands.
        EXPECT_EQ(pieces->text.size() + spliced_bytes, expected.size());
        EXPECT_EQ(std::set<std::string>(pieces->shared.begin(), pieces->shared.end()), distinct);
    }
}

// The byte limit counts a held string at every place it stands.
TEST(JsonWriter, ByteLimitCountsEveryPlaceOfAHeldString) {
    const std::string id(JsonWriter::kSharedStringBytes, 'i');
    const std::vector<std::string> values = {id, id, id};
    JsonWriter plain;
    write_strings(plain, values);
    const std::uint64_t whole = plain.text().size();
    // Three n-byte literals make the whole text 3n + 10 bytes. whole - 1 fails only at the closing
    // bracket. whole - 2 - n, which is 2n + 8, is passed while the third copy is written, so a
    // held string counts at each place it stands.
    for (const std::uint64_t limit : {whole, whole - 1, whole - 2 - id.size()}) {
        SCOPED_TRACE(limit);
        JsonWriter w(limit, "drawing output byte limit exceeded");
        w.share_long_strings();
        write_strings(w, values);
        auto pieces = std::move(w).finish_spliced();
        if (limit == whole) {
            ASSERT_TRUE(pieces.ok());
            EXPECT_EQ(pieces->size(), whole);
        } else {
            ASSERT_FALSE(pieces.ok());
            EXPECT_EQ(pieces.error_text(), "drawing output byte limit exceeded");
        }
    }
}

}  // namespace
}  // namespace plenwick

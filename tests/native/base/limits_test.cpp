/*
 * Tests reading and writing the resource limits as JSON. parse_limits_json accepts an object of
 * named fields or an array of values in field order. It leaves absent fields at their hard values,
 * rejects values above a hard limit, and gives the hard limits when there is no input. Its errors
 * carry a prefix and the line and column where parsing stopped. Drawing limits have their own
 * parser and check their hard limits in a separate validation step.
 */
#include "base/limits.hpp"

#include <gtest/gtest.h>

namespace plenwick {
namespace {

// The written form of Limits::hard() is compact, with the fields in the same order the
// unknown-field error lists them.
constexpr const char* kDefaultLimits =
    R"({"max_file_bytes":134217728,"max_stream_bytes":67108864,"max_inflated_bytes":67108864,)"
    R"("max_records":500000,"max_streams":65536,"max_property_bytes":16777216,"max_property_items":100000,)"
    R"("max_property_depth":16,"max_total_inflated_bytes":134217728,"max_candidates":256})";

TEST(Limits, DefaultsWriteAndReadBack) {
    EXPECT_EQ(write_limits_json(Limits::hard()), kDefaultLimits);
    EXPECT_EQ(*parse_limits_json(std::string_view(kDefaultLimits)), Limits::hard());
    const std::string drawing = write_drawing_limits_json(DrawingLimits::hard());
    // Only the first 27 characters are fixed: the brace, the first key with its quotes and colon,
    // and its 7-digit value.
    EXPECT_EQ(drawing.substr(0, 27), R"({"max_field_values":1000000)");
    EXPECT_EQ(*parse_drawing_limits_json(std::string_view(drawing)), DrawingLimits::hard());
    // Absent JSON gives the hard limits rather than an error.
    EXPECT_EQ(*parse_limits_json(std::nullopt), Limits::hard());
}

TEST(Limits, JsonFormsAndHardLimits) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: decodes
    };
    // {} and [] both decode, whitespace around the value is allowed, and zero is an accepted
    // value.
    const Case cases[] = {
        {"{}", nullptr},
        {"[]", nullptr},
        {" \t\r\n{\"max_candidates\":256} ", nullptr},
        {"{\"max_file_bytes\":0}", nullptr},
        {"{\"max_candidates\":257}", "max_candidates exceeds hard limit 256"},
        {R"({"max_candidates":999,"max_file_bytes":999999999999})", "max_file_bytes exceeds hard limit 134217728"},
        {R"({"max_records":10,"max_records":20})", "invalid limits: duplicate field `max_records` at line 1 column 32"},
        {R"({"max_record":10})",
         "invalid limits: unknown field `max_record`, expected one of `max_file_bytes`, `max_stream_bytes`, "
         "`max_inflated_bytes`, `max_records`, `max_streams`, `max_property_bytes`, `max_property_items`, "
         "`max_property_depth`, `max_total_inflated_bytes`, `max_candidates` at line 1 column 14"},
        {R"({"max_streams":-1})", "invalid limits: invalid value: integer `-1`, expected u64 at line 1 column 17"},
        {R"({"max_streams":1.0})", "invalid limits: invalid type: floating point `1.0`, expected u64 at line 1 column 18"},
        {R"({"max_streams":1e3})", "invalid limits: invalid type: floating point `1000.0`, expected u64 at line 1 column 18"},
        {R"({"max_streams":"5"})", "invalid limits: invalid type: string \"5\", expected u64 at line 1 column 18"},
        {R"({"max_streams":null})", "invalid limits: invalid type: null, expected u64 at line 1 column 19"},
        {R"({"max_streams":true})", "invalid limits: invalid type: boolean `true`, expected u64 at line 1 column 19"},
        {R"({"max_streams":[]})", "invalid limits: invalid type: sequence, expected u64 at line 1 column 17"},
        {R"({"max_streams":18446744073709551616})",
         "invalid limits: invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 35"},
        {"null", "invalid limits: invalid type: null, expected struct Limits at line 1 column 4"},
        {"5", "invalid limits: invalid type: integer `5`, expected struct Limits at line 1 column 1"},
        {"", "invalid limits: EOF while parsing a value at line 1 column 0"},
        {"{} x", "invalid limits: trailing characters at line 1 column 4"},
        {"{\n\"max_streams\" 5}", "invalid limits: expected `:` at line 2 column 15"},
        {"{\"max_streams\":5,}", "invalid limits: trailing comma at line 1 column 18"},
        {"[1000]", nullptr},
        {"[1,2,3,4,5,6,7,8,9,10,11]", "invalid limits: trailing characters at line 1 column 23"},
        {"[134217729]", "max_file_bytes exceeds hard limit 134217728"},
        {"[1,]", "invalid limits: trailing comma at line 1 column 4"},
        {"{", "invalid limits: EOF while parsing an object at line 1 column 1"},
    };
    // The second case exceeds two limits but reports max_file_bytes, which precedes max_candidates
    // in the field order even though max_candidates comes first in the text. An integer beyond u64
    // is reported as a float.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto limits = parse_limits_json(std::string_view(c.json));
        if (c.error) {
            ASSERT_FALSE(limits.ok());
            EXPECT_EQ(limits.error_text(), c.error);
        } else {
            EXPECT_TRUE(limits.ok()) << limits.error_text();
        }
    }
    // In the array form, values fill fields by position, so [1000] sets only max_file_bytes and
    // max_candidates keeps 256; eleven values is one more than the ten fields.
    EXPECT_EQ(parse_limits_json(std::string_view("[1000]"))->max_file_bytes, 1000u);
    EXPECT_EQ(parse_limits_json(std::string_view("[1000]"))->max_candidates, 256u);
}

TEST(DrawingLimits, HardLimitTextCarriesThePrefix) {
    // 100663297 is one above the drawing hard limit, yet parsing succeeds; only
    // validate_drawing_limits reports it, with the drawing prefix.
    auto parsed = parse_drawing_limits_json(std::string_view(R"({"max_output_bytes":100663297})"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(validate_drawing_limits(*parsed).error_text(),
              "drawing max_output_bytes exceeds hard limit 100663296");
    auto bad = parse_drawing_limits_json(std::string_view("null"));
    EXPECT_EQ(bad.error_text(),
              "invalid drawing limits: invalid type: null, expected struct DrawingLimits at line 1 column 4");
}

}  // namespace
}  // namespace plenwick

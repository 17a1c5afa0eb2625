#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_reader.hpp"

namespace plenwick {
namespace {

// Walks objects whose members are arrays of u64 (or u64 values) and arrays of
// arrays, the way a typed decoder drives the reader: each container keeps its
// own place, so a separator missing after a nested container is noticed.
Status walk(JsonReader& r);

Status walk_value(JsonReader& r) {
    auto c = r.peek_token();
    if (!c) return r.error("EOF while parsing a value");
    if (*c == '{' || *c == '[') return walk(r);
    return r.read_u64().ok() ? Status{} : Status{r.error("not a u64")};
}

Status walk(JsonReader& r) {
    if (*r.peek_token() == '{') {
        PW_TRY(r.begin_object());
        while (true) {
            PW_ASSIGN_OR_RETURN(auto key, r.next_key());
            if (!key) return Ok{};
            PW_TRY(walk_value(r));
        }
    }
    PW_TRY(r.begin_array());
    while (true) {
        PW_ASSIGN_OR_RETURN(bool more, r.has_next_element());
        if (!more) return Ok{};
        PW_TRY(walk_value(r));
    }
}

TEST(JsonReader, NestedContainersKeepTheirOwnSeparators) {
    struct Row {
        std::string text;
        std::string error;  // empty: reads
    };
    const std::vector<Row> rows = {
        {R"({"a":[1,2],"b":[3],"c":{"d":[]}})", ""},
        {R"([[1],[2,[3]],[]])", ""},
        {R"({"a":[] "b":1})", "expected `,` or `}` at line 1 column 9"},
        {R"({"a":{"x":1} "b":1})", "expected `,` or `}` at line 1 column 14"},
        {R"([[1],[2] 3])", "expected `,` or `]` at line 1 column 10"},
        {R"([{"a":1} {"b":2}])", "expected `,` or `]` at line 1 column 10"},
        {R"({"a":[1,],"b":1})", "trailing comma at line 1 column 9"},
    };
    for (const Row& row : rows) {
        JsonReader r(row.text);
        Status got = walk(r);
        if (got.ok()) got = r.end_of_input();
        if (row.error.empty()) {
            EXPECT_TRUE(got.ok()) << row.text << ": " << got.error_text();
        } else {
            ASSERT_FALSE(got.ok()) << row.text;
            EXPECT_EQ(got.error_text(), row.error) << row.text;
        }
    }
}

// A float found where another value was wanted is shown in the shortest
// spelling that reads back as the same double: positional from 1e-5 up to
// below 1e16, with an exponent outside that. Both the u64 read and the
// general description of a found value give it.
TEST(JsonReader, FoundFloatIsShownInShortestRoundTripForm) {
    struct Row {
        std::string text;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"1.0", "1.0"},
        {"2.5", "2.5"},
        {"0.001", "0.001"},
        {"-2.5", "-2.5"},
        {"1e3", "1000.0"},
        {"-0.0", "-0.0"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"1e15", "1000000000000000.0"},
        {"1e16", "1e16"},
        {"1e20", "1e20"},
        {"1e21", "1e21"},
        {"-1e21", "-1e21"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},
        {"1e-7", "1e-7"},
        {"1.5e-7", "1.5e-7"},
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        {"5e-324", "5e-324"},
        {"1e-400", "0.0"},
    };
    for (const Row& row : rows) {
        JsonReader as_u64(row.text);
        auto got = as_u64.read_u64();
        ASSERT_FALSE(got.ok()) << row.text;
        EXPECT_EQ(got.error_text(), "invalid type: floating point `" + row.shown + "`, expected u64 at line 1 column " +
                                        std::to_string(row.text.size()))
            << row.text;

        JsonReader described(row.text);
        auto found = described.describe_unexpected();
        ASSERT_TRUE(found.ok()) << row.text << ": " << found.error_text();
        EXPECT_EQ(*found, "floating point `" + row.shown + "`") << row.text;
    }
}

}  // namespace
}  // namespace plenwick

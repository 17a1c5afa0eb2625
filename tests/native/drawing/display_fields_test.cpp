/*
 * Checks the display field readers against in-memory field lists and reference tables. Each test
 * builds `DrawingField` vectors or `MetaSectionEntry` tables, calls one reader and compares its
 * error text with the expected one. An empty expected text means the call must succeed, and the
 * test then also checks the value. The cases probe one edge at a time: the wrong value shape, the
 * wrong length, non-finite numbers, missing or repeated names, arithmetic overflow, and slices
 * that leave their source span.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "drawing/display_fields.hpp"

namespace plenwick::drawing {
namespace {

using Words = std::vector<std::uint32_t>;
using Doubles = std::vector<double>;

// Builds a field from only a name and a value; the two trailing members are left at zero for every
// case here.
DrawingField field(std::string_view name, DrawingFieldValue value) { return {name, std::move(value), 0, 0}; }

// Wraps 16 doubles as a `CompactTransform`, so the transform reader sees the compact type rather
// than a plain `Doubles` vector of the same length.
CompactTransform transform_of(std::array<double, 16> values) {
    CompactTransform t;
    t.values = values;
    return t;
}

// The matrix is stored row by row, as the checks below show. Index 3 is row 0 column 3
// (`translated[3]` reads back as `at(0, 3)`), index 6 is row 1 column 2, and index 15 is the
// bottom-right cell.
constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Maps success to an empty string, so a single `EXPECT_EQ` covers both the passing cases and each
// failure text.
template <class T>
std::string error_or_empty(const Result<T>& r) {
    return r ? std::string() : r.error_text();
}

TEST(DisplayFields, WordAndNumberReadersTakeOnlyTheirOneShape) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<DrawingField> fields;
        std::string word_error;
        std::string numbers_error;  // asked for 3 numbers of "v"
    };
    // The word reader accepts only a `Words` field with exactly one element. The number reader
    // accepts only a `Doubles` field with exactly the requested count, all of them finite. A
    // `uint16_t` or a float vector fails both readers. Names match exactly, so "w" and "V" are
    // both missing. A repeated name fails both readers whatever the shape of the other fields.
    const std::vector<Case> cases{
        {{field("v", Words{7})}, "", "invalid display numbers"},
        {{field("v", Words{7, 8})}, "invalid display word", "invalid display numbers"},
        {{field("v", Words{})}, "invalid display word", "invalid display numbers"},
        {{field("v", std::uint16_t{7})}, "invalid display word", "invalid display numbers"},
        {{field("v", Doubles{1, 2, 3})}, "invalid display word", ""},
        {{field("v", Doubles{1, 2, 3, 4, 5, 6})}, "invalid display word", "invalid display numbers"},
        {{field("v", Doubles{1, inf, 3})}, "invalid display word", "invalid display numbers"},
        {{field("v", Doubles{1, std::nan(""), 3})}, "invalid display word", "invalid display numbers"},
        {{field("v", std::vector<float>{1, 2, 3})}, "invalid display word", "invalid display numbers"},
        {{field("w", Words{7})}, "missing display field", "missing display field"},
        {{field("V", Words{7})}, "missing display field", "missing display field"},
        // A valid first field does not save a repeated name.
        {{field("v", Words{7}), field("x", Words{1}), field("v", Doubles{1, 2, 3})}, "duplicate display field",
         "duplicate display field"},
        {{field("v", Doubles{1, 2, 3}), field("v", Words{1}), field("v", Words{1})}, "duplicate display field",
         "duplicate display field"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        Result<std::uint32_t> word = display_word(c.fields, "v");
        EXPECT_EQ(error_or_empty(word), c.word_error);
        // Only the first case succeeds for the word reader, and the value it returns must be the
        // stored 7.
        if (word) {
            EXPECT_EQ(*word, 7u);
        }
        // Three numbers are requested, so six stored numbers fail: the count is exact, not a
        // minimum.
        Result<std::span<const double>> numbers = display_numbers(c.fields, "v", 3);
        EXPECT_EQ(error_or_empty(numbers), c.numbers_error);
        if (numbers) {
            EXPECT_EQ(std::vector<double>(numbers->begin(), numbers->end()), (Doubles{1, 2, 3}));
        }
    }
}

TEST(DisplayFields, TransformIsTheTestedPlacementOfTheTransformField) {
    // The translated matrix puts 10 in row 0 column 3 and -0 in row 1 column 2. bad_row makes the
    // last row 0 0 0 2. nan_cell puts a NaN in row 1 column 3.
    std::array<double, 16> translated = kIdentity;
    translated[3] = 10;
    translated[6] = -0.0;
    std::array<double, 16> bad_row = kIdentity;
    bad_row[15] = 2;
    std::array<double, 16> nan_cell = kIdentity;
    nan_cell[7] = std::nan("");

    Result<PlacementMatrix> ok = display_transform(std::vector{field("transform_candidate", transform_of(translated))});
    ASSERT_TRUE(ok) << ok.error_text();
    EXPECT_EQ(ok->at(0, 3), 10);
    // Besides checking the matrix, the reader normalises a negative zero in any cell to positive
    // zero.
    EXPECT_FALSE(std::signbit(ok->at(1, 2)));  // -0 comes back as +0

    struct Case {
        std::vector<DrawingField> fields;
        const char* text;
    };
    // A plain `Doubles` of 16 under the right name gives "missing display transform". That differs
    // from an absent name, which gives "missing display field". The bad last row and the NaN cell
    // share one error text.
    const std::vector<Case> cases{
        {{field("transform_candidate", Doubles(16, 0.0))}, "missing display transform"},
        {{field("transform_candidate", transform_of(bad_row))}, "placement is not a finite affine matrix"},
        {{field("transform_candidate", transform_of(nan_cell))}, "placement is not a finite affine matrix"},
        {{}, "missing display field"},
        {{field("transform_candidate", transform_of(kIdentity)), field("transform_candidate", transform_of(kIdentity))},
         "duplicate display field"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_or_empty(display_transform(c.fields)), c.text);
}

// With weight 0 the point is treated as a vector and the translation is skipped. With weight 1 the
// translation is added, so shifting {1, 2, 3} by 10 in x gives {11, 2, 3}.
TEST(DisplayFields, PointsTakeTheTranslationOnlyWithWeightOne) {
    PlacementMatrix shift = PlacementMatrix::identity();
    shift.at(0, 3) = 10;
    EXPECT_EQ(*transform_display_point(PlacementMatrix::identity(), {1, 2, 3}, 0), (DisplayPoint{1, 2, 3}));
    EXPECT_EQ(*transform_display_point(shift, {1, 2, 3}, 0), (DisplayPoint{1, 2, 3}));
    EXPECT_EQ(*transform_display_point(shift, {1, 2, 3}, 1), (DisplayPoint{11, 2, 3}));

    PlacementMatrix scale = PlacementMatrix::identity();
    scale.at(1, 1) = 10;
    // Scaling y = 1e308 by 10 goes past the largest double, and the call reports an error instead
    // of returning an infinite point.
    EXPECT_EQ(error_or_empty(transform_display_point(scale, {0, 1e308, 0}, 1)), "display transform overflow");

    // Groups of four floats: the fourth value is ignored, a partial group is
    // dropped, and one overflowing point fails the whole list.
    Result<std::vector<DisplayPoint>> points = transform_stored_points(shift, std::vector<float>{1, 2, 3, 9, 4, 5, 6, 9, 7}, 4);
    ASSERT_TRUE(points);
    EXPECT_EQ(*points, (std::vector<DisplayPoint>{{11, 2, 3}, {14, 5, 6}}));
    PlacementMatrix huge = PlacementMatrix::identity();
    huge.at(0, 0) = 1e300;
    // With stride 3 the second point has x = 1e30. Multiplied by 1e300 it overflows, so the whole
    // call fails even though the first point is finite.
    EXPECT_EQ(error_or_empty(transform_stored_points(huge, std::vector<float>{0, 0, 0, 1e30f, 0, 0}, 3)),
              "display transform overflow");
}

// The top bit marks a local tag, and the remaining 31 bits count from one. So 0x80000001 gives
// index 0 and 0xffffffff gives 0x7ffffffe. A zero count is an error, and a value without the top
// bit is rejected as an unsupported tag.
TEST(DisplayFields, LocalTagsNameOrdinalsFromOne) {
    EXPECT_EQ(*local_display_reference_index(0x80000001u), 0u);
    EXPECT_EQ(*local_display_reference_index(0xffffffffu), 0x7ffffffeu);
    EXPECT_EQ(error_or_empty(local_display_reference_index(0x80000000u)), "zero tagged display reference");
    EXPECT_EQ(error_or_empty(local_display_reference_index(1)), "unsupported local display reference tag");
}

// Each byte holds its own position in the table, so a slice shows by its content which offsets it
// was taken from. The evidence spans start to end in stream "/M".
MetaSectionEntry table(std::uint8_t tag, std::uint64_t count, std::size_t size, std::uint64_t start,
                       std::uint64_t end) {
    MetaSectionEntry t;
    t.tag = tag;
    t.count = count;
    t.bytes.resize(size);
    for (std::size_t i = 0; i < size; ++i) t.bytes[i] = static_cast<std::uint8_t>(i);
    t.source = SpanEvidence{make_origin("doc", "/M", kInflatedStream), start, end};
    return t;
}

TEST(DisplayFields, ReferenceEntriesAreSlicesWithTheirOwnEvidence) {
    // Table 7 holds 24 bytes for a count of 3, which makes each entry 8 bytes wide. Entry 2 is
    // therefore bytes 16 to 23, and its evidence is 100+16 = 116 to 124 in the same stream.
    const std::vector<MetaSectionEntry> tables{table(7, 3, 24, 100, 124), table(8, 3, 59, 0, 59)};
    Result<DisplayReferenceEntry> entry = read_display_reference_entry(tables, 7, 2, 8);
    ASSERT_TRUE(entry) << entry.error_text();
    EXPECT_EQ(entry->source.start_offset, 116u);
    EXPECT_EQ(entry->source.end_offset, 124u);
    EXPECT_EQ(entry->source.stream(), "/M");
    EXPECT_EQ(std::vector<std::uint8_t>(entry->bytes.begin(), entry->bytes.end()),
              (std::vector<std::uint8_t>{16, 17, 18, 19, 20, 21, 22, 23}));

    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::vector<MetaSectionEntry> tables;
        std::uint8_t kind;
        std::uint64_t index;
        std::uint64_t width;
        const char* text;
    };
    // The failures, in order: a kind with no table; count times width must equal the byte size (3
    // x 20 is 60, not 59); the index must be below the count; two tables of one kind; count times
    // width wrapping; a span of 100..120 that covers only 20 of the 24 bytes, so the entry ending
    // at 124 falls outside it; a start of max-10 plus offset 16, which passes the uint64 range;
    // and a start of max-20 plus 16, which still fits, while the 20-byte span is again too short.
    const std::vector<Case> cases{
        {tables, 9, 0, 8, "missing display reference table"},
        {tables, 8, 0, 20, "invalid display reference table/index"},  // 3 x 20 is not 59
        {tables, 7, 3, 8, "invalid display reference table/index"},
        {{table(7, 3, 24, 100, 124), table(7, 3, 24, 0, 24)}, 7, 0, 8, "invalid display reference table/index"},
        {{table(7, 2, 0, 0, 0)}, 7, 0, max / 2 + 1, "invalid display reference table/index"},  // count x width wraps
        {{table(7, 3, 24, 100, 120)}, 7, 2, 8, "display reference escapes source span"},
        {{table(7, 3, 24, max - 10, max)}, 7, 2, 8, "display reference source overflow"},
        {{table(7, 3, 24, max - 20, max)}, 7, 2, 8, "display reference escapes source span"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(error_or_empty(read_display_reference_entry(c.tables, c.kind, c.index, c.width)), c.text);
    }
}

}  // namespace
}  // namespace plenwick::drawing

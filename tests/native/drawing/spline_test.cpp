/*
 * Tests the stored-spline checks. decode_spline feeds payloads from spline_payload through
 * test::decode for the stored_spline sample at major 28, and outcome reduces the result to a
 * Status. The tests cover which degree, knot, weight, point, range and tolerance combinations are
 * admitted, how often interior knots may repeat, how SpanCursor and next_clipped_span step through
 * only the spans inside the range, and the field lookup helpers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "decode_support.hpp"
#include "drawing/spline.hpp"

namespace plenwick::drawing {
namespace {

using testkit::drawing::records::sample;
using testkit::drawing::records::spline_payload;

// There are four control points, stored as x, y, z triples, so 12 numbers.
const std::vector<double> kFourPoints = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
// There are 8 knots, equal to 4 points plus degree 3 plus 1, with the end knots repeated degree +
// 1 times.
const std::vector<double> kClampedKnots = {0, 0, 0, 0, 1, 1, 1, 1};

Result<std::optional<DrawingRecord>> decode_spline(const Bytes& payload) {
    auto s = sample("stored_spline", 28);
    // Each decode gets a fresh budget of 100000, so the cases do not share one.
    std::uint64_t budget = 100000;
    return test::decode(s.segment_type, s.class_id, 28, payload, budget);
}

Status outcome(std::uint32_t degree, const std::vector<double>& knots, const std::vector<double>& weights,
               const std::vector<double>& points, double start, double end, double tolerance = 1e-9) {
    auto decoded = decode_spline(spline_payload(degree, knots, weights, points, start, end, tolerance));
    if (!decoded) return std::move(decoded).take_error();
    return Ok{};
}

TEST(StoredSplines, RecordsAreAdmittedOnlyWhenTheSplinePassesItsChecks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Status result;
        const char* error;  // nullptr: accepted
    };
    // The cases are decoded as the array is built, before the loop checks them. A weight list must
    // be empty or have one non-zero entry per point, and 7 knots are one short for a cubic with
    // four points.
    const Case cases[] = {
        {"clamped cubic", outcome(3, kClampedKnots, {}, kFourPoints, 0, 1), nullptr},
        {"inner range", outcome(3, kClampedKnots, {}, kFourPoints, 0.25, 0.75), nullptr},
        {"rational", outcome(3, kClampedKnots, {1, 2, 2, 1}, kFourPoints, 0, 1), nullptr},
        {"range past the domain", outcome(3, kClampedKnots, {}, kFourPoints, 0, 1.5), "invalid stored spline domain"},
        {"empty range", outcome(3, kClampedKnots, {}, kFourPoints, 0.5, 0.5), "invalid stored spline domain"},
        {"zero weight", outcome(3, kClampedKnots, {1, 0, 1, 1}, kFourPoints, 0, 1), "invalid stored spline arrays"},
        {"three weights", outcome(3, kClampedKnots, {1, 1, 1}, kFourPoints, 0, 1), "invalid stored spline arrays"},
        {"knot count", outcome(3, {0, 0, 0, 1, 1, 1, 1}, {}, kFourPoints, 0, 1), "invalid stored spline arrays"},
        {"too few points for the degree", outcome(4, {0, 0, 0, 0, 0, 1, 1, 1}, {}, kFourPoints, 0, 1),
         "invalid stored spline arrays"},
        {"decreasing knots outside the range",
         outcome(2, {0, 0, 0, 0.5, 1, 1, 0.9}, {}, kFourPoints, 0, 0.5), "invalid stored spline domain"},
        {"NaN knot", outcome(3, {0, 0, 0, 0, 1, 1, 1, nan}, {}, kFourPoints, 0, 1), "non-finite drawing field"},
        {"tolerance", outcome(3, kClampedKnots, {}, kFourPoints, 0, 1, 1.0000000001e-9),
         "unknown spline tolerance layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.error) {
            EXPECT_TRUE(c.result.ok()) << c.result.error_text();
        } else {
            ASSERT_FALSE(c.result.ok());
            EXPECT_EQ(c.result.error_text(), c.error);
        }
    }
}

TEST(StoredSplines, InteriorKnotsMayRepeatUpToTheDegree) {
    const std::vector<double> six = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0, 5, 0, 0};
    // Degree 3, six points: interior knots 0.5 repeated 2 and 3 times, then 4.
    EXPECT_TRUE(outcome(3, {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, {}, six, 0, 1).ok());
    const std::vector<double> seven = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0, 5, 0, 0, 6, 0, 0};
    // Here 11 knots for 7 points put 0.5 three times, equal to the degree, which is still
    // admitted.
    EXPECT_TRUE(outcome(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1}, {}, seven, 0, 1).ok());
    const std::vector<double> eight = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0, 4, 1, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0};
    // Repeating 0.5 four times, more than the degree, is refused.
    EXPECT_EQ(outcome(3, {0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}, {}, eight, 0, 1).error_text(),
              "discontinuous stored spline unsupported");
}

TEST(StoredSplines, ClippedSpansSkipEmptyAndOutOfRangeSpans) {
    const std::vector<double> knots = {0, 0, 0, 0.5, 1, 1, 1};
    const std::vector<double> points = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
    const std::vector<double> range = {0.25, 1};
    // The spline has degree 2, four points and range [0.25, 1]. Knot span 2 is [0, 0.5] and span 3
    // is [0.5, 1].
    StoredSpline s{knots, {}, points, range, 2};
    ASSERT_TRUE(validate_stored_spline(s).ok());
    // The cursor here is {degree, point count}, so it walks spans 2 and 3. The first span is
    // clipped to start at 0.25, and the cursor is done after span 3.
    SpanCursor cursor{2, 4};
    EXPECT_EQ(next_clipped_span(cursor, s), (ClippedSpan{2, 0.25, 0.5}));
    EXPECT_EQ(next_clipped_span(cursor, s), (ClippedSpan{3, 0.5, 1}));
    EXPECT_FALSE(next_clipped_span(cursor, s).has_value());

    const std::vector<double> clamped = kClampedKnots;
    const std::vector<double> inner = {0.25, 0.75};
    StoredSpline c{clamped, {}, kFourPoints, inner, 3};
    SpanCursor one{3, 4};
    // With clamped cubic knots there is one non-empty span, index 3 from 0 to 1, and it is clipped
    // to the inner range.
    EXPECT_EQ(next_clipped_span(one, c), (ClippedSpan{3, 0.25, 0.75}));
    EXPECT_FALSE(next_clipped_span(one, c).has_value());
}

TEST(StoredSplines, FieldLookupRefusesMissingDuplicateAndForeignFields) {
    std::vector<DrawingField> fields;
    fields.push_back({"spline_knots", std::vector<double>{1, 2}, 0, 16});
    EXPECT_TRUE(find_spline_numbers(fields, "spline_knots").ok());
    // A missing field and a repeated field give the same error.
    EXPECT_EQ(find_spline_numbers(fields, "spline_weights").error_text(), "missing/duplicate spline field");
    fields.push_back({"spline_knots", std::vector<double>{3}, 16, 24});
    EXPECT_EQ(find_spline_numbers(fields, "spline_knots").error_text(), "missing/duplicate spline field");
    fields.push_back({"spline_weights", std::vector<std::uint32_t>{1}, 24, 28});
    // A field that has the right name but holds u32 values is refused as invalid numbers.
    EXPECT_EQ(find_spline_numbers(fields, "spline_weights").error_text(), "invalid spline numbers");
    // A drop from 1 to 0.5 counts as out of order, while a single knot never does.
    EXPECT_TRUE(knots_out_of_order(std::vector<double>{0, 1, 0.5}));
    EXPECT_FALSE(knots_out_of_order(std::vector<double>{1}));
}

}  // namespace
}  // namespace plenwick::drawing

/*
 * Checks the B-spline validators directly. validate_bspline_knots expands distinct knots and
 * multiplicities into a full knot vector, or reports why it cannot. The curve and surface range
 * checks return a Status whose text each case compares. Each model check starts from a valid
 * baseline, a clamped cubic curve or a bilinear surface, and applies one change per case.
 */
#include "solid/sab/bspline_checks.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "support/testkit.hpp"

namespace plenwick::sab {
namespace {

using testkit::kInf;
// The two texts that recur across the knot, curve and surface checks.
constexpr const char* kBadKnots = "invalid/non-clamped B-spline knots, degree or multiplicities";
constexpr const char* kMismatch = "B-spline knot/pole count mismatch";

// An edit to a model, paired with the error text, or <ok>, that the check must then give.
template <class Model>
using Change = std::pair<std::function<void(Model&)>, const char*>;

// Applies each change to a copy of `base` and expects the check's text (or "<ok>").
template <class Model>
void expect_changes(const Model& base, std::initializer_list<Change<Model>> changes,
                    Status (*check)(const Model&)) {
    for (const auto& [change, error] : changes) {
        Model m = base;
        change(m);
        const Status s = check(m);
        EXPECT_EQ(s.ok() ? "<ok>" : s.error_text(), error);
    }
}

// Collapses the result to its error text or <ok>, so a table row can hold either.
std::string knots_error(std::uint64_t degree, std::vector<double> knots, std::vector<std::uint64_t> mults,
                        std::uint64_t poles) {
    auto r = validate_bspline_knots(degree, knots, mults, poles);
    return r.ok() ? "<ok>" : r.error_text();
}

// Degree 3 with {4, 4} expands to eight knots and needs 8 − 3 − 1 = 4 poles. Degree 2 with {3, 2,
// 3} also gives eight knots, and five poles.
TEST(BSplineKnots, ShapeAndCounts) {
    auto r = validate_bspline_knots(3, std::vector<double>{0, 1}, std::vector<std::uint64_t>{4, 4}, 4);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(*validate_bspline_knots(2, std::vector<double>{0, 0.5, 1}, std::vector<std::uint64_t>{3, 2, 3}, 5),
              (std::vector<double>{0, 0, 0, 0.5, 0.5, 1, 1, 1}));
    struct Case {
        std::uint64_t degree;
        std::vector<double> knots;
        std::vector<std::uint64_t> mults;
        std::uint64_t poles;
        const char* error;
    };
    // Degree 16 is accepted and degree 0 or 17 refused. End multiplicities must equal degree + 1,
    // while an interior one may reach the degree: 3 passes, 4 and 0 fail. Knots must be finite and
    // strictly rising, and the knot and multiplicity counts must match. A pole count off by one,
    // or UINT64_MAX, is a count mismatch.
    const Case cases[] = {
        {3, {0, 1}, {4, 4}, 5, kMismatch},
        {0, {0, 1}, {1, 1}, 1, kBadKnots},
        {17, {0, 1}, {18, 18}, 18, kBadKnots},
        {16, {0, 1}, {17, 17}, 17, "<ok>"},
        {3, {0, 0}, {4, 4}, 4, kBadKnots},
        {3, {1, 0}, {4, 4}, 4, kBadKnots},
        {3, {0, kInf}, {4, 4}, 4, kBadKnots},
        {3, {0, 1}, {4, 3}, 3, kBadKnots},
        {3, {0, 1}, {3, 3}, 2, kBadKnots},
        {3, {0, 0.5, 1}, {4, 0, 4}, 4, kBadKnots},
        {3, {0, 0.5, 1}, {4, 4, 4}, 8, kBadKnots},
        {3, {0, 0.5, 1}, {4, 3, 4}, 7, "<ok>"},
        {3, {0}, {4}, 0, kBadKnots},
        {3, {0, 1}, {4}, 4, kBadKnots},
        {3, {0, 1}, {4, 4}, UINT64_MAX, kMismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(knots_error(c.degree, c.knots, c.mults, c.poles), c.error);
}

TEST(BSplineKnots, KnotCountAndExpandedSizeLimits) {
    // 4096 distinct knots pass the count test, 4097 fail it.
    for (std::size_t n : {4096u, 4097u}) {
        // Degree 1 with ends of 2 makes the sum n + 2, so n poles always match and only the knot
        // count decides.
        std::vector<double> knots(n);
        std::vector<std::uint64_t> mults(n, 1);
        for (std::size_t i = 0; i < n; ++i) knots[i] = static_cast<double>(i);
        mults.front() = mults.back() = 2;
        EXPECT_EQ(knots_error(1, knots, mults, n), n == 4096 ? "<ok>" : kBadKnots);
    }
    // A multiplicity sum of 65537 is refused even when it matches the pole count; 65536 passes.
    for (std::uint64_t sum : {65536u, 65537u}) {
        const std::uint64_t degree = 16;
        // Degree-16 ends take 34, and the interior is filled with runs of 16 plus one shorter run.
        // For 65536 the interior is 65502 spread over 4094 knots (4093 of 16 plus one of 14), with
        // n = 4096; for 65537 the short run is 15.
        const std::uint64_t interior = sum - 2 * (degree + 1);
        const std::size_t n = 2 + (interior + degree - 1) / degree;
        std::vector<double> knots(n);
        std::vector<std::uint64_t> mults(n, degree);
        for (std::size_t i = 0; i < n; ++i) knots[i] = static_cast<double>(i);
        mults.front() = mults.back() = degree + 1;
        mults[n - 2] = interior - degree * (n - 3);
        EXPECT_EQ(knots_error(degree, knots, mults, sum - degree - 1), sum == 65536 ? "<ok>" : kMismatch);
    }
    // A sum that overflows 64 bits.
    EXPECT_EQ(knots_error(1, {0, 1, 2, 3}, {2, 1, 1, 2}, 4), "<ok>");
    // 2 + 2·(2^63 − 1) + 2 = 2^64 + 2, which wraps to 2 in 64-bit arithmetic; the result must
    // still be bad knots.
    std::vector<std::uint64_t> huge{2, UINT64_MAX / 2, UINT64_MAX / 2, 2};
    EXPECT_EQ(knots_error(UINT64_MAX / 2 - 1, {0, 1, 2, 3}, huge, 4), kBadKnots);
}

// Valid baseline: a clamped cubic on [0, 1] with four poles, unit weights, and a range equal to
// the knot domain.
BSplineCurve curve() {
    BSplineCurve c;
    c.degree = 3;
    c.knots = {0, 1};
    c.multiplicities = {4, 4};
    c.poles = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    c.weights = {1, 1, 1, 1};
    c.range = ParameterRange{0.0, 1.0};
    return c;
}

// Weights must be finite and strictly positive, so −0.0 fails like 0.0. A −0.0 tolerance passes,
// but any negative one fails. The curve accepts a zero-length range such as [0.5, 0.5] and an
// absent or open range, but not a NaN bound.
TEST(BSplineCurve, PolesWeightsToleranceAndRange) {
    constexpr const char* kPoles = "invalid B-spline curve poles, weights or tolerance";
    constexpr const char* kRange = "B-spline curve range outside knot domain";
    expect_changes<BSplineCurve>(curve(), {
        {[](BSplineCurve&) {}, "<ok>"},
        {[](BSplineCurve& c) { c.weights[1] = 0.0; }, kPoles},
        {[](BSplineCurve& c) { c.weights[1] = -0.0; }, kPoles},
        {[](BSplineCurve& c) { c.weights[1] = -1; }, kPoles},
        {[](BSplineCurve& c) { c.weights[1] = kInf; }, kPoles},
        {[](BSplineCurve& c) { c.weights.pop_back(); }, kPoles},
        {[](BSplineCurve& c) { c.poles[2].y = NAN; }, kPoles},
        {[](BSplineCurve& c) { c.poles.clear(), c.weights.clear(); }, kPoles},
        {[](BSplineCurve& c) { c.fit_tolerance = -0.0; }, "<ok>"},
        {[](BSplineCurve& c) { c.fit_tolerance = -1e-300; }, kPoles},
        {[](BSplineCurve& c) { c.fit_tolerance = kInf; }, kPoles},
        {[](BSplineCurve& c) { c.poles.push_back({}), c.weights.push_back(1); }, kMismatch},
        {[](BSplineCurve& c) { c.range = ParameterRange{0.5, 0.5}; }, "<ok>"},
        {[](BSplineCurve& c) { c.range = ParameterRange{0.6, 0.4}; }, kRange},
        {[](BSplineCurve& c) { c.range = ParameterRange{-0.1, std::nullopt}; }, kRange},
        {[](BSplineCurve& c) { c.range = ParameterRange{std::nullopt, 1.1}; }, kRange},
        {[](BSplineCurve& c) { c.range = ParameterRange{std::nullopt, std::nullopt}; }, "<ok>"},
        {[](BSplineCurve& c) { c.range = ParameterRange{NAN, 1.0}; }, kRange},
        {[](BSplineCurve& c) { c.range.reset(); }, "<ok>"},
    }, check_bspline_curve_range);
    // When both bounds lie outside, the start is reported; the end is reported only when the start
    // lies inside.
    EXPECT_EQ(find_bound_outside_knots(ParameterRange{-0.5, 2.0}, std::vector<double>{0, 1}), -0.5);
    EXPECT_EQ(find_bound_outside_knots(ParameterRange{0.5, 2.0}, std::vector<double>{0, 1}), 2.0);
    EXPECT_FALSE(find_bound_outside_knots(ParameterRange{0.0, 1.0}, std::vector<double>{0, 1}).has_value());
}

// Degree 1 with {2, 2} in each direction fits exactly 2 × 2 poles. Other counts only resize the
// pole and weight arrays, so the knots then disagree.
BSplineSurface surface(std::uint64_t u_poles = 2, std::uint64_t v_poles = 2) {
    BSplineSurface s;
    s.u_degree = s.v_degree = 1;
    s.u_knots = s.v_knots = {0, 1};
    s.u_multiplicities = s.v_multiplicities = {2, 2};
    s.u_pole_count = u_poles;
    s.v_pole_count = v_poles;
    s.poles.assign(u_poles * v_poles, Vec3{});
    s.weights.assign(u_poles * v_poles, 1.0);
    s.u_range = s.v_range = ParameterRange{0.0, 1.0};
    return s;
}

// Unlike the curve, a surface rejects an empty range such as [0.5, 0.5]. UINT64_MAX × 2 overflows
// and has its own message, while a zero pole count or a −0.0 weight is refused as bad poles.
TEST(BSplineSurface, CountsAndRanges) {
    constexpr const char* kPoles = "invalid B-spline poles, positive weights or fit tolerance";
    constexpr const char* kRange = "B-spline surface range outside knot domain or empty";
    expect_changes<BSplineSurface>(surface(), {
        {[](BSplineSurface&) {}, "<ok>"},
        {[](BSplineSurface& s) { s.u_pole_count = UINT64_MAX; s.v_pole_count = 2; }, "pole count overflow"},
        {[](BSplineSurface& s) { s.u_pole_count = 0; }, kPoles},
        {[](BSplineSurface& s) { s.weights.pop_back(); }, kPoles},
        {[](BSplineSurface& s) { s.weights[0] = -0.0; }, kPoles},
        {[](BSplineSurface& s) { s.fit_tolerance = -0.0; }, "<ok>"},
        {[](BSplineSurface& s) { s.fit_tolerance = NAN; }, kPoles},
        {[](BSplineSurface& s) { s.u_multiplicities = {2, 1}; }, kBadKnots},
        {[](BSplineSurface& s) { s.v_multiplicities = {3, 3}; }, kBadKnots},
        {[](BSplineSurface& s) { s.u_range = ParameterRange{0.5, 0.5}; }, kRange},
        {[](BSplineSurface& s) { s.v_range = ParameterRange{-1.0, 0.5}; }, kRange},
        {[](BSplineSurface& s) { s.u_range = ParameterRange{std::nullopt, std::nullopt}; }, "<ok>"},
        {[](BSplineSurface& s) { s.u_range.reset(); s.v_range.reset(); }, "<ok>"},
        {[](BSplineSurface& s) { s.v_range = ParameterRange{0.2, std::nullopt}; }, "<ok>"},
    }, check_bspline_surface_range);
    // The product of pole counts is capped at one million: 1000 x 1000 passes that test, 1000 x 1001 fails it.
    EXPECT_EQ(check_bspline_surface_range(surface(1000, 1000)).error_text(), kMismatch);  // the knots then disagree
    // The cap is tested before the knot counts, so this reports bad poles rather than a mismatch.
    EXPECT_EQ(check_bspline_surface_range(surface(1000, 1001)).error_text(), kPoles);
}

}  // namespace
}  // namespace plenwick::sab

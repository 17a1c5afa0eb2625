/*
 * Validates clamped B-spline data in layers. knot_shape_ok checks the degree, knot count, strict
 * increase and multiplicities. check_bspline_knots adds the identity that the multiplicities sum
 * to poles + degree + 1. The curve and surface checks then add pole, weight, tolerance and range
 * rules. Every check returns its first failure as a fixed message with no position, and
 * validate_bspline_knots runs check_bspline_knots before building the expanded vector.
 */
#include "solid/sab/bspline_checks.hpp"

#include <cmath>

namespace plenwick::sab {

namespace {

constexpr const char* kBadKnots = "invalid/non-clamped B-spline knots, degree or multiplicities";
constexpr const char* kKnotOverflow = "knot size overflow";
constexpr const char* kCountMismatch = "B-spline knot/pole count mismatch";
constexpr const char* kBadCurvePoles = "invalid B-spline curve poles, weights or tolerance";
constexpr const char* kCurveRange = "B-spline curve range outside knot domain";
constexpr const char* kPoleOverflow = "pole count overflow";
constexpr const char* kBadSurfacePoles = "invalid B-spline poles, positive weights or fit tolerance";
constexpr const char* kSurfaceRange = "B-spline surface range outside knot domain or empty";

// Clamped shape means both end multiplicities equal degree + 1 and each interior one lies in
// 1..degree. For example, degree 2 with knots 0, 1 and multiplicities 3, 3 passes.
bool knot_shape_ok(std::uint64_t degree, std::span<const double> knots, std::span<const std::uint64_t> mults) {
    if (degree < 1 || degree > kMaxBSplineDegree) return false;
    if (knots.size() < 2 || knots.size() > kMaxBSplineKnots || mults.size() != knots.size()) return false;
    for (std::size_t i = 0; i < knots.size(); ++i) {
        if (!std::isfinite(knots[i])) return false;
        // !(a < b) rejects duplicates and descending values, and NaN is already rejected on the
        // line above.
        if (i > 0 && !(knots[i - 1] < knots[i])) return false;
    }
    if (mults.front() != degree + 1 || mults.back() != mults.front()) return false;
    for (std::size_t i = 1; i + 1 < mults.size(); ++i) {
        if (mults[i] < 1 || mults[i] > degree) return false;
    }
    return true;
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Finite poles, positive finite weights and a finite non-negative tolerance (-0.0 passes).
bool poles_weights_ok(std::span<const Vec3> poles, std::span<const double> weights, double fit_tolerance) {
    for (const Vec3& p : poles) {
        if (!finite(p)) return false;
    }
    for (double w : weights) {
        // !(w > 0) rejects zero and negatives; NaN is already caught by the isfinite test.
        if (!std::isfinite(w) || !(w > 0)) return false;
    }
    return std::isfinite(fit_tolerance) && fit_tolerance >= 0;
}

// A missing bound defaults to the first or last knot. Unlike a curve range, a surface range must
// be non-empty, so a start equal to its end fails.
bool surface_range_ok(const ParameterRange& range, std::span<const double> knots) {
    const double first = knots.front();
    const double last = knots.back();
    const double start = range.start.value_or(first);
    const double end = range.end.value_or(last);
    return std::isfinite(start) && std::isfinite(end) && start >= first && end <= last && start < end;
}

}  // namespace

Status check_bspline_knots(std::uint64_t degree, std::span<const double> knots,
                           std::span<const std::uint64_t> multiplicities, std::uint64_t pole_count) {
    if (!knot_shape_ok(degree, knots, multiplicities)) return Error(kBadKnots);
    std::uint64_t sum = 0;
    // Summed in 64 bits with an overflow test before each addition, as in read_spline_knots.
    for (std::uint64_t m : multiplicities) {
        if (m > UINT64_MAX - sum) return Error(kKnotOverflow);
        sum += m;
    }
    // degree is at most 16 here, so only a huge pole count can overflow.
    if (sum > kMaxExpandedKnots || pole_count > UINT64_MAX - (degree + 1) || sum != pole_count + degree + 1)
        return Error(kCountMismatch);
    return Ok{};
}

Result<std::vector<double>> validate_bspline_knots(std::uint64_t degree, std::span<const double> knots,
                                                   std::span<const std::uint64_t> multiplicities,
                                                   std::uint64_t pole_count) {
    PW_TRY(check_bspline_knots(degree, knots, multiplicities, pole_count));
    std::vector<double> expanded;
    // The check has just proved this size equals the multiplicity sum, which is at most
    // kMaxExpandedKnots.
    expanded.reserve(pole_count + degree + 1);
    // For example, knots 0, 1 with multiplicities 3, 3 expand to 0, 0, 0, 1, 1, 1.
    for (std::size_t i = 0; i < knots.size(); ++i) expanded.insert(expanded.end(), multiplicities[i], knots[i]);
    return expanded;
}

std::optional<double> find_bound_outside_knots(const ParameterRange& range, std::span<const double> knots) {
    // The start is checked before the end, so the reported value is the first offending bound.
    for (const std::optional<double>& bound : {range.start, range.end}) {
        if (bound && (!std::isfinite(*bound) || *bound < knots.front() || *bound > knots.back())) return *bound;
    }
    return std::nullopt;
}

Status check_bspline_curve_range(const BSplineCurve& curve) {
    const std::size_t poles = curve.poles.size();
    // Pole rules run before the knot rules, so a curve failing both reports kBadCurvePoles.
    if (poles < 1 || poles > kMaxBSplinePoles || poles != curve.weights.size() ||
        !poles_weights_ok(curve.poles, curve.weights, curve.fit_tolerance))
        return Error(kBadCurvePoles);
    PW_TRY(check_bspline_knots(curve.degree, curve.knots, curve.multiplicities, poles));
    if (curve.range) {
        const ParameterRange& r = *curve.range;
        // A curve range may be a single point; only a start greater than the end fails.
        if (find_bound_outside_knots(r, curve.knots) || (r.start && r.end && *r.start > *r.end))
            return Error(kCurveRange);
    }
    return Ok{};
}

Status check_bspline_surface_range(const BSplineSurface& s) {
    // The counts come straight from the kind, so the product is guarded before use.
    if (s.v_pole_count != 0 && s.u_pole_count > UINT64_MAX / s.v_pole_count) return Error(kPoleOverflow);
    const std::uint64_t count = s.u_pole_count * s.v_pole_count;
    // count < 1 catches a zero pole count in either direction.
    if (count < 1 || count > kMaxBSplinePoles || count != s.poles.size() || count != s.weights.size() ||
        !poles_weights_ok(s.poles, s.weights, s.fit_tolerance))
        return Error(kBadSurfacePoles);
    PW_TRY(check_bspline_knots(s.u_degree, s.u_knots, s.u_multiplicities, s.u_pole_count));
    PW_TRY(check_bspline_knots(s.v_degree, s.v_knots, s.v_multiplicities, s.v_pole_count));
    if (s.u_range && !surface_range_ok(*s.u_range, s.u_knots)) return Error(kSurfaceRange);
    if (s.v_range && !surface_range_ok(*s.v_range, s.v_knots)) return Error(kSurfaceRange);
    return Ok{};
}

}  // namespace plenwick::sab

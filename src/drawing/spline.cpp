/*
 * Decodes a stored spline record into named fields and then checks that those fields form a usable
 * curve. read_stored_spline reads flags, degree, two tolerances, the counted knot, weight and
 * control-point lists and the parameter range in a fixed order, closes the payload structure, and
 * only then compares the tolerances with fixed values and validates. validate_stored_spline checks
 * array sizes and finiteness first, because the domain and multiplicity checks index knots by
 * degree and point count. next_clipped_span walks knot spans through a caller-owned cursor,
 * yielding each span cut to the parameter range.
 */
#include "drawing/spline.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/decoders.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {

// Cap on the element count read ahead of each counted list.
inline constexpr std::uint64_t kMaxCountedListElements = 65536;
inline constexpr double kSplineTolerance = 1e-9;
inline constexpr double kSplineParameterTolerance = 1e-12;
// Control values must stay below 196611 = 3 × 65537; as a multiple of three they top out at
// 196608, which is 65536 points.
inline constexpr std::uint64_t kMaxControlValues = 196611;  // more than 65536 points

bool all_finite(std::span<const double> values) {
    return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

// Requires exactly one stored value, exactly equal to the expected constant; any other value,
// however close, fails.
Status check_tolerance(std::span<const DrawingField> fields, std::string_view name, double expected) {
    PW_ASSIGN_OR_RETURN(std::span<const double> values, find_spline_numbers(fields, name));
    if (values.size() != 1 || values[0] != expected) return drawing_error(kUnknownSplineTolerance);
    return Ok{};
}

Status check_arrays(const StoredSpline& s) {
    // With degree 3 and 12 control values, p = 4 points, so exactly 8 knots are needed and either
    // no weights or 4.
    const std::uint64_t d = s.degree, c3 = s.control_points.size(), p = c3 / 3, n = s.knots.size();
    // p > d requires at least degree + 1 points.
    if (d < 2 || d > 4 || c3 % 3 != 0 || p <= d || c3 >= kMaxControlValues || n != d + p + 1 ||
        (!s.weights.empty() && s.weights.size() != p) || s.parameter_range.size() != 2)
        return drawing_error(kInvalidSplineArrays);
    // Empty weights pass the positivity test, which is how an unweighted spline is accepted.
    if (!all_finite(s.knots) || !all_finite(s.weights) || !all_finite(s.control_points) ||
        !all_finite(s.parameter_range) || !std::ranges::all_of(s.weights, [](double w) { return w > 0; }))
        return drawing_error(kInvalidSplineArrays);
    return Ok{};
}

Status check_domain(const StoredSpline& s) {
    const std::uint64_t d = s.degree, p = s.control_points.size() / 3;
    const double start = s.parameter_range[0], end = s.parameter_range[1];
    // The range must lie inside knots[d]..knots[p]: degree 3, 4 points and knots 0,0,0,0,1,1,1,1
    // give [0, 1]. These index reads are in bounds only because check_arrays already fixed the
    // knot count at d + p + 1.
    if (start < s.knots[d] || end > s.knots[p] || !(start < end) || !std::isfinite(s.knots[p] - s.knots[d]) ||
        knots_out_of_order(s.knots))
        return drawing_error(kInvalidSplineDomain);
    return Ok{};
}

// An interior knot repeated more than `degree` times breaks the curve.
Status check_multiplicity(const StoredSpline& s) {
    const std::uint64_t d = s.degree, p = s.control_points.size() / 3;
    const double low = s.knots[d], high = s.knots[p];
    std::uint64_t run = 1;
    for (std::size_t j = 1; j < s.knots.size(); ++j) {
        // Counts how many equal knots end at position j, restarting at 1 on each change; sorted
        // knots keep equal values adjacent.
        run = s.knots[j] == s.knots[j - 1] ? run + 1 : 1;
        // Only values strictly between knots[d] and knots[p] are checked, so end knots may repeat
        // freely; with degree 2, knots 0,0,0,0.5,0.5,0.5,1,1,1 fail at the third 0.5.
        if (s.knots[j] > low && s.knots[j] < high && run > d) return drawing_error(kDiscontinuousSpline);
    }
    return Ok{};
}

}  // namespace

// Count, a copy of the count, the element width 8, then count × stride values.
Status read_counted_f64_list(RecordDecodeContext& ctx, std::string_view name, std::uint64_t stride) {
    // The count is capped at 65536 here, so n × stride stays far inside 64 bits.
    PW_ASSIGN_OR_RETURN(std::uint32_t n, ctx.payload.read_count(kMaxCountedListElements));
    PW_TRY(expect_u32(ctx, n));
    PW_TRY(expect_u32(ctx, 8));
    return read_f64_list_field(ctx, name, n * stride);
}

Result<std::span<const double>> find_spline_numbers(std::span<const DrawingField> fields, std::string_view name) {
    const DrawingField* found = nullptr;
    for (const DrawingField& f : fields) {
        if (f.name != name) continue;
        // A repeated field name fails with the same text as a missing one.
        if (found) return drawing_error(kMissingSplineField);
        found = &f;
    }
    if (!found) return drawing_error(kMissingSplineField);
    const auto* numbers = std::get_if<std::vector<double>>(&found->value);
    if (!numbers) return drawing_error(kInvalidSplineNumbers);
    return std::span<const double>(*numbers);
}

Result<StoredSpline> collect_stored_spline(std::uint32_t degree, std::span<const DrawingField> fields) {
    StoredSpline s;
    s.degree = degree;
    PW_ASSIGN_OR_RETURN(s.knots, find_spline_numbers(fields, "spline_knots"));
    PW_ASSIGN_OR_RETURN(s.weights, find_spline_numbers(fields, "spline_weights"));
    PW_ASSIGN_OR_RETURN(s.control_points, find_spline_numbers(fields, "spline_control_points"));
    PW_ASSIGN_OR_RETURN(s.parameter_range, find_spline_numbers(fields, "spline_parameter_range"));
    return s;
}

Status validate_stored_spline(const StoredSpline& spline) {
    // Order matters: the later checks index arrays whose sizes only check_arrays guarantees.
    PW_TRY(check_arrays(spline));
    PW_TRY(check_domain(spline));
    return check_multiplicity(spline);
}

bool knots_out_of_order(std::span<const double> knots) {
    for (std::size_t j = 0; j + 1 < knots.size(); ++j)
        if (knots[j] > knots[j + 1] || !std::isfinite(knots[j + 1] - knots[j])) return true;
    return false;
}

std::optional<ClippedSpan> next_clipped_span(SpanCursor& cursor, const StoredSpline& s) {
    while (cursor.next < cursor.stop) {
        // The cursor advances before the check, so a skipped empty span is never revisited.
        const std::uint64_t i = cursor.next++;
        // std::fmax/fmin take the range value when a knot is NaN.
        const double start = std::fmax(s.knots[i], s.parameter_range[0]);
        const double end = std::fmin(s.knots[i + 1], s.parameter_range[1]);
        // Knots 0 and 1 with range [0.25, 2] give the span 0.25..1; a span lying outside the range
        // ends no later than it starts and is skipped.
        if (end > start) return ClippedSpan{i, start, end};
    }
    return std::nullopt;
}

Status read_stored_spline(RecordDecodeContext& ctx) {
    PW_TRY(read_object_header(ctx));
    // This field is pushed by hand below, so it is charged here first.
    PW_TRY(charge_fields(ctx, 1));
    std::uint64_t start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t flags, ctx.payload.read_u32());
    // Only flags 0 and 1 are accepted; the value is kept uninterpreted.
    if (flags > 1) return drawing_error(kUnknownSplineFlags);
    push_field(ctx, "spline_flags_uninterpreted", std::vector<std::uint32_t>{flags}, start);
    PW_TRY(expect_u32(ctx, 0));
    PW_TRY(charge_fields(ctx, 1));
    start = ctx.payload.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t degree, ctx.payload.read_u32());
    // Degree is checked as it is read and again by check_arrays on the collected spline.
    if (degree < 2 || degree > 4) return drawing_error(kUnsupportedSplineDegree);
    push_field(ctx, "spline_degree", std::vector<std::uint32_t>{degree}, start);
    PW_TRY(read_f64_list_field(ctx, "spline_tolerance_candidate", 1));
    PW_TRY(read_counted_f64_list(ctx, "spline_knots", 1));
    PW_TRY(read_counted_f64_list(ctx, "spline_weights", 1));
    PW_TRY(read_counted_f64_list(ctx, "spline_control_points", 3));
    PW_TRY(read_f64_list_field(ctx, "spline_parameter_tolerance_candidate", 1));
    // Two words, each required to be 1, sit between the parameter tolerance and the range.
    PW_TRY(expect_u32(ctx, 1));
    PW_TRY(expect_u32(ctx, 1));
    PW_TRY(read_f64_list_field(ctx, "spline_parameter_range", 2));
    PW_TRY(ctx.payload.finish_structure());
    // The tolerance checks run only after the whole structure has been read and closed.
    PW_TRY(check_tolerance(ctx.fields, "spline_tolerance_candidate", kSplineTolerance));
    PW_TRY(check_tolerance(ctx.fields, "spline_parameter_tolerance_candidate", kSplineParameterTolerance));
    // Collection reads back the fields just pushed into ctx.fields, so a degree mismatch or
    // missing list surfaces here before validation.
    PW_ASSIGN_OR_RETURN(StoredSpline spline, collect_stored_spline(degree, ctx.fields));
    return validate_stored_spline(spline);
}

}  // namespace plenwick::drawing

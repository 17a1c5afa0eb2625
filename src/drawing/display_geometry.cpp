// The drawable record kinds of a display list: each charges its display item
// and its sizes before building world-space geometry.
#include "drawing/display_geometry.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "drawing/spline.hpp"
#include "storage/work_budget.hpp"
#include "drawing/field_readers.hpp"

namespace plenwick::drawing {

namespace {
using Vec = DisplayPoint;

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec at3(std::span<const double> v, std::size_t i) { return {v[i], v[i + 1], v[i + 2]}; }
// Within 1e-9 of zero; NaN is not.
bool near_zero(double x) { return std::fabs(x) <= 1e-9; }

constexpr double kFullTurn = 6.283185307179586;
// This value exceeds kFullTurn by 1e-9, so an angle range a hair over one full turn still passes
// check_curve.
constexpr double kFullTurnTolerance = 6.283185308179586;

// Positions take the translation (w = 1); axes and text directions are vectors and do not (w = 0).
Result<Vec> point(const DrawableContext& c, const Vec& p) { return transform_display_point(c.transform, p, 1.0); }
Result<Vec> vector(const DrawableContext& c, const Vec& v) { return transform_display_point(c.transform, v, 0.0); }

Result<std::vector<Vec>> points_of(const DrawableContext& c, std::span<const float> values) {
    return transform_stored_points(c.transform, values, 3);
}

// The item and its two points are charged before the field is read, so an over-budget list fails
// without touching the record's values.
Result<ItemGeometry> build_line(const DrawableContext& c, const DrawingRecord& r) {
    PW_TRY(charge_display_item(c.budget));
    PW_TRY(charge_polyline_points(c.budget, 2));
    PW_ASSIGN_OR_RETURN(std::span<const double> v, display_numbers(r.fields, "line_endpoints", 6));
    PW_TRY(charge_work(c.visits, 6));
    PolylineGeometry g;
    // Offsets 0 and 3 pick the first and second endpoint, x y z each, out of the six numbers.
    for (std::size_t i : {0u, 3u}) {
        PW_ASSIGN_OR_RETURN(Vec p, point(c, at3(v, i)));
        g.points.push_back(p);
    }
    return ItemGeometry(std::move(g));
}

Result<ItemGeometry> build_polyline(const DrawableContext& c, const DrawingRecord& r) {
    PW_TRY(charge_display_item(c.budget));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(r.fields, "xyz_points_candidate"));
    const auto* values = std::get_if<std::vector<float>>(value);
    // The flat float list must split evenly into x, y, z triples: 9 values make three points, and
    // 10 values fail.
    if (!values || values->size() % 3 != 0) return drawing_error(kInvalidDisplayPolyline);
    // Points and visits are charged for the whole list before any point is transformed.
    PW_TRY(charge_polyline_points(c.budget, values->size() / 3));
    PW_TRY(charge_work(c.visits, values->size()));
    PW_ASSIGN_OR_RETURN(std::vector<Vec> points, points_of(c, *values));
    return ItemGeometry(PolylineGeometry{std::move(points)});
}

// de Boor's algorithm in homogeneous coordinates on span i.
Result<Vec> evaluate_spline(const StoredSpline& s, std::uint64_t i, double t) {
    const std::uint64_t p = s.degree;
    std::array<std::array<double, 4>, 5> d{};  // degree is at most 4
    // This loads control points i - p through i, each multiplied by its weight, with the weight
    // kept as a fourth coordinate; an empty weight list means weight 1. The expression i - p + j
    // wraps unless i >= p, so a span index here must be at least the degree.
    for (std::uint64_t j = 0; j <= p; ++j) {
        const std::uint64_t cp = i - p + j;
        const double w = s.weights.empty() ? 1.0 : s.weights[cp];
        d[j] = {w * s.control_points[3 * cp], w * s.control_points[3 * cp + 1], w * s.control_points[3 * cp + 2], w};
    }
    // Each round blends from the top index down, so d[m - 1] still holds the previous round's
    // value when d[m] is updated. After p rounds, d[p] holds the point.
    for (std::uint64_t r = 1; r <= p; ++r) {
        for (std::uint64_t m = p; m >= r; --m) {
            const double lo = s.knots[m + i - p];
            const double hi = s.knots[m + 1 + i - r];
            const double denominator = hi - lo;
            if (!(denominator > 0) || !std::isfinite(denominator)) return drawing_error(kInvalidSplineInterval);
            // An alpha outside [0, 1] means t lies outside the knot interval. For example, lo = 0,
            // hi = 2 and t = 1 give alpha 0.5.
            const double alpha = (t - lo) / denominator;
            if (!std::isfinite(alpha) || alpha < 0 || alpha > 1) return drawing_error(kInvalidSplineInterval);
            for (int k = 0; k < 4; ++k) d[m][k] = (1 - alpha) * d[m - 1][k] + alpha * d[m][k];
        }
    }
    const auto& h = d[p];
    // The homogeneous weight must be positive and finite before x, y and z are divided back out.
    if (!(h[3] > 0) || !std::isfinite(h[3])) return drawing_error(kNonFiniteSplinePoint);
    const Vec out{h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    for (double x : out)
        if (!std::isfinite(x)) return drawing_error(kNonFiniteSplinePoint);
    return out;
}

// The spline is validated and all clipped spans are collected before anything is charged. Each
// span is then sampled at 17 evenly spaced parameters, and every span after the first reuses the
// previous span's last sample as its first.
Result<ItemGeometry> build_bspline(const DrawableContext& c, const DrawingRecord& r) {
    PW_ASSIGN_OR_RETURN(std::uint32_t degree, display_word(r.fields, "spline_degree"));
    PW_ASSIGN_OR_RETURN(StoredSpline spline, collect_stored_spline(degree, r.fields));
    PW_TRY(validate_stored_spline(spline));
    std::vector<ClippedSpan> spans;
    SpanCursor cursor{spline.degree, spline.control_points.size() / 3};
    while (auto span = next_clipped_span(cursor, spline)) spans.push_back(*span);
    PW_TRY(charge_display_item(c.budget));
    // Each span adds 16 points and the first span also adds its start point, so 3 spans charge 49
    // points, which matches the reserve below.
    PW_TRY(charge_polyline_points(c.budget, 16 * spans.size() + 1));
    PW_TRY(charge_work(c.visits, spline.knots.size() + spline.weights.size() + spline.control_points.size() +
                                     spline.parameter_range.size()));
    PolylineGeometry g;
    g.points.reserve(16 * spans.size() + 1);
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const ClippedSpan& s = spans[k];
        for (int j = k == 0 ? 0 : 1; j <= 16; ++j) {
            // The last sample uses s.end itself, so the endpoint is exact. With start 0 and end 2,
            // t runs 0, 0.125, and so on up to 2.
            const double t = j == 16 ? s.end : s.start + (j * 0.0625) * (s.end - s.start);
            PW_ASSIGN_OR_RETURN(Vec local, evaluate_spline(spline, s.index, t));
            PW_ASSIGN_OR_RETURN(Vec world, point(c, local));
            g.points.push_back(world);
        }
    }
    return ItemGeometry(std::move(g));
}

Result<ItemGeometry> build_triangles(const DrawableContext& c, const DrawingRecord& r) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* v, find_display_field(r.fields, "triangle_vertices"));
    const auto* values = std::get_if<std::vector<float>>(v);
    if (!values) return drawing_error(kInvalidTriangleVertices);
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* i, find_display_field(r.fields, "triangle_indices"));
    const auto* indices = std::get_if<std::vector<std::uint32_t>>(i);
    if (!indices) return drawing_error(kInvalidDisplayReferences);
    // Only one or two triangles are taken: three or six vertices, the float count an exact
    // multiple of three, and one index per vertex. For example, 18 floats give six vertices and
    // need six indices.
    const std::size_t count = values->size() / 3;
    if ((count != 3 && count != 6) || values->size() != 3 * count || indices->size() != count)
        return drawing_error(kInvalidTriangleTopology);
    for (std::uint32_t index : *indices)
        if (index >= count) return drawing_error(kInvalidTriangleTopology);
    PW_TRY(charge_display_item(c.budget));
    PW_TRY(charge_polyline_points(c.budget, count));
    PW_TRY(charge_work(c.visits, 3 * count + count));
    PW_ASSIGN_OR_RETURN(std::vector<Vec> vertices, points_of(c, *values));
    for (std::size_t t = 0; t + 2 < indices->size(); t += 3) {
        const Vec& p = vertices[(*indices)[t]];
        const Vec& q = vertices[(*indices)[t + 1]];
        const Vec& s = vertices[(*indices)[t + 2]];
        // Each triangle must have a nonzero, finite signed area in the world xy plane, and its
        // three vertices must share one z. Only flat, non-degenerate triangles parallel to the xy
        // plane pass.
        const double area = (q[0] - p[0]) * (s[1] - p[1]) - (q[1] - p[1]) * (s[0] - p[0]);
        if (area == 0 || !std::isfinite(area) || p[2] != q[2] || p[2] != s[2]) return drawing_error(kDegenerateTriangle);
    }
    return ItemGeometry(TrianglesGeometry{std::move(vertices), *indices});
}

// A curve as stored, before it is placed: centre, unit normal and axes,
// semi-axis lengths and the angle range.
struct StoredCurve {
    Vec center, normal, u, v;
    double ru = 0, rv = 0, start = 0, end = 0;
};

enum class CurveKind { circle, arc, ellipse };

struct CurveLayout {
    CurveKind kind;
    std::string_view field;
    std::uint64_t count;
};

// Counts follow the offsets read in stored_curve. A circle's 7 values are centre 3, normal 3 and
// radius 1. An arc's 12 are centre, normal, u axis, radius, start and end. An ellipse's 13 are
// centre, two radii, u, v, start and end.
constexpr CurveLayout kCurves[] = {
    {CurveKind::circle, "circle_center_normal_radius", 7},
    {CurveKind::arc, "arc_center_normal_axis_radius_angles", 12},
    {CurveKind::ellipse, "ellipse_center_radii_axes_angles", 13},
};

StoredCurve stored_curve(CurveKind kind, std::span<const double> v) {
    StoredCurve s;
    s.center = at3(v, 0);
    switch (kind) {
        case CurveKind::circle: {
            s.normal = at3(v, 3);
            // The reference axis is x unless the normal lies close to x, so that the cross product
            // below does not vanish. A zero normal gives a NaN axis here, which check_curve then
            // refuses through its unit-normal test.
            const Vec ref = std::fabs(s.normal[0]) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
            const Vec axis = cross(s.normal, ref);
            s.u = scaled(axis, 1.0 / std::sqrt(dot(axis, axis)));
            s.v = cross(s.normal, s.u);
            s.ru = s.rv = v[6];
            s.start = 0;
            s.end = kFullTurn;
            break;
        }
        case CurveKind::arc:
            s.normal = at3(v, 3);
            s.u = at3(v, 6);
            // For arcs, v is derived as normal × u, so it is unit whenever a unit normal and a
            // unit u are perpendicular.
            s.v = cross(s.normal, s.u);
            s.ru = s.rv = v[9];
            s.start = v[10];
            s.end = v[11];
            break;
        case CurveKind::ellipse:
            s.ru = v[3];
            s.rv = v[4];
            s.u = at3(v, 5);
            s.v = at3(v, 8);
            // For ellipses the normal is derived from the two stored axes, so it is unit only when
            // they are unit and perpendicular, which check_curve tests.
            s.normal = cross(s.u, s.v);
            s.start = v[11];
            s.end = v[12];
            break;
    }
    return s;
}

Status check_curve(CurveKind kind, const StoredCurve& s) {
    // All tests allow an error of 1e-9. A NaN anywhere fails them, because near_zero is false for
    // NaN.
    if (!near_zero(dot(s.normal, s.normal) - 1)) return drawing_error(kNonUnitCurveNormal);
    if (!near_zero(dot(s.u, s.u) - 1) || !near_zero(dot(s.normal, s.u))) return drawing_error(kInvalidArcBasis);
    if (kind == CurveKind::ellipse && (!near_zero(dot(s.v, s.v) - 1) || !near_zero(dot(s.u, s.v))))
        return drawing_error(kInvalidEllipseBasis);
    // The tests are written as negated comparisons so that NaN radii or angles fail. For example,
    // start 0 with end 7 exceeds the tolerance, and start equal to end is refused.
    if (!(s.ru > 0) || !(s.rv > 0) || !(s.start < s.end) || !(s.end - s.start <= kFullTurnTolerance))
        return drawing_error(kUnsupportedCurveRange);
    return Ok{};
}

Result<ItemGeometry> build_curve(const DrawableContext& c, const DrawingRecord& r, const CurveLayout& layout) {
    PW_TRY(charge_display_item(c.budget));
    PW_ASSIGN_OR_RETURN(std::span<const double> values, display_numbers(r.fields, layout.field, layout.count));
    PW_TRY(charge_work(c.visits, layout.kind == CurveKind::ellipse ? 13 : 12));
    const StoredCurve s = stored_curve(layout.kind, values);
    PW_TRY(check_curve(layout.kind, s));
    CurveGeometry g;
    PW_ASSIGN_OR_RETURN(g.center, point(c, s.center));
    // Axes are placed as vectors already scaled by their semi-axis lengths, so the radii travel in
    // u and v while the angles stay as stored.
    PW_ASSIGN_OR_RETURN(g.u, vector(c, scaled(s.u, s.ru)));
    PW_ASSIGN_OR_RETURN(g.v, vector(c, scaled(s.v, s.rv)));
    g.start = s.start;
    g.end = s.end;
    // The fill field is optional, but each one present must be the byte 1; any other value fails
    // the whole curve.
    for (const DrawingField& f : r.fields) {
        if (f.name != "filled_conic_candidate") continue;
        const auto* b = std::get_if<std::uint8_t>(&f.value);
        if (!b || *b != 1) return drawing_error(kUnsupportedConicFill);
        g.filled = true;
    }
    return ItemGeometry(std::move(g));
}

// The text is read and its bytes charged before the numeric fields, so an oversized string fails
// the budget first.
Result<ItemGeometry> build_text(const DrawableContext& c, const DrawingRecord& r) {
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* value, find_display_field(r.fields, "text"));
    const auto* text = std::get_if<std::string>(value);
    if (!text) return drawing_error(kInvalidDisplayText);
    PW_TRY(charge_display_item(c.budget));
    PW_TRY(charge_text_bytes(c.budget, text->size()));
    PW_TRY(charge_work(c.visits, text->size() + 6));
    PW_ASSIGN_OR_RETURN(std::span<const double> v, display_numbers(r.fields, "position_and_direction_candidate", 6));
    TextGeometry g;
    g.text = *text;
    PW_ASSIGN_OR_RETURN(g.position, point(c, at3(v, 0)));
    PW_ASSIGN_OR_RETURN(g.direction, vector(c, at3(v, 3)));
    const double x = v[3], y = v[4];
    // Only text in the stored xy plane is taken: the direction needs z = 0 and unit length in x
    // and y. Up is that direction turned a quarter turn, so direction (1, 0, 0) gives up (0, 1,
    // 0).
    if (v[5] != 0 || !near_zero(x * x + y * y - 1)) return drawing_error(kUnsupportedTextPlane);
    PW_ASSIGN_OR_RETURN(g.up, vector(c, Vec{-y, x, 0}));
    PW_ASSIGN_OR_RETURN(const DrawingFieldValue* flags, find_display_field(r.fields, "raw_text_flags"));
    const auto* raw = std::get_if<std::uint16_t>(flags);
    if (!raw) return drawing_error(kInvalidTextFlags);
    g.raw_flags = *raw;
    PW_ASSIGN_OR_RETURN(std::uint32_t font_id, display_word(r.fields, "style_index_candidate"));
    // An unknown font id is not an error, and the text is left without a font. A known font also
    // charges the length of its family name.
    if (auto font = c.fonts.find(font_id); font != c.fonts.end()) {
        PW_TRY(charge_text_bytes(c.budget, font->second.family.size()));
        PW_TRY(charge_work(c.visits, font->second.family.size()));
        g.font = font->second;
    }
    return ItemGeometry(std::move(g));
}

}  // namespace

// Dispatch is on the interpretation text. Any other kind, including groups and point markers,
// yields none, so the caller can omit the record instead of failing.
std::optional<Result<ItemGeometry>> build_drawable(const DrawableContext& c, const DrawingRecord& r) {
    const std::string_view kind = r.interpretation;
    if (kind == "stored_line_candidate") return build_line(c, r);
    if (kind == "stored_polyline_candidate") return build_polyline(c, r);
    if (kind == "stored_bspline_candidate") return build_bspline(c, r);
    if (kind == "stored_triangles_candidate") return build_triangles(c, r);
    if (kind == "stored_text_candidate") return build_text(c, r);
    if (kind == "stored_circle_candidate") return build_curve(c, r, kCurves[0]);
    if (kind == "stored_arc_candidate") return build_curve(c, r, kCurves[1]);
    if (kind == "stored_ellipse_candidate") return build_curve(c, r, kCurves[2]);
    return std::nullopt;
}

}  // namespace plenwick::drawing

/*
 * Builds larger SAB inputs on top of SabEncoder. The spline helpers return lists of kept field
 * values rather than bytes, deriving their pole counts from SplineKnots so that each list stays
 * consistent with its knots; exact_spline_sab() then writes those lists through
 * SabEncoder::values(). The solid builders write records directly, and entity indices follow write
 * order with asmheader at 0, which is what every ref() names. synthetic_sab() repeats a 24-record
 * square face until the output reaches a byte target.
 */
#include "support/sab_fixtures.hpp"

#include <algorithm>
#include <bit>
#include <numbers>

namespace plenwick::testkit {

namespace {

using sab::SabFieldValue;
using namespace sab_values;

// Tag bytes passed to B() so that they go out as bare one-byte tokens: Boolean true and false, and
// subtype open and close.
constexpr std::uint8_t kTrue = 0x0A, kFalse = 0x0B, kOpen = 0x0F, kClose = 0x10;

void add(std::vector<SabFieldValue>& out, std::initializer_list<SabFieldValue> vs) {
    out.insert(out.end(), vs.begin(), vs.end());
}

// Writes each distinct knot followed by its stored multiplicity; the two vectors are indexed
// together, so stored_multiplicities must be at least as long as knots.
void add_knots(std::vector<SabFieldValue>& out, const SplineKnots& k) {
    for (std::size_t i = 0; i < k.knots.size(); ++i) {
        add(out, {F(k.knots[i]), I(static_cast<std::int64_t>(k.stored_multiplicities[i]))});
    }
}

// Pole i sits at (i, 2i, 3i) and, when rational, carries weight 1 + i/8: pole 2 is (2, 4, 6) with
// weight 1.25.
void add_poles(std::vector<SabFieldValue>& out, std::uint64_t count, bool rational) {
    for (std::uint64_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(i);
        add(out, {F(d), F(2 * d), F(3 * d)});
        if (rational) out.push_back(F(1.0 + d / 8));
    }
}

// Writes two zeros, the interior knot count and then the interior knots, skipping the first and
// last knots; the default knots {0, 1} give a count of 0 and no knots.
void add_echo(std::vector<SabFieldValue>& out, const SplineKnots& k) {
    const auto interior = static_cast<std::int64_t>(k.knots.size()) - 2;
    add(out, {I(0), I(0), I(interior)});
    for (std::size_t i = 1; i + 1 < k.knots.size(); ++i) out.push_back(F(k.knots[i]));
}

// A present bound is true followed by its double, and an absent one is false alone, matching
// SabEncoder::range().
void add_bound(std::vector<SabFieldValue>& out, std::optional<double> bound) {
    if (bound) add(out, {B(kTrue), F(*bound)});
    else out.push_back(B(kFalse));
}

void add_unit_pair(std::vector<SabFieldValue>& out) { add(out, {B(kTrue), F(1.0), B(kTrue), F(0.0)}); }

// Opens every spline field list: a -1 reference, false, the subtype open marker, the subtype name,
// two integers, then "nurbs" or "nubs" according to rational.
void add_prefix(std::vector<SabFieldValue>& out, const char* subtype, bool rational) {
    add(out, {R(-1), B(kFalse), B(kOpen), T(subtype), I(22601), I(0), T(rational ? "nurbs" : "nubs")});
}

// One square face and everything it owns: 24 records starting at `base`.
void add_square_face(SabEncoder& e, std::int64_t base, std::int64_t next_face, std::int64_t label) {
    // Offsets from base are face 0, loop 1, coedges 2 to 5, edges 6 to 9, vertices 10 to 13,
    // points 14 to 17, curves 18 to 21, plane 22 and attribute 23: the 24 records that
    // synthetic_sab steps by.
    constexpr std::int64_t kLoop = 1, kCoedge = 2, kEdge = 6, kVertex = 10, kPoint = 14, kCurve = 18,
                           kPlane = 22, kAttribute = 23;
    const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The label shifts the unit square along x, so face 1 spans x from 1 to 2, and faces with
    // different labels do not overlap.
    const double x0 = static_cast<double>(label);
    // The face references its attribute, the next face (-1 ends the chain), its loop and its
    // plane, and its ID is the label.
    e.record("face", base + kAttribute, label).ref(-1).ref(next_face).ref(base + kLoop).ref(3).ref(-1);
    e.ref(base + kPlane).boolean(false).boolean(false).end();
    e.record("loop").ref(-1).ref(-1).ref(base + kCoedge).ref(base).end();
    for (std::int64_t k = 0; k < 4; ++k) {
        // The coedges form a ring: coedge k's next is (k+1)%4 and its previous is (k+3)%4, so
        // coedge 0 links forward to 1 and back to 3.
        e.record("coedge").ref(-1).ref(base + kCoedge + (k + 1) % 4).ref(base + kCoedge + (k + 3) % 4).ref(-1);
        e.ref(base + kEdge + k).boolean(false).ref(base + kLoop).integer(0).ref(-1).end();
    }
    for (std::int64_t k = 0; k < 4; ++k) {
        // Edge k runs from vertex k at parameter 0 to vertex (k+1)%4 at parameter 1 along curve k,
        // and its ID is label*4+k, which gives 4 to 7 for face 1.
        e.record("edge", -1, label * 4 + k).ref(-1).ref(base + kVertex + k).real(0);
        e.ref(base + kVertex + (k + 1) % 4).real(1).ref(base + kCoedge + k).ref(base + kCurve + k);
        e.boolean(false).str("convex").end();
    }
    for (std::int64_t k = 0; k < 4; ++k) {
        e.record("vertex").ref(-1).ref(base + kEdge + k).integer(1).ref(base + kPoint + k).end();
    }
    // Points follow the corner order, so vertex k sits at corner k.
    for (const auto& c : corner) e.record("point").ref(-1).position(x0 + c[0], c[1], 0).end();
    for (int k = 0; k < 4; ++k) {
        const auto& a = corner[k];
        const auto& b = corner[(k + 1) % 4];
        // Each straight curve starts at corner k and points towards corner k+1, so its range of 0
        // to 1 covers exactly one side.
        e.record("straight-curve").ref(-1).position(x0 + a[0], a[1], 0).vector(b[0] - a[0], b[1] - a[1], 0);
        e.range(0.0, 1.0).end();
    }
    e.record("plane-surface").ref(-1).position(x0, 0, 0).vector(0, 0, 1).vector(1, 0, 0).boolean(false);
    e.range(std::nullopt, std::nullopt).range(std::nullopt, std::nullopt).end();
    e.record("ATTRIB_CUSTOM-attrib").ref(-1).ref(-1).ref(base).str("INV_NMX_GEN_TAG");
    // The zeros in this list are replaced by the label, which ties the attribute to its face; the
    // other numbers are written as they are.
    for (std::int64_t v : {1, 44, 1, 13, -1, 0, 0, 132}) e.integer(v == 0 ? label : v);
    e.end();
}

}  // namespace

namespace sab_values {

// Wraps the tag as a one-byte Bytes value, which SabEncoder::value() writes verbatim as a bare tag
// token.
sab::SabFieldValue B(std::uint8_t tag) {
    const std::uint8_t b[1] = {tag};
    return sab::field::Bytes::of(ByteView(b, 1));
}

// Builds the 25-byte token by hand: the tag at offset 0, then x, y and z as little-endian IEEE
// doubles at offsets 1, 9 and 17.
sab::SabFieldValue V(double x, double y, double z, std::uint8_t tag) {
    std::uint8_t b[25] = {tag};
    store_u64le(b + 1, std::bit_cast<std::uint64_t>(x));
    store_u64le(b + 9, std::bit_cast<std::uint64_t>(y));
    store_u64le(b + 17, std::bit_cast<std::uint64_t>(z));
    return sab::field::Bytes::of(ByteView(b, 25));
}

}  // namespace sab_values

std::uint64_t SplineKnots::pole_count() const {
    std::uint64_t sum = 2;  // the two ends stored one less than clamped
    for (std::uint64_t m : stored_multiplicities) sum += m;
    // The defaults (degree 3, multiplicities {3, 3}) give 2 + 6 - 3 - 1 = 4 poles.
    return sum - degree - 1;
}

// Field order: the prefix, the degree, a zero, the knot count, the knots, the poles, fixed null
// texts and flags, the knot echo, a zero, a unit pair, two zeros, the subtype close marker, then
// the two range bounds. Since the pole list length comes from pole_count(), changing only the
// knots keeps the list consistent.
std::vector<SabFieldValue> exact_curve_fields(const ExactCurveShape& shape) {
    std::vector<SabFieldValue> f;
    const SplineKnots& k = shape.knots;
    add_prefix(f, "exact_int_cur", shape.rational);
    add(f, {I(static_cast<std::int64_t>(k.degree)), I(0), I(static_cast<std::int64_t>(k.knots.size()))});
    add_knots(f, k);
    add_poles(f, k.pole_count(), shape.rational);
    add(f, {F(0.0), T("null_surface"), T("null_surface"), T("nullbs"), T("nullbs"), B(kFalse), B(kFalse)});
    add_echo(f, k);
    f.push_back(I(0));
    add_unit_pair(f);
    add(f, {I(0), I(0), B(kClose)});
    add_bound(f, shape.range_start);
    add_bound(f, shape.range_end);
    return f;
}

// Covers both directions: both degrees, four zeros, both knot counts, the u knots then the v
// knots, and u.pole_count() * v.pole_count() poles, which is 16 for the defaults.
std::vector<SabFieldValue> exact_surface_fields(const ExactSurfaceShape& shape) {
    std::vector<SabFieldValue> f;
    add_prefix(f, "exact_spl_sur", shape.rational);
    add(f, {I(static_cast<std::int64_t>(shape.u.degree)), I(static_cast<std::int64_t>(shape.v.degree))});
    add(f, {I(0), I(0), I(0), I(0)});
    add(f, {I(static_cast<std::int64_t>(shape.u.knots.size())), I(static_cast<std::int64_t>(shape.v.knots.size()))});
    add_knots(f, shape.u);
    add_knots(f, shape.v);
    add_poles(f, shape.u.pole_count() * shape.v.pole_count(), shape.rational);
    f.push_back(F(0.0));
    add_echo(f, shape.u);
    add_echo(f, shape.v);
    f.push_back(B(kFalse));
    add_unit_pair(f);
    add_unit_pair(f);
    add(f, {I(0), B(kClose)});
    add_bound(f, shape.u_start);
    add_bound(f, shape.u_end);
    add_bound(f, shape.v_start);
    add_bound(f, shape.v_end);
    return f;
}

// After asmheader at index 0, the curve record becomes entity 1 and the surface record entity 2.
Bytes exact_spline_sab(const std::vector<SabFieldValue>& curve_fields,
                       const std::vector<SabFieldValue>& surface_fields) {
    SabHeaderFields header;
    header.save_version = 22700;
    SabEncoder e;
    e.header(header).asmheader();
    e.record("intcurve-curve").values(curve_fields).end();
    e.record("spline-surface").values(surface_fields).end();
    return e.end_marker().take();
}

// The single edge starts and ends at vertex 8, with parameters 0 and 2π, and coedge 6 is its own
// next and previous, which closes the loop around the disc; the ellipse's range repeats those
// parameters.
Bytes small_solid_sab(SabSignatureKind kind, std::optional<std::int64_t> save_version) {
    constexpr double kTurn = 2 * std::numbers::pi;
    SabEncoder e(kind);
    SabHeaderFields header = header_fields_for(kind);
    if (save_version) header.save_version = *save_version;
    e.header(header).asmheader();
    e.record("body", -1, 0).ref(-1).ref(2).ref(-1).ref(-1).end();
    e.record("lump").ref(-1).ref(-1).ref(3).ref(1).end();
    e.record("shell").ref(-1).ref(-1).ref(-1).ref(4).ref(-1).ref(2).end();
    e.record("face", -1, 1).ref(-1).ref(-1).ref(5).ref(3).ref(-1).ref(10).boolean(false).boolean(false).end();
    e.record("loop").ref(-1).ref(-1).ref(6).ref(4).end();
    e.record("coedge").ref(-1).ref(6).ref(6).ref(-1).ref(7).boolean(false).ref(5).integer(0).ref(-1).end();
    e.record("edge", -1, 2).ref(-1).ref(8).real(0).ref(8).real(kTurn).ref(6).ref(11).boolean(false).str("convex").end();
    e.record("vertex").ref(-1).ref(7).integer(1).ref(9).end();
    e.record("point").ref(-1).position(1, 0, 0).end();
    e.record("plane-surface").ref(-1).position(0, 0, 0).vector(0, 0, 1).vector(1, 0, 0).boolean(false);
    e.range(std::nullopt, std::nullopt).range(std::nullopt, std::nullopt).end();
    e.record("ellipse-curve").ref(-1).position(0, 0, 0).vector(0, 0, 1).vector(1, 0, 0).real(1).range(0, kTurn).end();
    return e.end_marker().take();
}

Bytes stored_transform_sab(SabSignatureKind kind) {
    SabEncoder e(kind);
    e.header(header_fields_for(kind)).asmheader();
    // The body's fourth reference names entity 2, the transform record written next.
    e.record("body").ref(-1).ref(-1).ref(-1).ref(2).end();
    e.record("transform").vector(0, 1, 0).vector(-1, 0, 0).vector(0, 0, 1).vector(2.5, 0, -4).real(1);
    e.boolean(true).boolean(false).boolean(false).end();
    return e.end_marker().take();
}

// Records 1 to 3 are body, lump and shell, so faces start at index 4, which the shell references.
Bytes synthetic_sab(std::size_t min_bytes, SabSignatureKind kind) {
    constexpr std::int64_t kFirstFace = 4, kRecordsPerFace = 24;
    SabEncoder e(kind);
    e.header(header_fields_for(kind)).asmheader();
    e.record("body", -1, 0).ref(-1).ref(2).ref(-1).ref(-1).end();
    e.record("lump").ref(-1).ref(-1).ref(3).ref(1).end();
    e.record("shell").ref(-1).ref(-1).ref(-1).ref(kFirstFace).ref(-1).ref(2).end();
    // A throwaway encoder measures one face. For a given kind every token written here has a fixed
    // width, so all faces encode to this same size whatever their base or label.
    SabEncoder probe(kind);
    add_square_face(probe, 0, 0, 1);
    const std::size_t face_bytes = probe.size();
    // Ceiling division with at least one face: with a 1000-byte face, min_bytes 2500 gives 3
    // faces, and min_bytes 0 gives 1.
    const auto faces = static_cast<std::int64_t>(std::max<std::size_t>(1, (min_bytes + face_bytes - 1) / face_bytes));
    for (std::int64_t f = 1; f <= faces; ++f) {
        const std::int64_t base = kFirstFace + (f - 1) * kRecordsPerFace;
        // Face f's base is 4 + (f-1)*24, so face 2 starts at 28; each face links to the next
        // face's base, and the last one passes -1.
        add_square_face(e, base, f == faces ? -1 : base + kRecordsPerFace, f);
    }
    return e.end_marker().take();
}

}  // namespace plenwick::testkit

/*
 * Feeds read_asm_spline_surface hand-built entities, each a type name plus a field list, and
 * checks its three-way SchemaOutcome. The result is a decoded SabKind holding a BSplineCurve or
 * BSplineSurface, NoSchema when the fields do not match the pattern at all, or a SchemaFailure
 * with a message once they do. Field lists come from the test kit's exact curve and surface
 * fixtures. The failure tests copy one and change a single field at an index worked out from the
 * fixture layout, so those index constants must follow any change to the field order.
 */
#include "solid/sab/asm_spline.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::sab {
namespace {

using namespace testkit::sab_values;
using testkit::ExactCurveShape;
using testkit::ExactSurfaceShape;
using Fields = std::vector<SabFieldValue>;

using testkit::kInf;

// Decodes a bare entity with the given type name and fields. The version defaults to 22700 because
// the other versions tried below make the reader return NoSchema.
SchemaOutcome read_spline(std::string name, Fields fields, std::int64_t version = 22700) {
    EntityCommon c;
    c.type_name = std::move(name);
    c.fields = std::move(fields);
    return read_asm_spline_surface(c, version);
}

// Reduces an outcome to one string: the failure message, or a marker for no-schema or success. A
// table row can then state any expected result as text.
std::string curve_outcome(Fields f) {
    SchemaOutcome o = read_spline("intcurve-curve", std::move(f));
    if (const auto* fail = std::get_if<SchemaFailure>(&o)) return fail->message;
    return std::holds_alternative<NoSchema>(o) ? "<does not apply>" : "<decoded>";
}

// Same reduction, under the surface type name.
std::string surface_outcome(Fields f) {
    SchemaOutcome o = read_spline("spline-surface", std::move(f));
    if (const auto* fail = std::get_if<SchemaFailure>(&o)) return fail->message;
    return std::holds_alternative<NoSchema>(o) ? "<does not apply>" : "<decoded>";
}

// A degree-3 curve with knots 0, 0.5, 1 (stored multiplicities 3, 1, 3): five poles.
ExactCurveShape interior_curve() {
    ExactCurveShape s;
    s.knots.knots = {0, 0.5, 1};
    // Stored ends 3 and 3 become clamped 4 and 4, for a multiplicity sum of 9, and 9 minus degree
    // 3 minus 1 gives the five poles.
    s.knots.stored_multiplicities = {3, 1, 3};
    return s;
}

// Fields 10 to 15 are (knot, multiplicity) pairs, so f[11], f[13] and f[15] are the three
// multiplicities and f[12] is the middle knot, as the mutation table relies on. Each pole then
// takes three fields, or four when rational.
constexpr std::size_t kCurvePoles = 16;  // 10 values, then three knot pairs

// A non-rational curve gets every weight set to 1.0 and its range read from its bounds. The
// rational and open variants reuse the same knots, so only the weights or the range change.
TEST(AsmSpline, CurveDecodes) {
    SchemaOutcome o = read_spline("intcurve-curve", testkit::exact_curve_fields(interior_curve()));
    ASSERT_TRUE(std::holds_alternative<SabKind>(o));
    const auto& c = kind_get<BSplineCurve>(std::get<SabKind>(o));
    EXPECT_EQ(c.leading, -1);
    EXPECT_EQ(c.degree, 3u);
    EXPECT_EQ(c.knots, (std::vector<double>{0, 0.5, 1}));
    // Stored end multiplicities count one less than a clamped vector does.
    EXPECT_EQ(c.multiplicities, (std::vector<std::uint64_t>{4, 1, 4}));
    ASSERT_EQ(c.poles.size(), 5u);
    EXPECT_EQ(c.poles[4], (Vec3{4, 8, 12}));
    EXPECT_EQ(c.weights, (std::vector<double>(5, 1.0)));
    EXPECT_EQ(c.range, (ParameterRange{0.0, 1.0}));
    EXPECT_EQ(c.fit_tolerance, 0.0);
    // "nurbs" reads four numbers per pole, the fourth being the weight.
    ExactCurveShape rational = interior_curve();
    rational.rational = true;
    SchemaOutcome r = read_spline("intcurve-curve", testkit::exact_curve_fields(rational));
    const auto& rc = kind_get<BSplineCurve>(std::get<SabKind>(r));
    EXPECT_EQ(rc.weights, (std::vector<double>{1.0, 1.125, 1.25, 1.375, 1.5}));
    // Unbounded range ends stay absent.
    ExactCurveShape open = interior_curve();
    open.range_start.reset();
    SchemaOutcome u = read_spline("intcurve-curve", testkit::exact_curve_fields(open));
    EXPECT_EQ(kind_get<BSplineCurve>(std::get<SabKind>(u)).range, (ParameterRange{std::nullopt, 1.0}));
}

// U keeps the fixture's degree 3 with ends {4, 4}, which gives four poles. V at degree 2 with
// stored {2, 1, 2} expands to {3, 1, 3}, sum 7, so 7 − 2 − 1 = 4 poles, and the grid holds 4 × 4 =
// 16.
TEST(AsmSpline, SurfaceDecodes) {
    ExactSurfaceShape shape;
    shape.rational = true;
    shape.v.degree = 2;
    shape.v.knots = {0, 1, 2};
    shape.v.stored_multiplicities = {2, 1, 2};
    SchemaOutcome o = read_spline("spline-surface", testkit::exact_surface_fields(shape));
    ASSERT_TRUE(std::holds_alternative<SabKind>(o));
    const auto& s = kind_get<BSplineSurface>(std::get<SabKind>(o));
    EXPECT_EQ(s.u_degree, 3u);
    EXPECT_EQ(s.v_degree, 2u);
    EXPECT_EQ(s.u_multiplicities, (std::vector<std::uint64_t>{4, 4}));
    EXPECT_EQ(s.v_multiplicities, (std::vector<std::uint64_t>{3, 1, 3}));
    EXPECT_EQ(s.u_pole_count, 4u);
    EXPECT_EQ(s.v_pole_count, 4u);
    ASSERT_EQ(s.poles.size(), 16u);
    EXPECT_EQ(s.poles[15], (Vec3{15, 30, 45}));
    EXPECT_EQ(s.weights[8], 2.0);
    EXPECT_FALSE(s.auxiliary_flag);
    EXPECT_EQ(s.u_range, (ParameterRange{0.0, 1.0}));
    EXPECT_EQ(s.fit_tolerance, 0.0);
}

// A different version, type name or leading fields, or a list cut to three fields, gives NoSchema
// rather than a failure. In the curve table, by contrast, a changed first field or a later
// truncation is a SchemaFailure.
TEST(AsmSpline, AppliesOnlyToItsPattern) {
    const Fields curve = testkit::exact_curve_fields();
    const Fields surface = testkit::exact_surface_fields();
    for (std::int64_t version : {22600, 22900, 23200}) {
        EXPECT_TRUE(std::holds_alternative<NoSchema>(read_spline("intcurve-curve", curve, version)));
        EXPECT_TRUE(std::holds_alternative<NoSchema>(read_spline("spline-surface", surface, version)));
    }
    EXPECT_EQ(surface_outcome(curve), "<does not apply>");
    EXPECT_EQ(curve_outcome(surface), "<does not apply>");
    EXPECT_TRUE(std::holds_alternative<NoSchema>(read_spline("pcurve", curve)));
    EXPECT_EQ(curve_outcome(Fields(curve.begin(), curve.begin() + 3)), "<does not apply>");
    Fields named_late = curve;
    // One extra field in front shifts every position, so the pattern no longer applies.
    named_late.insert(named_late.begin(), R(-1));
    EXPECT_EQ(curve_outcome(named_late), "<does not apply>");
}

// A named edit to a copied field list, and the outcome text it must produce.
struct Mutation {
    const char* name;
    std::function<void(Fields&)> change;
    const char* message;
};

// Five poles of three numbers fill fields 16 to 30, so the scalar that must be zero sits at 31 and
// the echo block starts 7 later, at 38. The last four fields are two bounds, each a marker then a
// number.
TEST(AsmSpline, CurvePatternFailures) {
    const Fields base = testkit::exact_curve_fields(interior_curve());
    const std::size_t zero_scalar = kCurvePoles + 15;
    const std::size_t echo = zero_scalar + 7;
    const std::size_t range = base.size() - 4;
    // Each row changes one thing. truncated poles keeps 14 of the 15 pole numbers, and degree huge
    // is 2^64, one past the 64-bit range. pole integer shows an integer accepted as a pole number,
    // and range checked before trailer shows the range is tested before any extra trailing field.
    const Mutation cases[] = {
        {"leading", [](Fields& f) { f[0] = I(0); }, "invalid spline pattern"},
        {"tag 11", [](Fields& f) { f[1] = B(0x0A); }, "explicit ASM spline expected tag 11"},
        {"tag 15", [](Fields& f) { f[2] = B(0x10); }, "explicit ASM spline expected tag 15"},
        {"subtype version", [](Fields& f) { f[4] = I(22600); }, "unqualified ASM spline field"},
        {"representation", [](Fields& f) { f[6] = T("NUBS"); }, "unqualified spline representation"},
        {"representation kind", [](Fields& f) { f[6] = I(0); }, "unqualified spline representation"},
        {"degree float", [](Fields& f) { f[7] = F(3); }, "expected ASM spline integer"},
        {"degree negative", [](Fields& f) { f[7] = I(-1); }, "invalid ASM spline integer"},
        {"degree huge", [](Fields& f) { f[7] = field::Integer{*BigInt::from_decimal("18446744073709551616")}; },
         "invalid ASM spline integer"},
        {"degree 0", [](Fields& f) { f[7] = I(0); }, "ASM spline knot/degree limit"},
        {"degree 17", [](Fields& f) { f[7] = I(17); }, "ASM spline knot/degree limit"},
        {"knot count 1", [](Fields& f) { f[9] = I(1); }, "ASM spline knot/degree limit"},
        {"knot count 4097", [](Fields& f) { f[9] = I(4097); }, "ASM spline knot/degree limit"},
        {"clamped end stored", [](Fields& f) { f[11] = I(4); }, "unqualified ASM endpoint convention"},
        {"last end", [](Fields& f) { f[15] = I(2); }, "unqualified ASM endpoint convention"},
        {"interior zero", [](Fields& f) { f[13] = I(0); }, "invalid/non-clamped B-spline knots, degree or multiplicities"},
        {"knot overflow", [](Fields& f) { f[13] = field::Integer{BigInt::from_u64(UINT64_MAX)}; }, "knot overflow"},
        {"knots descend", [](Fields& f) { f[12] = F(2); }, "invalid/non-clamped B-spline knots, degree or multiplicities"},
        {"pole text", [](Fields& f) { f[kCurvePoles + 1] = T("1"); }, "expected ASM spline number"},
        {"pole infinite", [](Fields& f) { f[kCurvePoles + 2] = F(kInf); }, "nonfinite ASM spline number"},
        {"pole huge integer", [](Fields& f) { f[kCurvePoles] = field::Integer{*BigInt::from_decimal("1" + std::string(400, '0'))}; },
         "nonfinite ASM spline number"},
        {"zero scalar", [&](Fields& f) { f[zero_scalar] = F(1e-300); }, "unqualified ASM spline scalar"},
        {"null surface", [&](Fields& f) { f[zero_scalar + 2] = T("nullbs"); }, "explicit ASM spline expected null_surface"},
        {"nullbs", [&](Fields& f) { f[zero_scalar + 4] = T("nullbs "); }, "explicit ASM spline expected nullbs"},
        {"echo count", [&](Fields& f) { f[echo + 2] = I(2); }, "unqualified ASM spline field"},
        {"echo zero", [&](Fields& f) { f[echo] = I(1); }, "unqualified ASM spline field"},
        {"echo value", [&](Fields& f) { f[echo + 3] = F(0.5000000000000001); }, "unqualified ASM spline scalar"},
        {"unit pair one", [&](Fields& f) { f[echo + 6] = F(2); }, "unqualified ASM spline scalar"},
        {"unit pair flag", [&](Fields& f) { f[echo + 5] = B(0x0B); }, "explicit ASM spline expected tag 10"},
        {"subtype close", [&](Fields& f) { f[range - 1] = B(0x0F); }, "explicit ASM spline expected tag 16"},
        {"bound marker", [&](Fields& f) { f[range] = B(0x0F); }, "invalid ASM spline bound"},
        {"bound number", [&](Fields& f) { f[range] = F(0); }, "invalid ASM spline bound"},
        {"bound infinite", [&](Fields& f) { f[range + 1] = F(-kInf); }, "nonfinite ASM spline number"},
        {"range reversed", [&](Fields& f) { f[range + 1] = F(0.6), f[range + 3] = F(0.4); },
         "B-spline curve range outside knot domain"},
        {"range checked before trailer", [&](Fields& f) { f[range + 1] = F(-1), f.push_back(I(0)); },
         "B-spline curve range outside knot domain"},
        {"trailer", [](Fields& f) { f.push_back(I(0)); }, "unconsumed ASM spline trailer"},
        {"truncated", [](Fields& f) { f.pop_back(); }, "truncated explicit ASM spline"},
        {"truncated poles", [](Fields& f) { f.resize(kCurvePoles + 14); }, "truncated ASM spline poles"},
        {"pole integer", [](Fields& f) { f[kCurvePoles + 4] = I(1); }, "<decoded>"},
    };
    // A fresh copy per row keeps edits from leaking between rows, and the row name marks which one
    // failed.
    for (const Mutation& m : cases) {
        Fields f = base;
        m.change(f);
        EXPECT_EQ(curve_outcome(f), m.message) << m.name;
    }
}

// Fifteen header fields and two knot pairs per direction put the first pole at 23. Sixteen poles
// of three numbers follow, so the zero scalar is at 23 + 48 and the u echo block starts right
// after it. The last eight fields are the u and v bounds, each a marker then a number.
TEST(AsmSpline, SurfacePatternFailures) {
    const Fields base = testkit::exact_surface_fields();
    const std::size_t poles = 15 + 4 + 4;
    const std::size_t echo_u = poles + 16 * 3 + 1;
    const std::size_t ranges = base.size() - 8;
    const Mutation cases[] = {
        {"zero run", [](Fields& f) { f[11] = I(1); }, "unqualified ASM spline field"},
        {"v degree", [](Fields& f) { f[8] = I(17); }, "ASM spline knot/degree limit"},
        {"zero scalar", [&](Fields& f) { f[poles + 48] = F(-1); }, "unqualified ASM spline scalar"},
        {"echo count", [&](Fields& f) { f[echo_u + 2] = I(1); }, "unqualified ASM spline field"},
        {"tag 11 after echoes", [&](Fields& f) { f[echo_u + 6] = B(0x0A); }, "explicit ASM spline expected tag 11"},
        {"second unit pair", [&](Fields& f) { f[echo_u + 12] = F(0.5); }, "unqualified ASM spline scalar"},
        {"u range empty", [&](Fields& f) { f[ranges + 1] = F(0.5), f[ranges + 3] = F(0.5); },
         "B-spline surface range outside knot domain or empty"},
        {"v range outside", [&](Fields& f) { f[ranges + 7] = F(1.5); },
         "B-spline surface range outside knot domain or empty"},
        {"u range unbounded", [&](Fields& f) {
             // Dropping the u end's number and setting its marker to 0x0B leaves that end
             // unbounded, and the surface still decodes.
             f.erase(f.begin() + ranges + 3);
             f[ranges + 2] = B(0x0B);
         }, "<decoded>"},
        {"trailer", [](Fields& f) { f.push_back(B(0x0B)); }, "unconsumed ASM spline trailer"},
        {"truncated poles", [&](Fields& f) { f.resize(poles + 47); }, "truncated ASM spline poles"},
    };
    for (const Mutation& m : cases) {
        Fields f = base;
        m.change(f);
        EXPECT_EQ(surface_outcome(f), m.message) << m.name;
    }
}

TEST(AsmSpline, SurfacePoleLimit) {
    // Degree 1 with 1001 and 1000 knots of multiplicity 1: 1001 x 1000 poles.
    ExactSurfaceShape shape;
    // The shape only supplies the knot lists written below; the reader sees the hand-built fields.
    for (auto [dir, n] : {std::pair{&shape.u, 1001}, std::pair{&shape.v, 1000}}) {
        dir->degree = 1;
        dir->knots.resize(n);
        for (int i = 0; i < n; ++i) dir->knots[i] = i;
        dir->stored_multiplicities.assign(n, 1);
    }
    // The limit is tested before any pole is read, so the poles need not be there.
    const Fields f = testkit::exact_surface_fields();
    Fields big(f.begin(), f.begin() + 7);
    // Keeps the fixture's first seven fields, then writes u and v degree 1, the four zero fields,
    // and knot counts 1001 and 1000, filling header positions 7 to 14.
    for (std::int64_t v : {1, 1, 0, 0, 0, 0, 1001, 1000}) big.push_back(I(v));
    for (const auto* dir : {&shape.u, &shape.v}) {
        for (std::size_t i = 0; i < dir->knots.size(); ++i) {
            big.push_back(F(dir->knots[i]));
            big.push_back(I(1));
        }
    }
    // 1001 × 1000 = 1,001,000 poles exceeds the limit, so the refusal comes before the reader
    // looks for any pole field.
    EXPECT_EQ(surface_outcome(big), "ASM spline pole limit");
}

}  // namespace
}  // namespace plenwick::sab

/*
 * Tests the SAB entity schema decoder. A record's type name and flat field list go into
 * decode_entity_schema, which answers with a decoded kind, with NoSchema for a name it does not
 * know, or with a SchemaFailure that carries a message. The helpers build an EntityCommon from a
 * name and fields, then unwrap either the expected kind or the failure text, and splice field
 * lists so surface cases can append their parameter ranges. Further tests cover decoding into a
 * held kind, the text and binary forms of a transform, the decimal word parser behind transform
 * text, and field value equality.
 */
#include "solid/sab/entity_schema.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "solid/sab/transform_text.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::sab {
namespace {

using namespace testkit::sab_values;
using Fields = std::vector<SabFieldValue>;

using testkit::kInf;
// Tag bytes passed to B and V. Per these tests, B(kTrue) and B(kFalse) decode to true and false,
// and the two triple tags decode alike.
constexpr std::uint8_t kTrue = 0x0A, kFalse = 0x0B, kPosition = 0x13, kVector = 0x14;

// Only the type name and fields are set; index, attribute and span keep their defaults, since the
// schema reads nothing else.
SchemaOutcome decode(std::string name, Fields fields) {
    EntityCommon c;
    c.type_name = std::move(name);
    c.fields = std::move(fields);
    return decode_entity_schema(c);
}

// A failure message or a wrong kind is recorded without stopping the test. A default Kind comes
// back, so the caller's EXPECT_EQ still runs and also reports the mismatch.
template <class Kind>
Kind decoded(std::string name, Fields fields) {
    SchemaOutcome o = decode(std::move(name), std::move(fields));
    if (const auto* f = std::get_if<SchemaFailure>(&o)) ADD_FAILURE() << f->message;
    const auto* kind = std::get_if<SabKind>(&o);
    if (!kind || !kind_is<Kind>(*kind)) {
        ADD_FAILURE() << "not decoded to the expected kind";
        return Kind{};
    }
    return kind_get<Kind>(*kind);
}

// Success and NoSchema both give the sentinel, so comparing against an expected message fails
// visibly rather than passing on an empty string.
std::string failure(std::string name, Fields fields) {
    SchemaOutcome o = decode(std::move(name), std::move(fields));
    const auto* f = std::get_if<SchemaFailure>(&o);
    return f ? f->message : "<no failure>";
}

// Joins the lists in the order given, which is the order the decoder reads them.
Fields cat(std::initializer_list<Fields> parts) {
    Fields out;
    for (const Fields& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Each bound is a Boolean flag, followed by its double only when the bound is present. For
// example, range_of(0, 2) gives {B(kTrue), F(0), B(kTrue), F(2)}, while range_of(nullopt, 1) gives
// {B(kFalse), B(kTrue), F(1)}.
Fields range_of(std::optional<double> a, std::optional<double> b) {
    Fields f;
    for (auto bound : {a, b}) {
        f.push_back(B(bound ? kTrue : kFalse));
        if (bound) f.push_back(F(*bound));
    }
    return f;
}

// Two false flags and no doubles, which decode to a default ParameterRange{}.
const Fields kNoRange = range_of(std::nullopt, std::nullopt);

// Topology kinds are mostly references kept in field order. The coedge's integer is a selector
// that is consumed and not stored, so 9 fields make an 8-member Coedge. The edge interleaves
// doubles with references and ends with a Boolean and a text.
TEST(EntitySchema, TopologyKinds) {
    EXPECT_EQ(decoded<Body>("body", {R(-1), R(1), R(2), R(3)}), (Body{-1, 1, 2, 3}));
    EXPECT_EQ(decoded<Lump>("lump", {R(-1), R(1), R(2), R(3)}), (Lump{-1, 1, 2, 3}));
    EXPECT_EQ(decoded<Shell>("shell", {R(0), R(1), R(2), R(3), R(4), R(5)}), (Shell{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(decoded<Loop>("loop", {R(-1), R(1), R(2), R(3)}), (Loop{-1, 1, 2, 3}));
    // I(0) is the only selector these tests accept; I(1) in the same place fails with "unsupported
    // coedge selector".
    EXPECT_EQ(decoded<Coedge>("coedge", {R(-1), R(1), R(2), R(3), R(4), B(kTrue), R(5), I(0), R(6)}),
              (Coedge{-1, 1, 2, 3, 4, true, 5, 6}));
    EXPECT_EQ(decoded<Edge>("edge", {R(-1), R(1), F(0.5), R(2), F(1.5), R(3), R(4), B(kFalse), T("convex")}),
              (Edge{-1, 1, 0.5, 2, 1.5, 3, 4, false, std::string("convex")}));
    // The vertex's middle integer is read whatever its value, and not kept.
    EXPECT_EQ(decoded<Vertex>("vertex", {R(-1), R(1), I(7), R(2)}), (Vertex{-1, 1, 2}));
}

// Decoding into a held kind writes it on success, leaves it alone when no
// schema applies, and leaves it Raw after a failure, whatever the failing
// decoder had written by then.
TEST(EntitySchema, DecodesIntoAHeldKind) {
    // Each row starts from a Body, so the "no schema" row proves the held kind is left untouched.
    // Both failure rows prove it is reset to Raw{}.
    const struct {
        const char* name;
        const char* type_name;
        Fields fields;
        SchemaResult expected;
        SabKind after;
    } cases[] = {
        {"decoded", "point", {R(-1), V(1, 2, 3)}, Decoded{}, Point{-1, {1, 2, 3}}},
        {"boxed kind decoded", "plane-surface",
         cat({{R(4), V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), B(kFalse)}, kNoRange, kNoRange}), Decoded{},
         PlaneSurface{4, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, false, ParameterRange{}, ParameterRange{}}},
        {"no schema", "name_attrib", {R(-1), V(1, 2, 3)}, NoSchema{}, Body{-1, 1, 2, 3}},
        {"failure after the first fields", "coedge", {R(-1), R(1), R(2), R(3), R(4), B(kTrue), R(5), I(1), R(6)},
         SchemaFailure{"unsupported coedge selector"}, Raw{}},
        {"unconsumed fields", "point", {R(-1), V(1, 2, 3), R(2)}, SchemaFailure{"1 unconsumed entity fields"},
         Raw{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntityCommon common;
        common.type_name = c.type_name;
        common.fields = c.fields;
        // Reset on every pass, so one row's write cannot leak into the next row's check.
        SabKind kind = Body{-1, 1, 2, 3};
        EXPECT_EQ(decode_entity_schema_into(common, kind), c.expected);
        EXPECT_EQ(kind, c.after);
    }
}

// After six references and two Booleans, a third Boolean is read only when the second is true.
// {true, false} gives no containment, and {false, true, true} gives containment true. {false,
// true} therefore lacks a field, and in {false, false, true} the third value is left over.
TEST(EntitySchema, FaceContainmentFollowsSidedness) {
    const Fields refs{R(-1), R(1), R(2), R(3), R(4), R(5)};
    EXPECT_EQ(decoded<Face>("face", cat({refs, {B(kTrue), B(kFalse)}})),
              (Face{-1, 1, 2, 3, 4, 5, true, false, std::nullopt}));
    EXPECT_EQ(decoded<Face>("face", cat({refs, {B(kFalse), B(kTrue), B(kTrue)}})),
              (Face{-1, 1, 2, 3, 4, 5, false, true, true}));
    EXPECT_EQ(failure("face", cat({refs, {B(kFalse), B(kTrue)}})), "missing entity field");
    EXPECT_EQ(failure("face", cat({refs, {B(kFalse), B(kFalse), B(kTrue)}})), "1 unconsumed entity fields");
}

// Surfaces end in a Boolean and two ranges, u then v. Curves end in one range.
TEST(EntitySchema, GeometryKinds) {
    EXPECT_EQ(decoded<Point>("point", {R(-1), V(1, 2, 3)}), (Point{-1, {1, 2, 3}}));
    // Positions and vectors are interchangeable wherever a triple is read.
    EXPECT_EQ(decoded<Point>("point", {R(-1), V(1, 2, 3, 0x14)}), (Point{-1, {1, 2, 3}}));
    EXPECT_EQ(decoded<StraightCurve>("straight-curve", cat({{R(-1), V(0, 0, 0), V(1, 0, 0)}, range_of(0, 2)})),
              (StraightCurve{-1, {0, 0, 0}, {1, 0, 0}, ParameterRange{0.0, 2.0}}));
    // The range's lower bound is absent, so only the upper bound 1.0 is kept.
    EXPECT_EQ(decoded<EllipseCurve>("ellipse", cat({{R(-1), V(0, 0, 0), V(0, 0, 1), V(2, 0, 0), F(0.5)},
                                                    range_of(std::nullopt, 1)})),
              (EllipseCurve{-1, {0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, ParameterRange{std::nullopt, 1.0}}));
    // B(kTrue) after the three vectors becomes reversed; the first range becomes u_range.
    const auto plane = decoded<PlaneSurface>(
        "plane-surface", cat({{R(-1), V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), B(kTrue)}, range_of(-1, 1), kNoRange}));
    EXPECT_TRUE(plane.reversed);
    EXPECT_EQ(plane.u_range, (ParameterRange{-1.0, 1.0}));
    EXPECT_EQ(plane.v_range, ParameterRange{});
    // Sphere layout: a centre vector, the radius double, two direction vectors, the Boolean, then
    // two ranges.
    const auto sphere = decoded<SphereSurface>(
        "sphere", cat({{R(-1), V(1, 1, 1), F(3), V(1, 0, 0), V(0, 0, 1), B(kFalse)}, kNoRange, kNoRange}));
    EXPECT_EQ(sphere.radius, 3);
    EXPECT_EQ(sphere.origin_direction, (Vec3{1, 0, 0}));
    EXPECT_EQ(sphere.pole_direction, (Vec3{0, 0, 1}));
    // The first of the two doubles becomes major_radius and the second becomes minor_radius.
    const auto torus = decoded<TorusSurface>(
        "torus-surface", cat({{R(-1), V(0, 0, 0), V(0, 0, 1), F(5), F(1), V(1, 0, 0), B(kTrue)}, kNoRange, kNoRange}));
    EXPECT_EQ(torus.major_radius, 5);
    EXPECT_EQ(torus.minor_radius, 1);
}

TEST(EntitySchema, NamesMatchExactly) {
    const Fields plane = cat({{R(-1), V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), B(kFalse)}, kNoRange, kNoRange});
    // "plane" is a second name for the same schema and decodes the same fields identically.
    EXPECT_EQ(decoded<PlaneSurface>("plane", plane), decoded<PlaneSurface>("plane-surface", plane));
    // Case, suffixes, prefixes, the empty name and names with no schema all give NoSchema rather
    // than a failure.
    for (const char* name : {"Plane-surface", "plane-surface-x", "xplane", "spline-surface", "intcurve-curve", ""}) {
        EXPECT_TRUE(std::holds_alternative<NoSchema>(decode(name, plane))) << name;
    }
}

// Cone layout: a reference, three vectors, the ratio, a range, then sine, cosine and scale with a
// Boolean, then two more ranges.
Fields cone_fields(double ratio, Vec3 axis, double sine, double cosine, double scale) {
    return cat({{R(-1), V(0, 0, 0), V(0, 0, 1), V(axis.x, axis.y, axis.z), F(ratio)},
                kNoRange,
                {F(sine), F(cosine), F(scale), B(kFalse)},
                kNoRange,
                kNoRange});
}

TEST(EntitySchema, ConeFrameChecks) {
    // major_radius is the length of the axis vector: sqrt(3² + 4²) = 5. Sine 0.6 and cosine 0.8
    // pass because 0.36 + 0.64 = 1.
    const auto cone = decoded<ConeSurface>("cone", cone_fields(1, {3, 4, 0}, 0.6, 0.8, 1));
    EXPECT_EQ(cone.major_radius, 5.0);
    EXPECT_EQ(cone.sine_angle, 0.6);
    EXPECT_EQ(cone.u_scale, 1);
    // Each row breaks one condition of the frame check. In the last row, 0.36 + 0.81 = 1.17, so
    // sine and cosine are not those of one angle.
    const Fields bad[] = {
        cone_fields(1, {3, 4, 0}, 1, 0, 1),      // cosine 0
        cone_fields(0, {3, 4, 0}, 0.6, 0.8, 1),  // ratio 0
        cone_fields(1, {0, 0, 0}, 0.6, 0.8, 1),  // zero major axis
        cone_fields(1, {3, 4, 0}, 0.6, 0.8, 0),  // scale 0
        cone_fields(1, {3, 4, 0}, 0.6, 0.9, 1),  // not one angle
    };
    for (const Fields& f : bad) EXPECT_EQ(failure("cone-surface", f), "invalid cone frame/angle/scale");
    // The frame check comes after every field is read, before the unconsumed check.
    Fields extra = cone_fields(0, {3, 4, 0}, 0.6, 0.8, 1);
    extra.push_back(F(1));
    EXPECT_EQ(failure("cone", extra), "invalid cone frame/angle/scale");
}

TEST(EntitySchema, FieldReaderFailures) {
    struct Case {
        const char* name;
        Fields fields;
        const char* message;
    };
    // Each row fails at the first field of the wrong type. No coercion happens: an integer is not
    // a double, a Boolean or a lone double is not a vector, and an infinite component fails the
    // vector check.
    const Case cases[] = {
        {"body", {R(-1), R(1), R(2)}, "missing entity field"},
        {"body", {R(-1), I(1), R(2), R(3)}, "expected reference"},
        {"body", {R(-1), B(0x0F), R(2), R(3)}, "expected reference"},
        {"vertex", {R(-1), R(1), F(7), R(2)}, "expected integer"},
        {"edge", {R(-1), R(1), I(0), R(2), F(1), R(3), R(4), B(kFalse), T("x")}, "expected finite double"},
        {"edge", {R(-1), R(1), F(NAN), R(2), F(1), R(3), R(4), B(kFalse), T("x")}, "expected finite double"},
        {"edge", {R(-1), R(1), F(kInf), R(2), F(1), R(3), R(4), B(kFalse), T("x")}, "expected finite double"},
        {"point", {R(-1), V(0, kInf, 0)}, "expected finite vector"},
        {"point", {R(-1), B(kTrue)}, "expected finite vector"},
        {"point", {R(-1), F(1)}, "expected finite vector"},
        {"coedge", {R(-1), R(1), R(2), R(3), R(4), I(1), R(5), I(0), R(6)}, "expected Boolean"},
        {"coedge", {R(-1), R(1), R(2), R(3), R(4), B(0x0F), R(5), I(0), R(6)}, "expected Boolean"},
        {"edge", {R(-1), R(1), F(0), R(2), F(1), R(3), R(4), B(kFalse), I(3)}, "expected string"},
        {"coedge", {R(-1), R(1), R(2), R(3), R(4), B(kTrue), R(5), I(1), R(6)}, "unsupported coedge selector"},
        {"ellipse-curve", cat({{R(-1), V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), F(1)}, kNoRange, {F(0)}}),
         "1 unconsumed entity fields"},
        {"loop", {R(-1), R(1), R(2), R(3), B(0x10), B(0x10)}, "2 unconsumed entity fields"},
        {"straight", {R(-1), V(0, 0, 0), V(1, 0, 0), B(kTrue), I(0), B(kFalse)}, "expected finite double"},
    };
    // The name is streamed so a failing row can be told apart from others with the same message.
    for (const Case& c : cases) EXPECT_EQ(failure(c.name, c.fields), c.message) << c.name;
    // Any string token is a text, whatever tag it was stored with.
    EXPECT_EQ(decoded<Edge>("edge", {R(-1), R(1), F(0), R(2), F(1), R(3), R(4), B(kTrue), T("tangent")}).convexity,
              "tangent");
}

// Transform text is 16 words separated by whitespace: twelve matrix numbers, the scale, then the
// rotate, reflect and shear words in that fixed order, each either plain or prefixed with no_.
TEST(EntitySchema, Transform) {
    const auto identity = decoded<Transform>("transform", {T("1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear")});
    EXPECT_EQ(identity.matrix, (std::array<double, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(identity.scale, 1);
    EXPECT_FALSE(identity.rotate || identity.reflect || identity.shear);
    // Tab, newline, CRLF, a doubled space and the multi-byte separators all split words. Here
    // matrix[9] is 2.5, matrix[11] is "4e1" = 40, and the scale is 0.5.
    const auto spaced = decoded<Transform>(
        "transform", {T("\t1\n0 0 0\r\n1  0 0 0 1 2.5 -3 4e1 0.5\xe3\x80\x80rotate reflect\xc2\xa0shear ")});
    EXPECT_EQ(spaced.matrix[9], 2.5);
    EXPECT_EQ(spaced.matrix[11], 40);
    EXPECT_EQ(spaced.scale, 0.5);
    EXPECT_TRUE(spaced.rotate && spaced.reflect && spaced.shear);
    // The word count is checked first, so 15 or 17 words fail before any number is parsed. Words
    // and hex forms fail as numbers, while inf, NaN and the overflowing 1e999 parse but fail as
    // nonfinite. Flag words are case-sensitive and must come in order.
    const std::pair<const char*, const char*> failures[] = {
        {"1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect", "transform requires 16 fields"},
        {"1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear x", "transform requires 16 fields"},
        {"1 0 0 0 1 0 0 0 1 0 0 0 one no_rotate no_reflect no_shear", "invalid transform number"},
        {"1 0 0 0 1 0 0 0 1 0 0 0x1 1 no_rotate no_reflect no_shear", "invalid transform number"},
        {"1 0 0 0 1 0 0 0 1 0 inf 0 1 no_rotate no_reflect no_shear", "nonfinite transform"},
        {"1 0 0 0 1 0 0 0 1 0 0 0 NaN no_rotate no_reflect no_shear", "nonfinite transform"},
        {"1 0 0 0 1 0 0 0 1 0 0 1e999 1 no_rotate no_reflect no_shear", "nonfinite transform"},
        {"1 0 0 0 1 0 0 0 1 0 0 0 1 Rotate no_reflect no_shear", "invalid transform flag"},
        {"1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_shear no_reflect", "invalid transform flag"},
    };
    for (const auto& [text, message] : failures) EXPECT_EQ(failure("transform", {T(text)}), message) << text;
    // The text must be the one and only field: none is missing, and a second is unconsumed.
    EXPECT_EQ(failure("transform", {}), "missing entity field");
    EXPECT_EQ(failure("transform", {T("1 0 0 0 1 0 0 0 1 0 0 0 1 rotate reflect shear"), T("x")}),
              "1 unconsumed entity fields");
}

// Binary SAB stores a transform as four vectors, the scale and three Booleans.
TEST(EntitySchema, BinaryTransform) {
    // Four triples give the matrix in order, 1 through 12. `last` lets one entry be made infinite,
    // and `tag` lets position triples stand in for vectors.
    auto rows = [](double last, std::uint8_t tag = kVector) {
        return Fields{V(1, 2, 3, tag), V(4, 5, 6, tag), V(7, 8, 9, tag), V(10, 11, last, tag)};
    };
    const auto t = decoded<Transform>("transform", cat({rows(12), {F(0.5), B(kTrue), B(kFalse), B(kTrue)}}));
    EXPECT_EQ(t.matrix, (std::array<double, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(t.scale, 0.5);
    EXPECT_TRUE(t.rotate && !t.reflect && t.shear);
    // Positions serve as well as vectors, as for every vector field.
    EXPECT_EQ(decoded<Transform>("transform", cat({rows(12, kPosition), {F(1), B(kFalse), B(kFalse), B(kFalse)}})),
              (Transform{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, false, false, false}));

    const Fields flags{B(kFalse), B(kFalse), B(kFalse)};
    struct Case {
        const char* name;
        Fields fields;
        const char* message;
    };
    // A fourth triple is required, so with three vectors the F(1) is read where a vector belongs.
    // Finiteness is checked on the matrix and on the scale alike.
    const Case cases[] = {
        {"a double first", {F(1)}, "expected finite vector"},
        {"three vectors", cat({{V(1, 0, 0, kVector), V(0, 1, 0, kVector), V(0, 0, 1, kVector)}, {F(1)}, flags}),
         "expected finite vector"},
        {"scale as an integer", cat({rows(12), {I(1)}, flags}), "expected finite double"},
        {"infinite matrix number", cat({rows(kInf), {F(1)}, flags}), "nonfinite transform"},
        {"NaN scale", cat({rows(12), {F(std::nan(""))}, flags}), "nonfinite transform"},
        {"two flags", cat({rows(12), {F(1), B(kFalse), B(kFalse)}}), "missing entity field"},
        {"flag as an integer", cat({rows(12), {F(1), B(kFalse), I(0), B(kFalse)}}), "expected Boolean"},
        {"a value after the flags", cat({rows(12), {F(1)}, flags, {F(0)}}), "1 unconsumed entity fields"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure("transform", c.fields), c.message) << c.name;
}

// Sign, a bare leading or trailing dot, exponents and case-insensitive inf/infinity are accepted;
// 1e-400 underflows to 0 instead of failing.
TEST(TransformText, DecimalWords) {
    const std::pair<const char*, double> ok[] = {{"1", 1},     {"-2.5", -2.5}, {"+3", 3},   {".5", 0.5},
                                                 {"5.", 5},    {"1e3", 1000},  {"1E-2", 0.01}, {"-0", -0.0},
                                                 {"1e-400", 0}, {"INF", kInf}, {"-infinity", -kInf}};
    for (const auto& [word, value] : ok) EXPECT_EQ(parse_decimal_double(word), value) << word;
    // -0.0 == 0.0, so only signbit shows that the sign survives parsing.
    EXPECT_TRUE(std::signbit(*parse_decimal_double("-0")));
    // Rejected: empty or sign-only words, exponents without digits, hex, a comma decimal, repeated
    // dots or signs, a partial "infin" and trailing whitespace.
    for (const char* word : {"", "+", "-", ".", "e5", "1e", "1e+", "0x10", "1,5", "1.2.3", "++1", "infin", "1 "}) {
        EXPECT_FALSE(parse_decimal_double(word).has_value()) << word;
    }
}

// Doubles compare numerically, so 0.0 equals -0.0 and NaN never equals itself. Values of different
// alternatives never match, lengths must agree, and counted strings compare both members.
TEST(FieldValues, Equality) {
    EXPECT_TRUE(field_values_equal(Fields{F(0.0)}, Fields{F(-0.0)}));
    EXPECT_FALSE(field_values_equal(Fields{F(NAN)}, Fields{F(NAN)}));
    EXPECT_TRUE(field_values_equal(Fields{R(1), I(2), T("a"), B(kTrue)}, Fields{R(1), I(2), T("a"), B(kTrue)}));
    EXPECT_FALSE(field_values_equal(Fields{R(1)}, Fields{I(1)}));
    EXPECT_FALSE(field_values_equal(Fields{B(kTrue)}, Fields{B(kFalse)}));
    EXPECT_FALSE(field_values_equal(Fields{T("a")}, Fields{T("a"), T("a")}));
    EXPECT_TRUE(field_values_equal(Fields{field::CountedString{"x", 2}}, Fields{field::CountedString{"x", 2}}));
    EXPECT_FALSE(field_values_equal(Fields{field::CountedString{"x", 2}}, Fields{field::CountedString{"x", 3}}));
    EXPECT_TRUE(field_values_equal(Fields{field::Integer{*BigInt::from_decimal("-123456789012345678901234")}},
                                   Fields{field::Integer{*BigInt::from_decimal("-123456789012345678901234")}}));
}

}  // namespace
}  // namespace plenwick::sab

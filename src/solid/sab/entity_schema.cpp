#include "solid/sab/entity_schema.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>

#include "solid/sab/field_cursor.hpp"
#include "solid/sab/transform_text.hpp"

namespace plenwick::sab {

namespace {

constexpr const char* kCoedgeSelector = "unsupported coedge selector";
constexpr const char* kConeFrame = "invalid cone frame/angle/scale";
constexpr const char* kUnconsumed = "{} unconsumed entity fields";

// Cone frame tolerances: a near-zero cosine makes the half angle degenerate,
// and the stored sine and cosine must describe one angle.
constexpr double kMinConeCosine = 1e-12;
constexpr double kConeAngleTolerance = 1e-9;

using Decoder = Result<SabKind> (*)(FieldCursor&);

Result<SabKind> decode_body(FieldCursor& c) {
    Body b;
    PW_TRY(c.references({&b.leading, &b.lump, &b.wire, &b.transform}));
    return SabKind(b);
}

Result<SabKind> decode_lump(FieldCursor& c) {
    Lump l;
    PW_TRY(c.references({&l.leading, &l.next_lump, &l.shell, &l.body}));
    return SabKind(l);
}

Result<SabKind> decode_shell(FieldCursor& c) {
    Shell s;
    PW_TRY(c.references({&s.leading, &s.next_shell, &s.subshell, &s.face, &s.wire, &s.lump}));
    return SabKind(s);
}

Result<SabKind> decode_face(FieldCursor& c) {
    Face f;
    PW_TRY(c.references({&f.leading, &f.next_face, &f.loop, &f.shell, &f.subshell, &f.surface}));
    PW_ASSIGN_OR_RETURN(f.sense, c.boolean());
    PW_ASSIGN_OR_RETURN(f.sidedness, c.boolean());
    if (f.sidedness) {
        PW_ASSIGN_OR_RETURN(f.containment, c.boolean());
    }
    return SabKind(f);
}

Result<SabKind> decode_loop(FieldCursor& c) {
    Loop l;
    PW_TRY(c.references({&l.leading, &l.next_loop, &l.coedge, &l.face}));
    return SabKind(l);
}

Result<SabKind> decode_coedge(FieldCursor& c) {
    Coedge e;
    PW_TRY(c.references({&e.leading, &e.next_coedge, &e.previous_coedge, &e.partner_coedge, &e.edge}));
    PW_ASSIGN_OR_RETURN(e.sense, c.boolean());
    PW_ASSIGN_OR_RETURN(e.loop, c.reference());
    PW_ASSIGN_OR_RETURN(BigInt selector, c.integer());
    if (!selector.is_zero()) return Error(kCoedgeSelector);
    PW_ASSIGN_OR_RETURN(e.pcurve, c.reference());
    return SabKind(e);
}

Result<SabKind> decode_edge(FieldCursor& c) {
    Edge e;
    PW_TRY(c.references({&e.leading, &e.start_vertex}));
    PW_ASSIGN_OR_RETURN(e.start_parameter, c.real());
    PW_ASSIGN_OR_RETURN(e.end_vertex, c.reference());
    PW_ASSIGN_OR_RETURN(e.end_parameter, c.real());
    PW_TRY(c.references({&e.coedge, &e.curve}));
    PW_ASSIGN_OR_RETURN(e.sense, c.boolean());
    PW_ASSIGN_OR_RETURN(e.convexity, c.text());
    return SabKind(e);
}

Result<SabKind> decode_vertex(FieldCursor& c) {
    Vertex v;
    PW_TRY(c.references({&v.leading, &v.edge}));
    PW_TRY(c.integer());  // stored, any value, not kept
    PW_ASSIGN_OR_RETURN(v.point, c.reference());
    return SabKind(v);
}

Result<SabKind> decode_point(FieldCursor& c) {
    Point p;
    PW_ASSIGN_OR_RETURN(p.leading, c.reference());
    PW_ASSIGN_OR_RETURN(p.position, c.vector());
    return SabKind(p);
}

Result<SabKind> decode_straight(FieldCursor& c) {
    StraightCurve s;
    PW_ASSIGN_OR_RETURN(s.leading, c.reference());
    PW_ASSIGN_OR_RETURN(s.root_point, c.vector());
    PW_ASSIGN_OR_RETURN(s.direction, c.vector());
    PW_ASSIGN_OR_RETURN(s.range, c.range());
    return SabKind(s);
}

Result<SabKind> decode_ellipse(FieldCursor& c) {
    EllipseCurve e;
    PW_ASSIGN_OR_RETURN(e.leading, c.reference());
    PW_ASSIGN_OR_RETURN(e.center, c.vector());
    PW_ASSIGN_OR_RETURN(e.normal, c.vector());
    PW_ASSIGN_OR_RETURN(e.major_axis, c.vector());
    PW_ASSIGN_OR_RETURN(e.ratio, c.real());
    PW_ASSIGN_OR_RETURN(e.range, c.range());
    return SabKind(e);
}

Result<SabKind> decode_plane(FieldCursor& c) {
    PlaneSurface p;
    PW_ASSIGN_OR_RETURN(p.leading, c.reference());
    PW_ASSIGN_OR_RETURN(p.root_point, c.vector());
    PW_ASSIGN_OR_RETURN(p.normal, c.vector());
    PW_ASSIGN_OR_RETURN(p.u_direction, c.vector());
    PW_ASSIGN_OR_RETURN(p.reversed, c.boolean());
    PW_ASSIGN_OR_RETURN(p.u_range, c.range());
    PW_ASSIGN_OR_RETURN(p.v_range, c.range());
    return SabKind(p);
}

Status check_cone_frame(ConeSurface& k) {
    const Vec3& a = k.major_axis;
    const double axis_squared = a.x * a.x + a.y * a.y + a.z * a.z;
    const double angle_error = k.sine_angle * k.sine_angle + k.cosine_angle * k.cosine_angle - 1.0;
    if (!(std::fabs(k.cosine_angle) > kMinConeCosine) || k.ratio == 0 || axis_squared == 0 || !(k.u_scale > 0) ||
        !(std::fabs(angle_error) <= kConeAngleTolerance))
        return Error(kConeFrame);
    k.major_radius = std::sqrt(axis_squared);
    return Ok{};
}

Result<SabKind> decode_cone(FieldCursor& c) {
    ConeSurface k;
    PW_ASSIGN_OR_RETURN(k.leading, c.reference());
    PW_ASSIGN_OR_RETURN(k.center, c.vector());
    PW_ASSIGN_OR_RETURN(k.normal, c.vector());
    PW_ASSIGN_OR_RETURN(k.major_axis, c.vector());
    PW_ASSIGN_OR_RETURN(k.ratio, c.real());
    PW_ASSIGN_OR_RETURN(k.base_range, c.range());
    PW_ASSIGN_OR_RETURN(k.sine_angle, c.real());
    PW_ASSIGN_OR_RETURN(k.cosine_angle, c.real());
    PW_ASSIGN_OR_RETURN(k.u_scale, c.real());
    PW_ASSIGN_OR_RETURN(k.reversed, c.boolean());
    PW_ASSIGN_OR_RETURN(k.u_range, c.range());
    PW_ASSIGN_OR_RETURN(k.v_range, c.range());
    PW_TRY(check_cone_frame(k));
    return SabKind(k);
}

Result<SabKind> decode_sphere(FieldCursor& c) {
    SphereSurface s;
    PW_ASSIGN_OR_RETURN(s.leading, c.reference());
    PW_ASSIGN_OR_RETURN(s.center, c.vector());
    PW_ASSIGN_OR_RETURN(s.radius, c.real());
    PW_ASSIGN_OR_RETURN(s.origin_direction, c.vector());
    PW_ASSIGN_OR_RETURN(s.pole_direction, c.vector());
    PW_ASSIGN_OR_RETURN(s.reversed, c.boolean());
    PW_ASSIGN_OR_RETURN(s.u_range, c.range());
    PW_ASSIGN_OR_RETURN(s.v_range, c.range());
    return SabKind(s);
}

Result<SabKind> decode_torus(FieldCursor& c) {
    TorusSurface t;
    PW_ASSIGN_OR_RETURN(t.leading, c.reference());
    PW_ASSIGN_OR_RETURN(t.center, c.vector());
    PW_ASSIGN_OR_RETURN(t.normal, c.vector());
    PW_ASSIGN_OR_RETURN(t.major_radius, c.real());
    PW_ASSIGN_OR_RETURN(t.minor_radius, c.real());
    PW_ASSIGN_OR_RETURN(t.origin_direction, c.vector());
    PW_ASSIGN_OR_RETURN(t.reversed, c.boolean());
    PW_ASSIGN_OR_RETURN(t.u_range, c.range());
    PW_ASSIGN_OR_RETURN(t.v_range, c.range());
    return SabKind(t);
}

Result<SabKind> decode_transform(FieldCursor& c) {
    PW_ASSIGN_OR_RETURN(std::string text, c.text());
    PW_ASSIGN_OR_RETURN(Transform t, parse_transform_text(text));
    return SabKind(t);
}

struct Schema {
    std::string_view type_name;
    Decoder decode;
};

constexpr Schema kSchemas[] = {
    {"body", decode_body},
    {"lump", decode_lump},
    {"shell", decode_shell},
    {"face", decode_face},
    {"loop", decode_loop},
    {"coedge", decode_coedge},
    {"edge", decode_edge},
    {"vertex", decode_vertex},
    {"point", decode_point},
    {"straight", decode_straight},
    {"straight-curve", decode_straight},
    {"ellipse", decode_ellipse},
    {"ellipse-curve", decode_ellipse},
    {"plane", decode_plane},
    {"plane-surface", decode_plane},
    {"cone", decode_cone},
    {"cone-surface", decode_cone},
    {"sphere", decode_sphere},
    {"sphere-surface", decode_sphere},
    {"torus", decode_torus},
    {"torus-surface", decode_torus},
    {"transform", decode_transform},
};

Decoder find_decoder(std::string_view type_name) {
    for (const Schema& s : kSchemas) {
        if (s.type_name == type_name) return s.decode;
    }
    return nullptr;
}

}  // namespace

SchemaOutcome decode_entity_schema(const EntityCommon& common) {
    const Decoder decode = find_decoder(common.type_name);
    if (!decode) return NoSchema{};
    FieldCursor cursor(common.fields);
    Result<SabKind> kind = decode(cursor);
    if (!kind) return SchemaFailure{std::move(kind).take_error().text};
    if (cursor.remaining() != 0) return SchemaFailure{fmt::format(kUnconsumed, cursor.remaining())};
    return std::move(kind).value();
}

}  // namespace plenwick::sab

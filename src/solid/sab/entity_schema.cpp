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

// One field of a kind, read by the reader its member's type calls for.
Status read_into(FieldCursor& c, std::int64_t& v) { PW_ASSIGN_OR_RETURN(v, c.reference()); return Ok{}; }
Status read_into(FieldCursor& c, double& v) { PW_ASSIGN_OR_RETURN(v, c.real()); return Ok{}; }
Status read_into(FieldCursor& c, std::optional<double>& v) { PW_ASSIGN_OR_RETURN(v, c.real()); return Ok{}; }
Status read_into(FieldCursor& c, Vec3& v) { PW_ASSIGN_OR_RETURN(v, c.vector()); return Ok{}; }
Status read_into(FieldCursor& c, bool& v) { PW_ASSIGN_OR_RETURN(v, c.boolean()); return Ok{}; }
Status read_into(FieldCursor& c, std::optional<std::string>& v) { PW_ASSIGN_OR_RETURN(v, c.text()); return Ok{}; }
Status read_into(FieldCursor& c, std::optional<ParameterRange>& v) { PW_ASSIGN_OR_RETURN(v, c.range()); return Ok{}; }

// Reads the listed members of `kind` in order; the first failure stops.
template <class Kind, class... Member>
Status read_members(FieldCursor& c, Kind& kind, Member Kind::*... members) {
    Status status = Ok{};
    ((status = read_into(c, kind.*members), status.ok()) && ...);
    return status;
}

// A kind whose stored record is exactly the listed members.
template <class Kind, auto... Members>
Result<SabKind> decode_plain(FieldCursor& c) {
    Kind kind;
    PW_TRY(read_members(c, kind, Members...));
    return SabKind(std::move(kind));
}

Result<SabKind> decode_face(FieldCursor& c) {
    Face f;
    PW_TRY(read_members(c, f, &Face::leading, &Face::next_face, &Face::loop, &Face::shell, &Face::subshell,
                        &Face::surface, &Face::sense, &Face::sidedness));
    if (f.sidedness) {
        PW_ASSIGN_OR_RETURN(f.containment, c.boolean());
    }
    return SabKind(f);
}

Result<SabKind> decode_coedge(FieldCursor& c) {
    Coedge e;
    PW_TRY(read_members(c, e, &Coedge::leading, &Coedge::next_coedge, &Coedge::previous_coedge,
                        &Coedge::partner_coedge, &Coedge::edge, &Coedge::sense, &Coedge::loop));
    PW_ASSIGN_OR_RETURN(BigInt selector, c.integer());
    if (!selector.is_zero()) return Error(kCoedgeSelector);
    PW_ASSIGN_OR_RETURN(e.pcurve, c.reference());
    return SabKind(e);
}

Result<SabKind> decode_vertex(FieldCursor& c) {
    Vertex v;
    PW_TRY(read_members(c, v, &Vertex::leading, &Vertex::edge));
    PW_TRY(c.integer());  // stored, any value, not kept
    PW_ASSIGN_OR_RETURN(v.point, c.reference());
    return SabKind(v);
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
    using K = ConeSurface;
    K k;
    PW_TRY(read_members(c, k, &K::leading, &K::center, &K::normal, &K::major_axis, &K::ratio, &K::base_range,
                        &K::sine_angle, &K::cosine_angle, &K::u_scale, &K::reversed, &K::u_range, &K::v_range));
    PW_TRY(check_cone_frame(k));
    return SabKind(k);
}

// A transform holds its numbers and flags either as one text or, as binary
// SAB stores it, as four vectors (the twelve matrix numbers in stored order),
// the scale and the rotate, reflect and shear Booleans.
Result<SabKind> decode_transform(FieldCursor& c) {
    if (c.next_is_text()) {
        PW_ASSIGN_OR_RETURN(std::string text, c.text());
        PW_ASSIGN_OR_RETURN(Transform t, parse_transform_text(text));
        return SabKind(t);
    }
    std::array<double, kTransformNumbers> numbers{};
    for (std::size_t row = 0; row < 4; ++row) {
        PW_ASSIGN_OR_RETURN(Vec3 v, c.triple());
        numbers[3 * row] = v.x;
        numbers[3 * row + 1] = v.y;
        numbers[3 * row + 2] = v.z;
    }
    PW_ASSIGN_OR_RETURN(numbers[12], c.number());
    PW_ASSIGN_OR_RETURN(Transform t, transform_of_numbers(numbers));
    PW_TRY(read_members(c, t, &Transform::rotate, &Transform::reflect, &Transform::shear));
    return SabKind(t);
}

constexpr Decoder decode_body = decode_plain<Body, &Body::leading, &Body::lump, &Body::wire, &Body::transform>;
constexpr Decoder decode_lump = decode_plain<Lump, &Lump::leading, &Lump::next_lump, &Lump::shell, &Lump::body>;
constexpr Decoder decode_shell = decode_plain<Shell, &Shell::leading, &Shell::next_shell, &Shell::subshell,
                                              &Shell::face, &Shell::wire, &Shell::lump>;
constexpr Decoder decode_loop = decode_plain<Loop, &Loop::leading, &Loop::next_loop, &Loop::coedge, &Loop::face>;
constexpr Decoder decode_edge =
    decode_plain<Edge, &Edge::leading, &Edge::start_vertex, &Edge::start_parameter, &Edge::end_vertex,
                 &Edge::end_parameter, &Edge::coedge, &Edge::curve, &Edge::sense, &Edge::convexity>;
constexpr Decoder decode_point = decode_plain<Point, &Point::leading, &Point::position>;
constexpr Decoder decode_straight = decode_plain<StraightCurve, &StraightCurve::leading, &StraightCurve::root_point,
                                                 &StraightCurve::direction, &StraightCurve::range>;
constexpr Decoder decode_ellipse =
    decode_plain<EllipseCurve, &EllipseCurve::leading, &EllipseCurve::center, &EllipseCurve::normal,
                 &EllipseCurve::major_axis, &EllipseCurve::ratio, &EllipseCurve::range>;
constexpr Decoder decode_plane =
    decode_plain<PlaneSurface, &PlaneSurface::leading, &PlaneSurface::root_point, &PlaneSurface::normal,
                 &PlaneSurface::u_direction, &PlaneSurface::reversed, &PlaneSurface::u_range, &PlaneSurface::v_range>;
constexpr Decoder decode_sphere =
    decode_plain<SphereSurface, &SphereSurface::leading, &SphereSurface::center, &SphereSurface::radius,
                 &SphereSurface::origin_direction, &SphereSurface::pole_direction, &SphereSurface::reversed,
                 &SphereSurface::u_range, &SphereSurface::v_range>;
constexpr Decoder decode_torus =
    decode_plain<TorusSurface, &TorusSurface::leading, &TorusSurface::center, &TorusSurface::normal,
                 &TorusSurface::major_radius, &TorusSurface::minor_radius, &TorusSurface::origin_direction,
                 &TorusSurface::reversed, &TorusSurface::u_range, &TorusSurface::v_range>;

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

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

// A decoder fills `kind` in place: the table's entities take their kind by a
// single move, not through a chain of results.
using Decoder = Status (*)(FieldCursor&, SabKind& kind);

// `kind` made a default K (boxed where SabKind boxes it), returned for filling.
template <class K>
K& make_kind(SabKind& kind) {
    return detail::unboxed(kind.emplace<KindSlot<K>>());
}

using Failure = FieldCursor::Failure;

Status status_of(Failure failure) {
    if (failure) return Error(failure);
    return Ok{};
}

// One field of a kind, read by the reader its member's type calls for.
Failure read_into(FieldCursor& c, std::int64_t& v) { return c.reference(v); }
Failure read_into(FieldCursor& c, double& v) { return c.real(v); }
Failure read_into(FieldCursor& c, Vec3& v) { return c.vector(v); }
Failure read_into(FieldCursor& c, bool& v) { return c.boolean(v); }
Failure read_into(FieldCursor& c, std::string& v) { return c.text(v); }
Failure read_into(FieldCursor& c, ParameterRange& v) { return c.range(v); }
// An optional member is always stored: it is absent only in kinds made
// elsewhere. Read in place; a failure discards the whole kind.
template <class T>
Failure read_into(FieldCursor& c, std::optional<T>& v) {
    return read_into(c, v.emplace());
}

// Reads the listed members of `kind` in order; the first failure stops.
template <class Kind, class... Member>
Status read_members(FieldCursor& c, Kind& kind, Member Kind::*... members) {
    Failure failure = nullptr;
    ((failure = failure ? failure : read_into(c, kind.*members)), ...);
    return status_of(failure);
}

// A kind whose stored record is exactly the listed members.
template <class Kind, auto... Members>
Status decode_plain(FieldCursor& c, SabKind& out) {
    return read_members(c, make_kind<Kind>(out), Members...);
}

Status decode_face(FieldCursor& c, SabKind& out) {
    Face& f = make_kind<Face>(out);
    PW_TRY(read_members(c, f, &Face::leading, &Face::next_face, &Face::loop, &Face::shell, &Face::subshell,
                        &Face::surface, &Face::sense, &Face::sidedness));
    if (f.sidedness) return status_of(read_into(c, f.containment));
    return Ok{};
}

Status decode_coedge(FieldCursor& c, SabKind& out) {
    Coedge& e = make_kind<Coedge>(out);
    PW_TRY(read_members(c, e, &Coedge::leading, &Coedge::next_coedge, &Coedge::previous_coedge,
                        &Coedge::partner_coedge, &Coedge::edge, &Coedge::sense, &Coedge::loop));
    BigInt selector;
    PW_TRY(status_of(c.integer(selector)));
    if (!selector.is_zero()) return Error(kCoedgeSelector);
    return status_of(c.reference(e.pcurve));
}

Status decode_vertex(FieldCursor& c, SabKind& out) {
    Vertex& v = make_kind<Vertex>(out);
    BigInt stored;  // any value, not kept
    PW_TRY(read_members(c, v, &Vertex::leading, &Vertex::edge));
    PW_TRY(status_of(c.integer(stored)));
    return status_of(c.reference(v.point));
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

Status decode_cone(FieldCursor& c, SabKind& out) {
    using K = ConeSurface;
    K& k = make_kind<K>(out);
    PW_TRY(read_members(c, k, &K::leading, &K::center, &K::normal, &K::major_axis, &K::ratio, &K::base_range,
                        &K::sine_angle, &K::cosine_angle, &K::u_scale, &K::reversed, &K::u_range, &K::v_range));
    return check_cone_frame(k);
}

// A transform holds its numbers and flags either as one text or, as binary
// SAB stores it, as four vectors (the twelve matrix numbers in stored order),
// the scale and the rotate, reflect and shear Booleans.
Status decode_transform(FieldCursor& c, SabKind& out) {
    if (c.next_is_text()) {
        std::string text;
        PW_TRY(status_of(c.text(text)));
        PW_ASSIGN_OR_RETURN(make_kind<Transform>(out), parse_transform_text(text));
        return Ok{};
    }
    std::array<double, kTransformNumbers> numbers{};
    for (std::size_t row = 0; row < 4; ++row) {
        Vec3 v;
        PW_TRY(status_of(c.triple(v)));
        numbers[3 * row] = v.x;
        numbers[3 * row + 1] = v.y;
        numbers[3 * row + 2] = v.z;
    }
    PW_TRY(status_of(c.number(numbers[12])));
    Transform& t = make_kind<Transform>(out);
    PW_ASSIGN_OR_RETURN(t, transform_of_numbers(numbers));
    return read_members(c, t, &Transform::rotate, &Transform::reflect, &Transform::shear);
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

// Every record asks, so the lengths and first letters are compared before the names.
Decoder find_decoder(std::string_view type_name) {
    for (const Schema& s : kSchemas) {
        if (s.type_name.size() == type_name.size() && s.type_name[0] == type_name[0] && s.type_name == type_name)
            return s.decode;
    }
    return nullptr;
}

}  // namespace

SchemaOutcome decode_entity_schema(const EntityCommon& common) {
    SabKind kind;
    SchemaResult result = decode_entity_schema_into(common, kind);
    if (auto* failure = std::get_if<SchemaFailure>(&result)) return std::move(*failure);
    if (std::holds_alternative<NoSchema>(result)) return NoSchema{};
    return kind;
}

SchemaResult decode_entity_schema_into(const EntityCommon& common, SabKind& kind) {
    const Decoder decode = find_decoder(common.type_name);
    if (!decode) return NoSchema{};
    FieldCursor cursor(common.fields);
    Status status = decode(cursor, kind);
    if (status && cursor.remaining() == 0) return Decoded{};
    kind = Raw{};
    if (!status) return SchemaFailure{std::move(status).take_error().text};
    return SchemaFailure{fmt::format(kUnconsumed, cursor.remaining())};
}

}  // namespace plenwick::sab

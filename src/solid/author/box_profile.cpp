/*
 * Checks a parsed SAB model against one fixed box layout and, if it passes, reports the box bounds
 * and volume. BoxCheck::run first checks the entity count and metadata, then runs six steps in a
 * fixed order and stops at the first failure. The order matters because later steps read state
 * that earlier ones build. The vertices step fills bounds_, which the corner and inward-face tests
 * use. The solid step records shell_, where the face walk starts. Each coedge the face walk visits
 * is recorded in edge_uses_, and the edge step then requires every edge to have exactly two uses.
 */
#include "solid/author/box_profile.hpp"

#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "solid/author/authored_model.hpp"
#include "solid/author/vec3.hpp"
#include "solid/sab/overload.hpp"
#include "solid/sab/sab_writer.hpp"

namespace plenwick::author {

namespace {

using sab::AuthoringCheck;
using sab::AuthoringError;
using sab::SabEntity;
using sab::SabKind;
using sab::Overload;

// Each failure returns one of these fixed messages, so a caller can tell which rule a model broke
// but not which entity broke it.
constexpr const char* kEntityCount = "box entity budget/count differs";
constexpr const char* kUnsupportedProfile = "unsupported authoring profile";
constexpr const char* kNonDense = "non-dense entity identity";
constexpr const char* kReferenceOutside = "reference outside entity table";
constexpr const char* kAttributes = "attributes outside box profile";
constexpr const char* kMissingId = "missing semantic entity ID";
constexpr const char* kBadId = "invalid or duplicate semantic entity ID";
constexpr const char* kOutsideProfile = "entity outside box profile";
constexpr const char* kNamePattern = "entity name/pattern outside profile";
constexpr const char* kTypeCounts = "box entity type counts differ";
constexpr const char* kSharedPoint = "point shared by multiple vertices";
constexpr const char* kVertexPointType = "vertex/point reference type differs";
constexpr const char* kPointCoordinate = "invalid point coordinate";
constexpr const char* kVertexIncidence = "vertex incidence differs";
constexpr const char* kDegenerateBounds = "degenerate box bounds";
constexpr const char* kNotCorner = "point is not a box corner";
constexpr const char* kDuplicateCorner = "duplicate box corner";
constexpr const char* kBodyProfile = "body outside single solid profile";
constexpr const char* kBodyLumpType = "body/lump type differs";
constexpr const char* kLumpOwnership = "lump ownership differs";
constexpr const char* kLumpShellType = "lump/shell type differs";
constexpr const char* kShellOwnership = "shell ownership differs";
constexpr const char* kNullReference = "required reference is null";
constexpr const char* kInvalidReference = "invalid reference";
constexpr const char* kFaceCycle = "face chain cycle";
constexpr const char* kFaceType = "face reference type differs";
constexpr const char* kFaceOwnership = "face ownership/sense differs";
constexpr const char* kSharedLoopSurface = "shared loop/surface";
constexpr const char* kLoopType = "loop reference type differs";
constexpr const char* kSurfaceType = "surface reference type differs";
constexpr const char* kLoopOwnership = "loop ownership differs";
constexpr const char* kPlaneFrame = "invalid plane frame";
constexpr const char* kNonAxisPlane = "non-axis-aligned box plane";
constexpr const char* kDuplicateNormal = "duplicate/non-axis-aligned face normal";
constexpr const char* kMissingRange = "missing finite plane range";
constexpr const char* kPlaneRange = "invalid plane range";
constexpr const char* kSharedCoedge = "shared/repeated coedge";
constexpr const char* kCoedgeType = "coedge reference type differs";
constexpr const char* kNextType = "next coedge type differs";
constexpr const char* kPreviousType = "previous coedge type differs";
constexpr const char* kPartnerType = "partner coedge type differs";
constexpr const char* kEdgeType = "edge reference type differs";
constexpr const char* kCoedgeLinks = "coedge ownership/links differ";
constexpr const char* kPartnerSense = "coedge partner/sense differs";
constexpr const char* kNextEdgeType = "next edge reference type differs";
constexpr const char* kOpenWalk = "open loop vertex walk";
constexpr const char* kOffPlane = "loop off face plane";
constexpr const char* kLoopNotClosed = "loop does not close after four coedges";
constexpr const char* kInwardFace = "inward or degenerate face";
constexpr const char* kChart = "plane range/loop chart differs";
constexpr const char* kChainCoverage = "face chain/edge coverage differs";
constexpr const char* kUnusedEdge = "unused edge";
constexpr const char* kEdgeUse = "edge use/sense differs";
constexpr const char* kDegenerateEdge = "degenerate edge/shared curve";
constexpr const char* kCurveType = "curve reference type differs";
constexpr const char* kMissingParameters = "missing edge parameters";
constexpr const char* kLineRange = "invalid line/parameter range";
constexpr const char* kLineEndpoints = "line endpoints differ from vertices";
constexpr const char* kVertexDegree = "box vertex degree differs";

// Distance tolerance for matching positions: corners against the bounds, loop points against their
// face plane, chart corners, and line endpoints against vertices.
constexpr double kCoincidence = 0.000001;
// Tolerance for frame lengths, for perpendicularity, and for recognising a normal component as
// plus or minus one.
constexpr double kFrameTolerance = 1e-10;
// Per-axis limits on the bounding-box extent, checked in vertices(). The smallest extent is far
// above kCoincidence, so in corners() a coordinate can never lie within tolerance of both min and
// max.
constexpr double kSmallestExtent = 3.1998999999999996e-05;
constexpr double kLargestExtent = 100000.000000001;
// Corners are origin/10 + size/10 with each term rounded on its own, so a box
// whose millimetre inputs lie inside the input limits can land a few ulps
// above the model-unit limit; the slack admits exactly that rounding.
constexpr double kCoordinateLimit = 100000;
constexpr double kCoordinateRoundingSlack = 6e-11;
// Limits on the end value of plane u/v ranges and of edge parameter ranges. Every range must start
// at exactly zero, so the end value is the whole span.
constexpr double kSmallestSpan = 0.00031999;
constexpr double kLargestSpan = 1000000.00000001;
// Topology counts of a box: each of the 6 faces has one 4-coedge loop, there are 12 edges, and 8
// corners each touch 3 edges.
constexpr std::size_t kFaces = 6;
constexpr std::size_t kLoopCoedges = 4;
constexpr std::size_t kEdges = 12;
constexpr std::size_t kCorners = 8;
constexpr std::size_t kCornerDegree = 3;

// Wraps a fixed message in the error type that every check returns.
AuthoringError fail(const char* message) { return sab::authoring_error(message); }

// The record name each admitted typed kind must carry; nullopt for kinds outside the box.
std::optional<std::string_view> box_record_name(const SabKind& kind) {
    // The generic lambda catches every kind not listed above and returns nullopt, so entity_rule
    // rejects it as outside the profile.
    return sab::visit_kind(Overload{
                          [](const sab::Body&) -> std::optional<std::string_view> { return record::kBody; },
                          [](const sab::Lump&) -> std::optional<std::string_view> { return record::kLump; },
                          [](const sab::Shell&) -> std::optional<std::string_view> { return record::kShell; },
                          [](const sab::Face&) -> std::optional<std::string_view> { return record::kFace; },
                          [](const sab::Loop&) -> std::optional<std::string_view> { return record::kLoop; },
                          [](const sab::Coedge&) -> std::optional<std::string_view> { return record::kCoedge; },
                          [](const sab::Edge&) -> std::optional<std::string_view> { return record::kEdge; },
                          [](const sab::Vertex&) -> std::optional<std::string_view> { return record::kVertex; },
                          [](const sab::Point&) -> std::optional<std::string_view> { return record::kPoint; },
                          [](const sab::StraightCurve&) -> std::optional<std::string_view> {
                              return record::kStraightCurve;
                          },
                          [](const sab::PlaneSurface&) -> std::optional<std::string_view> {
                              return record::kPlaneSurface;
                          },
                          [](const auto&) -> std::optional<std::string_view> { return std::nullopt; },
                      },
                      kind);
}

// Exact number of entities expected for each record name. The counts sum to 86, the header plus
// the typed box entities. A name that is missing from the tally fails just as a wrong count does.
constexpr std::pair<std::string_view, std::size_t> kCensus[] = {
    {record::kAsmHeader, 1}, {record::kBody, 1},      {record::kLump, 1},          {record::kShell, 1},
    {record::kFace, 6},      {record::kLoop, 6},      {record::kCoedge, 24},       {record::kEdge, 12},
    {record::kVertex, 8},    {record::kPoint, 8},     {record::kPlaneSurface, 6},  {record::kStraightCurve, 12},
};

// Only bodies, faces and edges carry a real semantic ID. These IDs must be non-negative and unique
// across the model, and every other kind must carry exactly -1.
bool has_id_of_topology(const SabKind& kind) {
    return std::holds_alternative<sab::Body>(kind) || std::holds_alternative<sab::Face>(kind) ||
           std::holds_alternative<sab::Edge>(kind);
}

// The raw header is recognised only by its record name together with a field list of exactly one
// text field equal to the written ASM version.
bool is_asm_header(const SabEntity& e) {
    static const std::vector<sab::SabFieldValue> kFields{sab::field::Text{sab::kWriteAsmVersion}};
    return e.common.type_name == record::kAsmHeader && sab::field_values_equal(e.common.fields, kFields);
}

// Starts inverted, at +infinity and -infinity, so the first widen sets both min and max to that
// point. centre() is only meaningful after at least one widen.
struct Bounds {
    Vec3 min{INFINITY, INFINITY, INFINITY};
    Vec3 max{-INFINITY, -INFINITY, -INFINITY};
    void widen(const Vec3& p) {
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    Vec3 centre() const { return (min + max) * 0.5; }
};

// Holds references into the model, so the model must outlive the check. The member sets and maps
// accumulate across steps, so each object supports one run.
class BoxCheck {
public:
    explicit BoxCheck(const sab::SabModel& model) : model_(model), entities_(model.entities) {}
    sab::AuthoringResult<BoxProfileSummary> run();

private:
    AuthoringCheck entity_rules();
    AuthoringCheck entity_rule(std::uint64_t i, std::set<BigInt>& ids, std::map<std::string, std::size_t>& names);
    AuthoringCheck vertices();
    AuthoringCheck corners();
    AuthoringCheck solid();
    AuthoringCheck face_chain();
    AuthoringCheck face(std::int64_t f);
    AuthoringCheck loop_walk(std::int64_t loop, const sab::PlaneSurface& plane, std::array<Vec3, 4>& q);
    AuthoringCheck coedge_step(std::int64_t c, std::int64_t loop, const sab::PlaneSurface& plane, Vec3& start);
    AuthoringCheck edges();
    AuthoringCheck edge(std::int64_t e);

    // The entity a needed reference leads to, if it is of kind K.
    template <class K>
    sab::AuthoringResult<const K*> get(std::int64_t ref, const char* wrong_kind) const {
        if (ref == -1) return fail(kNullReference);
        if (ref < 0 || static_cast<std::uint64_t>(ref) >= entities_.size()) return fail(kInvalidReference);
        const K* kind = sab::kind_if<K>(entities_[static_cast<std::size_t>(ref)].kind);
        if (!kind) return fail(wrong_kind);
        return kind;
    }
    // Follows vertex to point and returns the position. A wrong kind at either link reports
    // kVertexPointType.
    sab::AuthoringResult<Vec3> vertex_point(std::int64_t vertex) const {
        PW_ASSIGN_OR_RETURN(const sab::Vertex* v, get<sab::Vertex>(vertex, kVertexPointType));
        PW_ASSIGN_OR_RETURN(const sab::Point* p, get<sab::Point>(v->point, kVertexPointType));
        return p->position;
    }

    const sab::SabModel& model_;
    const std::vector<SabEntity>& entities_;
    Bounds bounds_;
    // Stays -1 until solid() succeeds. face_chain() and face() rely on it being set by then.
    std::int64_t shell_ = -1;
    // faces_seen_ catches cycles in the face chain. Loops and surfaces share one set because they
    // are distinct entities, so reuse of either shows up as a repeat.
    std::set<std::int64_t> faces_seen_;
    std::set<std::int64_t> loops_and_surfaces_;
    // Pairs of (axis, points positive). There are six possible pairs, so six faces can only pass
    // if each outward direction appears once.
    std::set<std::pair<int, bool>> normals_;
    // Shared across all six loops, so a coedge reached from two loops, or twice in one loop, is
    // rejected.
    std::set<std::int64_t> coedges_seen_;
    // Filled by coedge_step. face_chain requires 12 keys, and edges() requires two uses per edge.
    std::map<std::int64_t, std::vector<std::int64_t>> edge_uses_;  // edge -> walked coedges
    std::map<std::int64_t, std::size_t> vertex_degree_;
};

// Checks one entity on its own. ids and names are shared across every call, so uniqueness of IDs
// and the per-name tally cover the whole table.
AuthoringCheck BoxCheck::entity_rule(std::uint64_t i, std::set<BigInt>& ids,
                                     std::map<std::string, std::size_t>& names) {
    const SabEntity& e = entities_[i];
    // Entity indices must be dense: the stored index must equal the table position. Every later
    // step indexes entities_ by reference value and relies on this.
    if (e.common.index != i) return fail(kNonDense);
    bool outside = false;
    sab::for_each_reference(e, [&](std::int64_t r) {
        // A reference passes only if it is -1 or lies in [0, size). With 86 entities, 86 and -2
        // both fail.
        outside = outside || !(r == -1 || (r >= 0 && static_cast<std::uint64_t>(r) < entities_.size()));
    });
    if (outside) return fail(kReferenceOutside);
    if (e.common.attribute != -1) return fail(kAttributes);
    if (!e.common.semantic_id) return fail(kMissingId);
    const BigInt& id = *e.common.semantic_id;
    if (has_id_of_topology(e.kind)) {
        if (id.is_negative() || !ids.insert(id).second) return fail(kBadId);
    } else if (id != BigInt(-1)) {
        return fail(kBadId);
    }
    // The only raw entity allowed is the ASM header, and only at index 0.
    if (sab::is_raw(e)) {
        if (i != 0 || !is_asm_header(e)) return fail(kOutsideProfile);
    } else {
        const std::optional<std::string_view> name = box_record_name(e.kind);
        if (!name) return fail(kOutsideProfile);
        // The first reference slot reported by kind_references must be null. The record name must
        // also match the typed kind exactly.
        if (sab::kind_references(e.kind).values[0] != -1 || e.common.type_name != *name) return fail(kNamePattern);
    }
    ++names[e.common.type_name];
    return std::nullopt;
}

// Runs first, so every later step can index any reference without a bounds check and can rely on
// the exact per-kind counts.
AuthoringCheck BoxCheck::entity_rules() {
    std::set<BigInt> ids;
    std::map<std::string, std::size_t> names;
    for (std::uint64_t i = 0; i < entities_.size(); ++i) {
        if (auto failure = entity_rule(i, ids, names)) return failure;
    }
    // Every entity has already been restricted to the census names, so matching each count exactly
    // pins the whole layout.
    for (const auto& [name, count] : kCensus) {
        const auto found = names.find(std::string(name));
        if (found == names.end() || found->second != count) return fail(kTypeCounts);
    }
    return std::nullopt;
}

// Each vertex must have its own point. With 8 vertices and 8 points, distinct points means every
// point is folded into bounds_.
AuthoringCheck BoxCheck::vertices() {
    std::set<std::int64_t> points;
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        const auto* v = std::get_if<sab::Vertex>(&entities_[i].kind);
        if (!v) continue;
        if (!points.insert(v->point).second) return fail(kSharedPoint);
        PW_ASSIGN_OR_RETURN(const sab::Point* p, get<sab::Point>(v->point, kVertexPointType));
        // The limit is on the largest absolute coordinate, with the rounding slack explained
        // above.
        if (!is_finite(p->position) || max_magnitude(p->position) > kCoordinateLimit + kCoordinateRoundingSlack)
            return fail(kPointCoordinate);
        bounds_.widen(p->position);
        const auto edge = get<sab::Edge>(v->edge, kVertexIncidence);
        if (!edge) return edge.error();
        const auto self = static_cast<std::int64_t>(i);
        // A vertex's edge pointer must name an edge that actually starts or ends at that vertex.
        if ((*edge)->start_vertex != self && (*edge)->end_vertex != self) return fail(kVertexIncidence);
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = component(bounds_.max, axis) - component(bounds_.min, axis);
        // Written as a negated range test so that a NaN extent also fails.
        if (!(extent >= kSmallestExtent && extent <= kLargestExtent)) return fail(kDegenerateBounds);
    }
    return std::nullopt;
}

// Classifies each point per axis: the bit is set if the coordinate is near max, and the coordinate
// must be near min otherwise. For example, (max.x, min.y, max.z) gives code 1|4 = 5. Eight points
// with eight distinct codes from 0 to 7 means each corner appears exactly once.
AuthoringCheck BoxCheck::corners() {
    std::set<int> codes;
    for (const SabEntity& e : entities_) {
        const auto* p = std::get_if<sab::Point>(&e.kind);
        if (!p) continue;
        int code = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const double c = component(p->position, axis);
            if (std::fabs(c - component(bounds_.max, axis)) <= kCoincidence) {
                code |= 1 << axis;
            } else if (!(std::fabs(c - component(bounds_.min, axis)) <= kCoincidence)) {
                return fail(kNotCorner);
            }
        }
        if (!codes.insert(code).second) return fail(kDuplicateCorner);
    }
    return std::nullopt;
}

// The census guarantees exactly one body, so the search always finds one and body_index is never
// -1 below.
AuthoringCheck BoxCheck::solid() {
    std::int64_t body_index = -1;
    for (std::size_t i = 0; i < entities_.size() && body_index < 0; ++i) {
        if (std::holds_alternative<sab::Body>(entities_[i].kind)) body_index = static_cast<std::int64_t>(i);
    }
    const SabEntity& body_entity = entities_[static_cast<std::size_t>(body_index)];
    const auto& body = std::get<sab::Body>(body_entity.kind);
    // The body must have no wire or transform, and its semantic ID must be 0. The ID is known to
    // be present from entity_rules.
    if (body.wire != -1 || body.transform != -1 || *body_entity.common.semantic_id != BigInt(0))
        return fail(kBodyProfile);
    PW_ASSIGN_OR_RETURN(const sab::Lump* lump, get<sab::Lump>(body.lump, kBodyLumpType));
    // Each link is checked in both directions: the lump points back to the body, and the shell
    // back to the lump. Neither may have siblings.
    if (lump->body != body_index || lump->next_lump != -1) return fail(kLumpOwnership);
    PW_ASSIGN_OR_RETURN(const sab::Shell* shell, get<sab::Shell>(lump->shell, kLumpShellType));
    if (shell->lump != body.lump || shell->next_shell != -1 || shell->subshell != -1 || shell->wire != -1)
        return fail(kShellOwnership);
    shell_ = lump->shell;
    return std::nullopt;
}

// Follows next_face exactly six times from the shell's first face. After that the chain must end.
// The 24 coedge visits must also have touched 12 distinct edges.
AuthoringCheck BoxCheck::face_chain() {
    std::int64_t f = std::get<sab::Shell>(entities_[static_cast<std::size_t>(shell_)].kind).face;
    for (std::size_t k = 0; k < kFaces; ++k) {
        if (f == -1) return fail(kNullReference);
        if (!faces_seen_.insert(f).second) return fail(kFaceCycle);
        if (auto failure = face(f)) return failure;
        // face(f) has already confirmed f is a Face, so std::get cannot throw here.
        f = std::get<sab::Face>(entities_[static_cast<std::size_t>(f)].kind).next_face;
    }
    if (f != -1 || edge_uses_.size() != kEdges) return fail(kChainCoverage);
    return std::nullopt;
}

// The normal must be unit length and the u direction must have length kModelPerMillimetre. The two
// must be perpendicular within kFrameTolerance, and the surface must not be reversed.
bool plane_frame_ok(const sab::PlaneSurface& s) {
    return is_finite(s.root_point) && is_finite(s.normal) && is_finite(s.u_direction) &&
           std::fabs(length(s.normal) - 1) <= kFrameTolerance &&
           std::fabs(length(s.u_direction) - kModelPerMillimetre) <= kFrameTolerance &&
           std::fabs(dot(s.normal, s.u_direction)) <= kFrameTolerance && !s.reversed;
}

// The range must be present and have both a start and an end.
bool has_both_bounds(const std::optional<sab::ParameterRange>& r) { return r && r->start && r->end; }

// The range must start at exactly 0 and end at a finite value within the span limits.
bool plane_range_ok(const sab::ParameterRange& r) {
    return *r.start == 0 && std::isfinite(*r.end) && *r.end >= kSmallestSpan && *r.end <= kLargestSpan;
}

AuthoringCheck BoxCheck::face(std::int64_t f) {
    PW_ASSIGN_OR_RETURN(const sab::Face* face, get<sab::Face>(f, kFaceType));
    // The face must belong to the recorded shell, have no subshell, and have sense, sidedness and
    // containment all false.
    if (face->shell != shell_ || face->subshell != -1 || face->sense || face->sidedness || face->containment)
        return fail(kFaceOwnership);
    if (loops_and_surfaces_.count(face->loop) || loops_and_surfaces_.count(face->surface))
        return fail(kSharedLoopSurface);
    loops_and_surfaces_.insert(face->loop);
    loops_and_surfaces_.insert(face->surface);
    PW_ASSIGN_OR_RETURN(const sab::Loop* loop, get<sab::Loop>(face->loop, kLoopType));
    PW_ASSIGN_OR_RETURN(const sab::PlaneSurface* plane, get<sab::PlaneSurface>(face->surface, kSurfaceType));
    if (loop->face != f || loop->next_loop != -1) return fail(kLoopOwnership);
    if (!plane_frame_ok(*plane)) return fail(kPlaneFrame);
    // The axis is the first normal component whose absolute value is within tolerance of 1. The
    // other two components must then be exactly 0.
    int axis = -1;
    for (int a = 0; a < 3 && axis < 0; ++a) {
        if (std::fabs(std::fabs(component(plane->normal, a)) - 1) <= kFrameTolerance) axis = a;
    }
    if (axis < 0) return fail(kNonAxisPlane);
    for (int a = 0; a < 3; ++a) {
        if (a != axis && component(plane->normal, a) != 0) return fail(kDuplicateNormal);
    }
    if (!normals_.insert({axis, component(plane->normal, axis) > 0}).second) return fail(kDuplicateNormal);
    if (!has_both_bounds(plane->u_range) || !has_both_bounds(plane->v_range)) return fail(kMissingRange);
    if (!plane_range_ok(*plane->u_range) || !plane_range_ok(*plane->v_range)) return fail(kPlaneRange);
    // Filled by loop_walk with the start point of each of the four coedges, in walk order.
    std::array<Vec3, 4> q;
    if (auto failure = loop_walk(face->loop, *plane, q)) return failure;
    const Vec3& n = plane->normal;
    // The loop must wind counter-clockwise about the normal. The root must also lie on the outward
    // side of the box centre. For the +z face of a box from (0,0,0) to (2,3,4), the centre has z=2
    // and the root has z=4, so the dot product is 2.
    if (!(dot(n, cross(q[1] - q[0], q[2] - q[0])) > 0) ||
        !(dot(n, plane->root_point - bounds_.centre()) > kCoincidence))
        return fail(kInwardFace);
    // v is n × u. With n=(0,0,1) and u along +x, v runs along +y.
    const Vec3 v_direction = cross(n, plane->u_direction) * (plane->reversed ? -1.0 : 1.0);
    const Vec3& root = plane->root_point;
    // The plane chart must match the loop: the root sits on the first loop point. Root plus u
    // times the u end lands on the second point, and root plus v times the v end lands on the
    // fourth.
    if (!(distance(root, q[0]) <= kCoincidence) ||
        !(distance(root + plane->u_direction * *plane->u_range->end, q[1]) <= kCoincidence) ||
        !(distance(root + v_direction * *plane->v_range->end, q[3]) <= kCoincidence))
        return fail(kChart);
    return std::nullopt;
}

// A loop of three coedges fails in coedge_step when the fourth step revisits a coedge. A longer
// loop fails the closure test below.
AuthoringCheck BoxCheck::loop_walk(std::int64_t loop, const sab::PlaneSurface& plane, std::array<Vec3, 4>& q) {
    const std::int64_t first = std::get<sab::Loop>(entities_[static_cast<std::size_t>(loop)].kind).coedge;
    std::int64_t c = first;
    for (std::size_t k = 0; k < kLoopCoedges; ++k) {
        if (auto failure = coedge_step(c, loop, plane, q[k])) return failure;
        // coedge_step has already confirmed c is a Coedge, so std::get cannot throw.
        c = std::get<sab::Coedge>(entities_[static_cast<std::size_t>(c)].kind).next_coedge;
    }
    if (c != first) return fail(kLoopNotClosed);
    return std::nullopt;
}

// The vertex where a coedge's walk starts or ends, by its sense.
std::int64_t walk_start(const sab::Coedge& c, const sab::Edge& e) { return c.sense ? e.end_vertex : e.start_vertex; }
std::int64_t walk_end(const sab::Coedge& c, const sab::Edge& e) { return c.sense ? e.start_vertex : e.end_vertex; }

AuthoringCheck BoxCheck::coedge_step(std::int64_t c, std::int64_t loop, const sab::PlaneSurface& plane,
                                     Vec3& start) {
    // A null link is checked before the seen-set insert, so -1 is never recorded as a coedge.
    if (c == -1) return fail(kNullReference);
    if (!coedges_seen_.insert(c).second) return fail(kSharedCoedge);
    PW_ASSIGN_OR_RETURN(const sab::Coedge* coedge, get<sab::Coedge>(c, kCoedgeType));
    PW_ASSIGN_OR_RETURN(const sab::Coedge* next, get<sab::Coedge>(coedge->next_coedge, kNextType));
    PW_ASSIGN_OR_RETURN(const sab::Coedge* previous, get<sab::Coedge>(coedge->previous_coedge, kPreviousType));
    PW_ASSIGN_OR_RETURN(const sab::Coedge* partner, get<sab::Coedge>(coedge->partner_coedge, kPartnerType));
    PW_ASSIGN_OR_RETURN(const sab::Edge* edge, get<sab::Edge>(coedge->edge, kEdgeType));
    // The coedge must sit in this loop and have no pcurve. Its next and previous links must point
    // back to it.
    if (coedge->loop != loop || coedge->pcurve != -1 || next->previous_coedge != c || previous->next_coedge != c)
        return fail(kCoedgeLinks);
    // The partner must be a different coedge that names this one back, shares its edge, has the
    // opposite sense and lies in another loop.
    if (coedge->partner_coedge == c || partner->partner_coedge != c || partner->edge != coedge->edge ||
        partner->sense == coedge->sense || partner->loop == loop)
        return fail(kPartnerSense);
    PW_ASSIGN_OR_RETURN(const sab::Edge* next_edge, get<sab::Edge>(next->edge, kNextEdgeType));
    // Consecutive coedges must meet: where this coedge's walk ends, the next one's walk must
    // start.
    if (walk_end(*coedge, *edge) != walk_start(*next, *next_edge)) return fail(kOpenWalk);
    // Writes the walk's start point into the caller's slot in q.
    PW_ASSIGN_OR_RETURN(start, vertex_point(walk_start(*coedge, *edge)));
    if (!(std::fabs(dot(plane.normal, start - plane.root_point)) <= kCoincidence)) return fail(kOffPlane);
    edge_uses_[coedge->edge].push_back(c);
    return std::nullopt;
}

// Runs after face_chain, so edge_uses_ holds every walked coedge. An edge the faces never reached
// is unused.
AuthoringCheck BoxCheck::edges() {
    std::set<std::int64_t> curves;
    for (std::size_t i = 0; i < entities_.size(); ++i) {
        const auto* e = std::get_if<sab::Edge>(&entities_[i].kind);
        if (!e) continue;
        const auto uses = edge_uses_.find(static_cast<std::int64_t>(i));
        if (uses == edge_uses_.end()) return fail(kUnusedEdge);
        const std::vector<std::int64_t>& u = uses->second;
        // Each edge must be used by exactly two coedges, and its own coedge pointer must be one of
        // them. Its sense must be false and its convexity set to the unknown value.
        if (u.size() != 2 || (e->coedge != u[0] && e->coedge != u[1]) || e->sense || !e->convexity ||
            *e->convexity != kUnknownConvexity)
            return fail(kEdgeUse);
        // The two endpoints must differ, and each curve may belong to only one edge.
        if (e->start_vertex == e->end_vertex || !curves.insert(e->curve).second) return fail(kDegenerateEdge);
        ++vertex_degree_[e->start_vertex];
        ++vertex_degree_[e->end_vertex];
        PW_ASSIGN_OR_RETURN(const sab::StraightCurve* line, get<sab::StraightCurve>(e->curve, kCurveType));
        if (!e->start_parameter || !e->end_parameter) return fail(kMissingParameters);
        const double end = *e->end_parameter;
        // The parameter range must start at 0, and the line's own range must be exactly [0, end].
        // The direction must have length kModelPerMillimetre.
        if (*e->start_parameter != 0 || !std::isfinite(end) || end < kSmallestSpan || end > kLargestSpan ||
            !is_finite(line->root_point) || !is_finite(line->direction) ||
            !(std::fabs(length(line->direction) - kModelPerMillimetre) <= kFrameTolerance) || !line->range ||
            line->range->start != 0.0 || line->range->end != end)
            return fail(kLineRange);
        PW_ASSIGN_OR_RETURN(const Vec3 start_point, vertex_point(e->start_vertex));
        PW_ASSIGN_OR_RETURN(const Vec3 end_point, vertex_point(e->end_vertex));
        // The start parameter is 0, so the start vertex must sit at the line's root. The end
        // vertex must sit at root plus direction times end.
        if (!(distance(start_point, line->root_point + line->direction * *e->start_parameter) <= kCoincidence) ||
            !(distance(end_point, line->root_point + line->direction * end) <= kCoincidence))
            return fail(kLineEndpoints);
    }
    // The 12 edges have 24 ends in total. Eight vertices each reached exactly 3 times accounts for
    // all of them.
    if (vertex_degree_.size() != kCorners) return fail(kVertexDegree);
    for (const auto& [vertex, degree] : vertex_degree_) {
        if (degree != kCornerDegree) return fail(kVertexDegree);
    }
    return std::nullopt;
}

sab::AuthoringResult<BoxProfileSummary> BoxCheck::run() {
    // The entity count and the metadata are checked before any step runs, so the steps only ever
    // see a table of the box size.
    if (entities_.size() != kBoxEntityCount) return fail(kEntityCount);
    const sab::SabMetadata& m = model_.metadata;
    if (m.units_scale != kUnitsScale || m.resabs != kResabs || m.resnor != kResnor ||
        m.save_version != BigInt(sab::kWriteSaveVersion) || m.container != sab::SabContainer::AsmSab)
        return fail(kUnsupportedProfile);
    // Each step relies on the ones before it, so the order must not change.
    for (auto step : {&BoxCheck::entity_rules, &BoxCheck::vertices, &BoxCheck::corners, &BoxCheck::solid,
                      &BoxCheck::face_chain, &BoxCheck::edges}) {
        // Moves the error out of the optional into the result.
        if (auto failure = (this->*step)()) return std::move(*failure);
    }
    BoxProfileSummary summary;
    // Volume is the product of the three extents in model units, times 1000. Extents of 1, 2 and 3
    // give 6, reported as 6000.
    double volume = 1;
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = component(bounds_.min, axis);
        const double hi = component(bounds_.max, axis);
        summary.min_mm[static_cast<std::size_t>(axis)] = lo * kUnitsScale;
        summary.max_mm[static_cast<std::size_t>(axis)] = hi * kUnitsScale;
        volume *= hi - lo;
    }
    summary.volume_mm3 = volume * 1000;
    return summary;
}

}  // namespace

// A new BoxCheck is built per call, because a reused one would still hold the previous run's sets
// and fail its own duplicate checks.
sab::AuthoringResult<BoxProfileSummary> validate_box_profile(const sab::SabModel& model) {
    return BoxCheck(model).run();
}

}  // namespace plenwick::author

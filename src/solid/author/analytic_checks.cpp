/*
 * Checks an analytic solid in a fixed order and returns at the first failure. The order is:
 * budgets, tolerance and vertex coordinates; then each edge; then unused vertices; then each
 * face's surface, loops and loop entries; then edge pairing and shell connectivity. Along the way
 * SolidCheck records each vertex's most recent incident edge in vertex_seen_. It numbers coedges
 * in walking order into out_.coedge_count and collects each edge's uses in uses_. Later steps read
 * what earlier steps recorded, so run() must keep this sequence. The CheckedTopology it returns is
 * what the builder uses for partner coedges and vertex edges.
 */
#include "solid/author/analytic_checks.hpp"

#include <cmath>
#include <optional>
#include <type_traits>

#include "solid/author/vec3.hpp"

namespace plenwick::author {

namespace {

using sab::AuthoringCheck;

constexpr const char* kTopologyBudget = "analytic topology budget exceeded or empty";
constexpr const char* kTolerance = "source tolerance exceeds analytic profile";
constexpr const char* kVertexCoordinate = "invalid vertex coordinate";
constexpr const char* kEdgeVertex = "edge vertex outside table";
constexpr const char* kCurveFrame = "invalid analytic curve frame/radius/coordinate";
constexpr const char* kParameterInterval = "invalid analytic edge parameter interval";
constexpr const char* kEllipseTurn = "ellipse interval exceeds one turn";
constexpr const char* kMeetVertex = "edge parameter does not meet vertex";
constexpr const char* kClosedEdge = "closed edge is not a full ellipse";
constexpr const char* kUnusedVertex = "unused vertex";
constexpr const char* kSurfaceFrame = "invalid analytic surface frame/radius/coordinate";
constexpr const char* kLoopBudget = "empty face or loop budget exceeded";
constexpr const char* kCoedgeBudget = "empty loop or coedge budget exceeded";
constexpr const char* kCoedgeEdge = "coedge edge outside table";
constexpr const char* kDisconnectedWalk = "loop walk is disconnected";
constexpr const char* kLeavesSurface = "edge leaves supporting surface/coordinate budget";
constexpr const char* kEdgeUses = "edge must have two oppositely oriented uses";
constexpr const char* kDisconnectedShell = "disconnected shell";

constexpr double kCoordinateLimit = 1000000;
constexpr double kParameterLimit = 100000000;
constexpr double kFrameTolerance = 1e-9;
constexpr double kMeetingTolerance = 9.999999999999999e-06;
constexpr double kSmallestLength = 0.00031999999999999997;
constexpr double kFullTurn = 6.283185307179586;
// One full turn plus 1e-9 of slack, the largest span an ellipse edge may cover.
constexpr double kTurnWithSlack = 6.283185308179586;
constexpr double kClosedTurnTolerance = 1e-9;
constexpr int kSamples = 32;  // intervals; 33 sample points
// This is 1 / kSamples, so s * kSampleStep runs from 0 to 1 in 32 steps.
constexpr double kSampleStep = 0.03125;

sab::AuthoringError fail(const char* message) { return sab::authoring_error(message); }

// A vector counts as unit length if its length is within 1e-9 of 1.
bool is_unit(const Vec3& v) { return is_finite(v) && std::fabs(length(v) - 1) < kFrameTolerance; }
bool is_placed(const Vec3& p) { return is_finite(p) && max_magnitude(p) <= kCoordinateLimit; }
// The bounds are inclusive, and NaN or infinity fail the isfinite test.
bool is_length(double r) { return std::isfinite(r) && r >= kSmallestLength && r <= kCoordinateLimit; }

bool curve_frame_ok(const Line& line) { return is_placed(vec(line.origin)) && is_unit(vec(line.direction)); }

// The major axis's length r is the major radius. Its direction must be unit length and
// perpendicular to the normal within 1e-9. The ratio must lie in (0, 1], and the minor radius
// ratio * r must be at least the smallest length. Example: r = 10 with ratio 0.5 gives a minor
// radius of 5, which passes.
bool curve_frame_ok(const Ellipse& e) {
    const Vec3 normal = vec(e.normal);
    const Vec3 major = vec(e.major_axis);
    if (!is_placed(vec(e.center)) || !is_unit(normal) || !is_finite(major)) return false;
    const double r = length(major);
    if (!is_length(r)) return false;
    const Vec3 direction = major * (1 / r);
    return is_unit(direction) && std::fabs(dot(direction, normal)) < kFrameTolerance && std::isfinite(e.ratio) &&
           e.ratio > 0 && e.ratio <= 1 && e.ratio * r >= kSmallestLength;
}

Vec3 point_on(const Line& line, double t) { return vec(line.origin) + vec(line.direction) * t; }
Vec3 point_on(const Ellipse& e, double t) {
    const Vec3 major = vec(e.major_axis);
    return vec(e.center) + major * std::cos(t) + cross(vec(e.normal), major) * (std::sin(t) * e.ratio);
}
Vec3 point_on(const Curve& curve, double t) {
    return std::visit([t](const auto& c) { return point_on(c, t); }, curve);
}

// This is the distance along the normal, which equals the true distance because the plane's normal
// was checked to be unit length.
double distance_to(const Plane& plane, const Vec3& p) {
    return std::fabs(dot(vec(plane.normal), p - vec(plane.origin)));
}
// The offset is projected off the axis, and the radius is subtracted from the remaining distance.
double distance_to(const Cylinder& cylinder, const Vec3& p) {
    const Vec3 axis = vec(cylinder.axis);
    const Vec3 d = p - vec(cylinder.center);
    return std::fabs(length(d - axis * dot(d, axis)) - cylinder.radius);
}

bool frame_ok(const Vec3& origin, const Vec3& normal, const Vec3& direction) {
    return is_placed(origin) && is_unit(normal) && is_unit(direction) &&
           std::fabs(dot(normal, direction)) < kFrameTolerance;
}

// One instance per check. The private steps share out_, vertex_seen_ and uses_, so they are only
// valid in the order run() calls them.
class SolidCheck {
public:
    explicit SolidCheck(const Solid& solid) : solid_(solid) {}
    sab::AuthoringResult<CheckedTopology> run();

private:
    AuthoringCheck budgets() const;
    AuthoringCheck edge(std::uint64_t e);
    AuthoringCheck face(const Face& face, std::uint64_t f);
    AuthoringCheck loop_entry(const Face& face, std::uint64_t f, const EdgeLoop& loop, std::size_t k);
    AuthoringCheck uses_and_shell();

    // A reversed use is walked from its end vertex to its start, so the two walk helpers swap the
    // vertices.
    std::uint64_t walk_start(const EdgeUse& use) const {
        const Edge& e = solid_.edges[use.edge];
        return use.reversed ? e.vertices[1] : e.vertices[0];
    }
    std::uint64_t walk_end(const EdgeUse& use) const {
        const Edge& e = solid_.edges[use.edge];
        return use.reversed ? e.vertices[0] : e.vertices[1];
    }

    // One recorded use of an edge: its coedge number, the face it belongs to, and whether the
    // use's reversal differs from the face's reversal.
    struct Use {
        std::uint64_t coedge = 0;
        std::uint64_t face = 0;
        bool flag = false;
    };

    const Solid& solid_;
    CheckedTopology out_;
    std::vector<std::uint64_t> vertex_seen_;  // 1 + last incident edge, 0 for none
    std::vector<std::vector<Use>> uses_;
};

AuthoringCheck SolidCheck::budgets() const {
    const auto in_budget = [](std::size_t n) { return n >= 1 && n <= kMaxAnalyticItems; };
    if (!in_budget(solid_.faces.size()) || !in_budget(solid_.edges.size()) || !in_budget(solid_.vertices_mm.size()))
        return fail(kTopologyBudget);
    const double t = solid_.tolerance_mm;
    // The tolerance must lie in (0, kMaxSourceTolerance].
    if (!std::isfinite(t) || !(t > 0) || t > kMaxSourceTolerance) return fail(kTolerance);
    for (const Point3& v : solid_.vertices_mm) {
        if (!is_placed(vec(v))) return fail(kVertexCoordinate);
    }
    return std::nullopt;
}

AuthoringCheck SolidCheck::edge(std::uint64_t index) {
    const Edge& e = solid_.edges[index];
    const std::uint64_t n = solid_.vertices_mm.size();
    // Vertex indices are tested before anything looks up vertices_mm with them.
    if (e.vertices[0] >= n || e.vertices[1] >= n) return fail(kEdgeVertex);
    if (!std::visit([](const auto& c) { return curve_frame_ok(c); }, e.curve)) return fail(kCurveFrame);
    const auto [start, end] = e.parameters;
    // The interval must be strictly increasing, so an edge of zero length fails here.
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) > kParameterLimit ||
        std::fabs(end) > kParameterLimit || !(start < end))
        return fail(kParameterInterval);
    const bool ellipse = std::holds_alternative<Ellipse>(e.curve);
    if (ellipse && end - start > kTurnWithSlack) return fail(kEllipseTurn);
    for (std::size_t side = 0; side < 2; ++side) {
        const Vec3 vertex = vec(solid_.vertices_mm[e.vertices[side]]);
        // The comparison is written as a negation so that a NaN distance also fails.
        if (!(distance(point_on(e.curve, e.parameters[side]), vertex) <= kMeetingTolerance)) return fail(kMeetVertex);
    }
    // Storing index + 1 keeps 0 free to mean "unseen". A later edge overwrites an earlier one, so
    // each vertex ends up with its last edge.
    for (std::uint64_t v : e.vertices) vertex_seen_[v] = index + 1;
    // An edge whose two ends are the same vertex must be an ellipse spanning 2π within 1e-9. A
    // closed line always fails.
    if (e.vertices[0] == e.vertices[1] && !(ellipse && std::fabs(end - start - kFullTurn) <= kClosedTurnTolerance))
        return fail(kClosedEdge);
    return std::nullopt;
}

AuthoringCheck SolidCheck::loop_entry(const Face& face, std::uint64_t f, const EdgeLoop& loop, std::size_t k) {
    const EdgeUse& use = loop[k];
    // The last entry wraps around to the first, so the walk must close.
    const EdgeUse& next = loop[(k + 1) % loop.size()];
    const std::uint64_t edge_count = solid_.edges.size();
    // Both edge indices are tested before walk_end or walk_start read solid_.edges.
    if (use.edge >= edge_count || next.edge >= edge_count) return fail(kCoedgeEdge);
    if (walk_end(use) != walk_start(next)) return fail(kDisconnectedWalk);
    const Edge& e = solid_.edges[use.edge];
    const auto [start, end] = e.parameters;
    for (int s = 0; s <= kSamples; ++s) {
        // Example: over the interval [0, 2], sample s = 16 lands at t = 1.
        const Vec3 p = point_on(e.curve, start + (s * kSampleStep) * (end - start));
        const double off = std::visit([&p](const auto& surface) { return distance_to(surface, p); }, face.surface);
        if (!is_placed(p) || !(off <= kMeetingTolerance)) return fail(kLeavesSurface);
    }
    // The post-increment gives this entry the next coedge number, and that numbering is what the
    // builder relies on.
    uses_[use.edge].push_back(Use{out_.coedge_count++, f, use.reversed != face.reversed});
    return std::nullopt;
}

AuthoringCheck SolidCheck::face(const Face& face, std::uint64_t f) {
    if (auto failure = check_analytic_surface(face.surface)) return failure;
    if (face.loops.empty() || face.loops.size() > kMaxAnalyticItems) return fail(kLoopBudget);
    for (const EdgeLoop& loop : face.loops) {
        // Earlier loops passed this same test, so coedge_count never exceeds kMaxAnalyticCoedges
        // and the subtraction cannot wrap.
        if (loop.empty() || loop.size() > kMaxAnalyticCoedges - out_.coedge_count) return fail(kCoedgeBudget);
        for (std::size_t k = 0; k < loop.size(); ++k) {
            if (auto failure = loop_entry(face, f, loop, k)) return failure;
        }
        // A loop is counted only after all of its entries have passed.
        ++out_.loop_count;
    }
    return std::nullopt;
}

// Every edge used twice with opposite flags; every face reached from face 0 across edges.
AuthoringCheck SolidCheck::uses_and_shell() {
    const std::size_t face_count = solid_.faces.size();
    std::vector<std::vector<std::uint64_t>> neighbours(face_count);
    out_.edge_uses.reserve(uses_.size());
    for (const std::vector<Use>& u : uses_) {
        // An edge that no loop uses has zero entries and also fails here.
        if (u.size() != 2 || u[0].flag == u[1].flag) return fail(kEdgeUses);
        out_.edge_uses.push_back({u[0].coedge, u[1].coedge});
        neighbours[u[0].face].push_back(u[1].face);
        neighbours[u[1].face].push_back(u[0].face);
    }
    std::vector<bool> reached(face_count, false);
    // Face 0 always exists because the budgets require at least one face. A depth-first walk from
    // it counts every face that can be reached across shared edges.
    std::vector<std::uint64_t> pending{0};
    reached[0] = true;
    std::size_t count = 1;
    while (!pending.empty()) {
        const std::uint64_t f = pending.back();
        pending.pop_back();
        for (std::uint64_t g : neighbours[f]) {
            if (reached[g]) continue;
            reached[g] = true;
            ++count;
            pending.push_back(g);
        }
    }
    if (count != face_count) return fail(kDisconnectedShell);
    return std::nullopt;
}

sab::AuthoringResult<CheckedTopology> SolidCheck::run() {
    if (auto failure = budgets()) return std::move(*failure);
    // Sized here because edge() writes into it.
    vertex_seen_.assign(solid_.vertices_mm.size(), 0);
    for (std::uint64_t e = 0; e < solid_.edges.size(); ++e) {
        if (auto failure = edge(e)) return std::move(*failure);
    }
    out_.vertex_edge.reserve(vertex_seen_.size());
    // This can only run once every edge has been checked, since any of them could be the one that
    // touches a vertex.
    for (std::uint64_t seen : vertex_seen_) {
        if (seen == 0) return fail(kUnusedVertex);
        out_.vertex_edge.push_back(seen - 1);
    }
    // Sized here because loop_entry appends to uses_[use.edge].
    uses_.resize(solid_.edges.size());
    for (std::uint64_t f = 0; f < solid_.faces.size(); ++f) {
        if (auto failure = face(solid_.faces[f], f)) return std::move(*failure);
    }
    if (auto failure = uses_and_shell()) return std::move(*failure);
    return std::move(out_);
}

}  // namespace

AuthoringCheck check_analytic_surface(const Surface& surface) {
    const bool ok = std::visit(
        [](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Plane>) {
                return frame_ok(vec(s.origin), vec(s.normal), vec(s.u_direction));
            } else {
                // A cylinder has the same frame test as a plane, with its axis as the normal, and
                // its radius must also be a valid length.
                return frame_ok(vec(s.center), vec(s.axis), vec(s.x_direction)) && is_length(s.radius);
            }
        },
        surface);
    if (!ok) return fail(kSurfaceFrame);
    return std::nullopt;
}

sab::AuthoringResult<CheckedTopology> check_analytic_solid(const Solid& solid) { return SolidCheck(solid).run(); }

}  // namespace plenwick::author

/*
 * Authors an axis-aligned box from its size and origin in millimetres. author_box checks the
 * inputs, scales them to model units and computes eight corners. BoxBuilder derives the twelve
 * edges and their coedge pairs from the six fixed corner cycles. It then emits entities at fixed
 * indices in this order: header, body, lump, shell, faces, loops, coedges, edges, vertices,
 * points, surfaces and curves. The result must pass both build_sab_model and validate_box_profile.
 */
#include "solid/author/box_author.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "solid/author/authored_model.hpp"
#include "solid/author/box_profile.hpp"
#include "solid/author/vec3.hpp"

namespace plenwick::author {

namespace {

using sab::SabEntity;

constexpr const char* kNonFinite = "non-finite box input";
constexpr const char* kSizeBudget = "box size outside tolerance/coordinate budget";
constexpr const char* kPlacementBudget = "box placement outside coordinate budget";
constexpr const char* kDegenerateFace = "degenerate face";
constexpr const char* kClosureFailed = "generated reference closure failed";

constexpr double kSmallestSize = 0.00031999999999999997;
constexpr double kCoordinateLimit = 1000000;

// Each face's corner cycle runs counter-clockwise seen from outside, so the
// plane normal computed from it points outward: -z, +z, -x, +x, -y, +y.
constexpr std::array<std::array<int, 4>, 6> kFaceCycles{{
    {0, 3, 2, 1},
    {4, 5, 6, 7},
    {0, 4, 7, 3},
    {1, 2, 6, 5},
    {0, 1, 5, 4},
    {3, 7, 6, 2},
}};

// The fixed layout: index bases of each kind.
constexpr std::int64_t kBody = 1, kLump = 2, kShell = 3, kFaceBase = 4, kLoopBase = 10, kCoedgeBase = 16,
                       kEdgeBase = 40, kVertexBase = 52, kPointBase = 60, kSurfaceBase = 68, kCurveBase = 74;
// With these counts the layout runs: faces 4–9, loops 10–15, coedges 16–39, edges 40–51, vertices
// 52–59, points 60–67, surfaces 68–73 and curves 74–85.
constexpr std::int64_t kFaceCount = 6, kEdgeCount = 12, kCornerCount = 8;

// Edges are the corner pairs of the cycles in ascending order; each collects
// its coedges in creation order (face by face, k = 0..3).
struct BoxTopology {
    std::vector<std::pair<int, int>> edges;        // (a, b), a < b
    std::vector<std::vector<std::int64_t>> uses;    // edge -> coedge numbers 0..23
    // Maps each coedge number 4f + k to its edge.
    std::array<int, 24> coedge_edge{};
};

// The std::map orders corner pairs ascending, so edge 0 is (0, 1) and edge 11 is (6, 7). Each pair
// appears in exactly two cycles. Example: (0, 1) is collected from face 0 at k = 3 and from face 4
// at k = 0, so edge 0 has uses {3, 16}.
BoxTopology box_topology() {
    std::map<std::pair<int, int>, std::vector<std::int64_t>> pairs;
    for (int f = 0; f < kFaceCount; ++f) {
        for (int k = 0; k < 4; ++k) {
            const int a = kFaceCycles[f][k], b = kFaceCycles[f][(k + 1) % 4];
            pairs[{std::min(a, b), std::max(a, b)}].push_back(4 * f + k);
        }
    }
    BoxTopology t;
    for (const auto& [pair, coedges] : pairs) {
        for (std::int64_t c : coedges) t.coedge_edge[static_cast<std::size_t>(c)] = static_cast<int>(t.edges.size());
        t.edges.push_back(pair);
        t.uses.push_back(coedges);
    }
    return t;
}

// Corners 0–3 form the bottom face and 4–7 the top face, each ordered origin, +x, +x+y, +y.
std::array<Vec3, 8> box_corners(const Vec3& o, const Vec3& s) {
    std::array<Vec3, 8> c;
    for (int k = 0; k < kCornerCount; ++k) {
        const bool x = k == 1 || k == 2 || k == 5 || k == 6;
        const bool y = k == 2 || k == 3 || k == 6 || k == 7;
        const bool z = k >= 4;
        c[static_cast<std::size_t>(k)] = {x ? o.x + s.x : o.x, y ? o.y + s.y : o.y, z ? o.z + s.z : o.z};
    }
    return c;
}

// All values must be finite before any range test. Each size must lie in [kSmallestSize,
// kCoordinateLimit]. The origin and the far corner must each be within ±kCoordinateLimit on every
// axis, all in millimetres.
sab::AuthoringCheck check_inputs(const std::array<double, 3>& size, const std::array<double, 3>& origin) {
    for (const auto* values : {&size, &origin}) {
        for (double v : *values) {
            if (!std::isfinite(v)) return sab::authoring_error(kNonFinite);
        }
    }
    for (double s : size) {
        if (s < kSmallestSize || s > kCoordinateLimit) return sab::authoring_error(kSizeBudget);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::fabs(origin[i]) > kCoordinateLimit || std::fabs(origin[i] + size[i]) > kCoordinateLimit)
            return sab::authoring_error(kPlacementBudget);
    }
    return std::nullopt;
}

class BoxBuilder {
public:
    // corners_ is held by reference. author_box creates and builds a temporary BoxBuilder in a
    // single statement, so the corners outlive it.
    BoxBuilder(const std::array<Vec3, 8>& corners) : corners_(corners), topology_(box_topology()) {}
    sab::AuthoringResult<std::vector<SabEntity>> build();

private:
    void add(std::string_view name, std::int64_t id, sab::SabKind kind) {
        entities_.push_back(authored_entity(entities_.size(), name, id, std::move(kind)));
    }
    // Step 0 gives the coedge's start corner and step 1 its end corner. Example: coedge 3 runs
    // from corner 1 to corner 0.
    int coedge_corner(std::int64_t c, int step) const {
        return kFaceCycles[static_cast<std::size_t>(c / 4)][static_cast<std::size_t>((c % 4 + step) % 4)];
    }
    double edge_length(int e) const {
        const auto [a, b] = topology_.edges[static_cast<std::size_t>(e)];
        return distance(corners_[static_cast<std::size_t>(a)], corners_[static_cast<std::size_t>(b)]);
    }
    void coedges();
    void edges_and_vertices();
    sab::AuthoringCheck surfaces();
    void curves();

    const std::array<Vec3, 8>& corners_;
    BoxTopology topology_;
    std::vector<SabEntity> entities_;
};

void BoxBuilder::coedges() {
    for (std::int64_t c = 0; c < 4 * kFaceCount; ++c) {
        const std::int64_t f = c / 4, k = c % 4;
        const int e = topology_.coedge_edge[static_cast<std::size_t>(c)];
        const auto& uses = topology_.uses[static_cast<std::size_t>(e)];
        const std::int64_t partner = uses[0] == c ? uses[1] : uses[0];
        sab::Coedge coedge;
        coedge.next_coedge = kCoedgeBase + 4 * f + (k + 1) % 4;
        coedge.previous_coedge = kCoedgeBase + 4 * f + (k + 3) % 4;
        coedge.partner_coedge = kCoedgeBase + partner;
        coedge.edge = kEdgeBase + e;
        // Example: coedge 3 walks 1 → 0 against edge (0, 1), so its sense is true. Its partner,
        // coedge 16, walks 0 → 1.
        coedge.sense = coedge_corner(c, 0) > coedge_corner(c, 1);  // walked against its edge
        coedge.loop = kLoopBase + f;
        add(record::kCoedge, -1, coedge);
    }
}

// Each edge runs from its lower corner to its higher one. The end parameter is its length in
// millimetres. Example: a 20 mm edge is 2 model units long, giving an end parameter of 20.
void BoxBuilder::edges_and_vertices() {
    for (int e = 0; e < kEdgeCount; ++e) {
        const auto [a, b] = topology_.edges[static_cast<std::size_t>(e)];
        sab::Edge edge;
        edge.start_vertex = kVertexBase + a;
        edge.start_parameter = 0.0;
        edge.end_vertex = kVertexBase + b;
        edge.end_parameter = kUnitsScale * edge_length(e);
        edge.coedge = kCoedgeBase + topology_.uses[static_cast<std::size_t>(e)][0];
        edge.curve = kCurveBase + e;
        edge.convexity = std::string(kUnknownConvexity);
        // Semantic IDs follow the six faces, so edge e gets 7 + e.
        add(record::kEdge, kFaceCount + 1 + e, edge);
    }
    for (int k = 0; k < kCornerCount; ++k) {
        int first = 0;
        // A vertex points at the lowest-numbered edge that touches it. Every corner lies on some
        // edge, so the search stops. Example: corner 7's first edge is (3, 7), at index 7.
        while (topology_.edges[static_cast<std::size_t>(first)].first != k &&
               topology_.edges[static_cast<std::size_t>(first)].second != k)
            ++first;
        add(record::kVertex, -1, sab::Vertex{-1, kEdgeBase + first, kPointBase + k});
    }
    for (const Vec3& corner : corners_) add(record::kPoint, -1, sab::Point{-1, corner});
}

sab::AuthoringCheck BoxBuilder::surfaces() {
    for (const auto& cycle : kFaceCycles) {
        const Vec3& p0 = corners_[static_cast<std::size_t>(cycle[0])];
        const Vec3 along_u = corners_[static_cast<std::size_t>(cycle[1])] - p0;
        // Taking cycle[1] and cycle[3] as the two sides makes their cross product point outward.
        // For face 0 that is +y × +x = -z.
        const Vec3 along_v = corners_[static_cast<std::size_t>(cycle[3])] - p0;
        const Vec3 normal = cross(along_u, along_v);
        if (dot(normal, normal) == 0) return sab::authoring_error(kDegenerateFace);
        sab::PlaneSurface plane;
        plane.root_point = p0;
        plane.normal = normal * (1 / length(normal));
        // The u direction is stored at one tenth of a unit, so u and v run from 0 to the side
        // length in millimetres.
        plane.u_direction = along_u * (1 / (kUnitsScale * length(along_u)));
        plane.u_range = range_to(kUnitsScale * length(along_u));
        plane.v_range = range_to(kUnitsScale * length(along_v));
        add(record::kPlaneSurface, -1, plane);
    }
    return std::nullopt;
}

void BoxBuilder::curves() {
    for (int e = 0; e < kEdgeCount; ++e) {
        const auto [a, b] = topology_.edges[static_cast<std::size_t>(e)];
        const Vec3& start = corners_[static_cast<std::size_t>(a)];
        const double l = edge_length(e);
        sab::StraightCurve line;
        line.root_point = start;
        // The direction is stored at one tenth of a unit, so parameter 10·l reaches corner b.
        line.direction = (corners_[static_cast<std::size_t>(b)] - start) * (1 / (kUnitsScale * l));
        line.range = range_to(kUnitsScale * l);
        add(record::kStraightCurve, -1, line);
    }
}

sab::AuthoringResult<std::vector<SabEntity>> BoxBuilder::build() {
    entities_.reserve(kBoxEntityCount);
    entities_.push_back(authored_asm_header());
    add(record::kBody, 0, sab::Body{-1, kLump, -1, -1});
    add(record::kLump, -1, sab::Lump{-1, -1, kShell, kBody});
    add(record::kShell, -1, sab::Shell{-1, -1, -1, kFaceBase, -1, kLump});
    for (std::int64_t f = 0; f < kFaceCount; ++f) {
        sab::Face face;
        face.next_face = f + 1 < kFaceCount ? kFaceBase + f + 1 : -1;
        face.loop = kLoopBase + f;
        face.shell = kShell;
        face.surface = kSurfaceBase + f;
        add(record::kFace, f + 1, face);
    }
    // Each face has one loop, so every loop's next reference is -1 and its first coedge is 4f.
    for (std::int64_t f = 0; f < kFaceCount; ++f)
        add(record::kLoop, -1, sab::Loop{-1, -1, kCoedgeBase + 4 * f, kFaceBase + f});
    coedges();
    edges_and_vertices();
    // A face with a zero normal stops the build before any curves are added.
    if (auto failure = surfaces()) return std::move(*failure);
    curves();
    return std::move(entities_);
}

}  // namespace

sab::AuthoringResult<BoxModel> author_box(const std::array<double, 3>& size, const std::array<double, 3>& origin) {
    if (auto failure = check_inputs(size, origin)) return std::move(*failure);
    // Each product is rounded to a double on its own before the corners add
    // them, so the same size and origin always store the same coordinates.
    const Vec3 o{origin[0] * kModelPerMillimetre, origin[1] * kModelPerMillimetre, origin[2] * kModelPerMillimetre};
    const Vec3 s{size[0] * kModelPerMillimetre, size[1] * kModelPerMillimetre, size[2] * kModelPerMillimetre};
    const std::array<Vec3, 8> corners = box_corners(o, s);
    PW_ASSIGN_OR_RETURN(std::vector<SabEntity> entities, BoxBuilder(corners).build());
    // Any failure from build_sab_model is reported as the closure error. Errors from
    // validate_box_profile pass through unchanged.
    auto model = sab::build_sab_model(authored_metadata(kBoxFormatLabel), std::move(entities), {});
    if (!model) return sab::authoring_error(kClosureFailed);
    PW_TRY(validate_box_profile(*model));
    // The model is returned together with the millimetre inputs it was made from.
    return BoxModel{std::move(model).value(), size, origin};
}

}  // namespace plenwick::author

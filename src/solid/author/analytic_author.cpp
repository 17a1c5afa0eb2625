/*
 * Builds a write-profile model from an analytic solid of planes, cylinders, lines and ellipses.
 * The solid is first checked by check_analytic_solid. AnalyticBuilder then works out, from the
 * checked counts, the starting index of each block of entities: faces, loops, coedges, edges,
 * vertices, points, surfaces and curves. Because those bases are known before any entity is added,
 * every cross-reference can be written as a plain index. build() must add the blocks in exactly
 * the order the bases assume. The entity list then goes to build_sab_model, and any failure there
 * becomes a single closure error.
 */
#include "solid/author/analytic_author.hpp"

#include <string>

#include "solid/author/analytic_checks.hpp"
#include "solid/author/authored_model.hpp"
#include "solid/author/vec3.hpp"

namespace plenwick::author {

namespace {

using sab::SabEntity;

constexpr const char* kClosureFailed = "analytic generated reference closure failed";

// Fixed indices: the asmheader takes index 0, body 1, lump 2 and shell 3, and the first face is at
// 4.
constexpr std::int64_t kBody = 1, kLump = 2, kShell = 3, kFaceBase = 4;

// Millimetres to model units, each component scaled on its own.
Vec3 model_units(const Point3& p) {
    // Example: the point (10, 0, -5) mm becomes (1, 0, -0.5) model units. A unit direction passed
    // through this is stored at one tenth of its length, so a curve parameter still advances one
    // millimetre per unit.
    return {p[0] * kModelPerMillimetre, p[1] * kModelPerMillimetre, p[2] * kModelPerMillimetre};
}
// Counts and positions become the signed index type that references use, where -1 marks "no
// reference".
std::int64_t signed_index(std::uint64_t v) { return static_cast<std::int64_t>(v); }

// A plane keeps its unit normal unchanged. A cylinder is written as a cone surface with sine 0 and
// cosine 1, which gives straight sides, and ratio 1, which makes the section circular. Its radius
// is divided by kUnitsScale, so a 25 mm radius is stored as 2.5. The major axis is x_direction
// scaled to that radius.
sab::SabKind surface_kind(const Surface& surface) {
    if (const auto* p = std::get_if<Plane>(&surface)) {
        sab::PlaneSurface s;
        s.root_point = model_units(p->origin);
        s.normal = vec(p->normal);
        s.u_direction = model_units(p->u_direction);
        s.u_range = unbounded_range();
        s.v_range = unbounded_range();
        return s;
    }
    const auto& c = std::get<Cylinder>(surface);
    const double radius = c.radius / kUnitsScale;
    sab::ConeSurface s;
    s.center = model_units(c.center);
    s.normal = vec(c.axis);
    s.major_axis = vec(c.x_direction) * radius;
    s.ratio = 1;
    s.base_range = unbounded_range();
    s.sine_angle = 0;
    s.cosine_angle = 1;
    s.major_radius = radius;
    s.u_scale = radius;
    s.u_range = unbounded_range();
    s.v_range = unbounded_range();
    return s;
}

// A line's origin and direction are both scaled, so its parameter stays in millimetres. An ellipse
// scales its centre and major axis, but keeps its normal and ratio, and its parameter stays in
// radians.
sab::SabKind curve_kind(const Curve& curve) {
    if (const auto* l = std::get_if<Line>(&curve)) {
        return sab::StraightCurve{-1, model_units(l->origin), model_units(l->direction), unbounded_range()};
    }
    const auto& e = std::get<Ellipse>(curve);
    return sab::EllipseCurve{-1, model_units(e.center), vec(e.normal), model_units(e.major_axis), e.ratio,
                             unbounded_range()};
}

class AnalyticBuilder {
public:
    // Each base is the previous base plus the size of the block before it. Example: 6 faces, 6
    // loops, 24 coedges, 12 edges and 8 vertices give loops at 10, coedges at 16, edges at 40,
    // vertices at 52, points at 60, surfaces at 68 and curves at 74. The points block has one
    // entry per vertex.
    AnalyticBuilder(const Solid& solid, const CheckedTopology& topology)
        : solid_(solid),
          topology_(topology),
          faces_(solid.faces.size()),
          loop_base_(kFaceBase + signed_index(faces_)),
          coedge_base_(loop_base_ + signed_index(topology.loop_count)),
          edge_base_(coedge_base_ + signed_index(topology.coedge_count)),
          vertex_base_(edge_base_ + signed_index(solid.edges.size())),
          point_base_(vertex_base_ + signed_index(solid.vertices_mm.size())),
          surface_base_(point_base_ + signed_index(solid.vertices_mm.size())),
          curve_base_(surface_base_ + signed_index(faces_)) {}

    std::vector<SabEntity> build();

private:
    // The new entity's index is the current list size, so the calls must follow the block order
    // the bases assume.
    void add(std::string_view name, std::int64_t id, sab::SabKind kind) {
        entities_.push_back(authored_entity(entities_.size(), name, id, std::move(kind)));
    }
    void faces_and_loops();
    void coedges();
    void edges_vertices_points();

    const Solid& solid_;
    const CheckedTopology& topology_;
    std::uint64_t faces_;
    std::int64_t loop_base_, coedge_base_, edge_base_, vertex_base_, point_base_, surface_base_, curve_base_;
    std::vector<SabEntity> entities_;
};

// A running loop count gives each face the index of its first loop. A running coedge count gives
// each loop the index of its first coedge. Example: if face 0 has loops of 4 and 3 entries, its
// loops are loop_base_ and loop_base_+1, and they start at coedge_base_+0 and coedge_base_+4.
void AnalyticBuilder::faces_and_loops() {
    std::int64_t loop = 0;
    for (std::uint64_t j = 0; j < faces_; ++j) {
        sab::Face face;
        // Faces form a chain, and the last face ends it with -1.
        face.next_face = j + 1 < faces_ ? kFaceBase + signed_index(j) + 1 : -1;
        face.loop = loop_base_ + loop;
        face.shell = kShell;
        face.surface = surface_base_ + signed_index(j);
        face.sense = solid_.faces[j].reversed;
        add(record::kFace, signed_index(j) + 1, face);
        loop += signed_index(solid_.faces[j].loops.size());
    }
    std::int64_t coedge = 0;
    for (std::uint64_t j = 0; j < faces_; ++j) {
        const auto& loops = solid_.faces[j].loops;
        for (std::size_t l = 0; l < loops.size(); ++l) {
            // entities_.size() is the index this loop is about to take, so adding 1 points at the
            // next loop of the same face. The face's last loop ends its chain with -1.
            const std::int64_t next = l + 1 < loops.size() ? signed_index(entities_.size()) + 1 : -1;
            add(record::kLoop, -1, sab::Loop{-1, next, coedge_base_ + coedge, kFaceBase + signed_index(j)});
            coedge += signed_index(loops[l].size());
        }
    }
}

// Coedges are emitted face by face, loop by loop, entry by entry. This is the same order in which
// the checks numbered them, so `number` matches the entries in topology_.edge_uses.
void AnalyticBuilder::coedges() {
    std::int64_t loop = 0;
    for (const Face& face : solid_.faces) {
        for (const EdgeLoop& entries : face.loops) {
            const std::int64_t first = signed_index(entities_.size());
            const auto n = signed_index(entries.size());
            for (std::int64_t k = 0; k < n; ++k) {
                const EdgeUse& use = entries[static_cast<std::size_t>(k)];
                const auto number = static_cast<std::uint64_t>(first + k - coedge_base_);
                const auto& uses = topology_.edge_uses[use.edge];
                std::int64_t after = first + (k + 1) % n;
                // Within a loop of n entries, next and previous wrap around. Example: for n = 3
                // and k = 0, after is first+1 and before is first+2.
                std::int64_t before = first + (k + n - 1) % n;
                // A reversed face walks its loops the other way round.
                if (face.reversed) std::swap(after, before);
                sab::Coedge c;
                c.next_coedge = after;
                c.previous_coedge = before;
                // The checks guarantee that every edge has exactly two uses, so the partner is
                // whichever of the two is not this coedge.
                c.partner_coedge = coedge_base_ + signed_index(uses[0] == number ? uses[1] : uses[0]);
                c.edge = edge_base_ + signed_index(use.edge);
                // This is the same flag the checks required to differ between an edge's two uses.
                c.sense = use.reversed != face.reversed;
                c.loop = loop_base_ + loop;
                add(record::kCoedge, -1, c);
            }
            ++loop;
        }
    }
}

// Edge parameters are copied unchanged, in millimetres or radians, to match how curve_kind scales
// the curves. Each edge points at its first coedge in walking order. Each vertex points at the
// last edge that met it during the checks.
void AnalyticBuilder::edges_vertices_points() {
    const auto first_id = signed_index(faces_) + 1;
    for (std::size_t e = 0; e < solid_.edges.size(); ++e) {
        const Edge& source = solid_.edges[e];
        sab::Edge edge;
        edge.start_vertex = vertex_base_ + signed_index(source.vertices[0]);
        edge.start_parameter = source.parameters[0];
        edge.end_vertex = vertex_base_ + signed_index(source.vertices[1]);
        edge.end_parameter = source.parameters[1];
        edge.coedge = coedge_base_ + signed_index(topology_.edge_uses[e][0]);
        edge.curve = curve_base_ + signed_index(e);
        edge.convexity = std::string(kUnknownConvexity);
        // Semantic IDs continue after the faces: with F faces, edge e gets F + 1 + e.
        add(record::kEdge, first_id + signed_index(e), edge);
    }
    for (std::size_t v = 0; v < solid_.vertices_mm.size(); ++v)
        add(record::kVertex, -1,
            sab::Vertex{-1, edge_base_ + signed_index(topology_.vertex_edge[v]), point_base_ + signed_index(v)});
    for (const Point3& v : solid_.vertices_mm) add(record::kPoint, -1, sab::Point{-1, model_units(v)});
}

std::vector<SabEntity> AnalyticBuilder::build() {
    // curve_base_ plus one curve per edge is the total entity count.
    entities_.reserve(static_cast<std::size_t>(curve_base_) + solid_.edges.size());
    entities_.push_back(authored_asm_header());
    add(record::kBody, 0, sab::Body{-1, kLump, -1, -1});
    add(record::kLump, -1, sab::Lump{-1, -1, kShell, kBody});
    add(record::kShell, -1, sab::Shell{-1, -1, -1, kFaceBase, -1, kLump});
    faces_and_loops();
    coedges();
    edges_vertices_points();
    // Surfaces and curves go last, in face and edge order, matching surface_base_ + j and
    // curve_base_ + e.
    for (const Face& face : solid_.faces) {
        const bool plane = std::holds_alternative<Plane>(face.surface);
        add(plane ? record::kPlaneSurface : record::kConeSurface, -1, surface_kind(face.surface));
    }
    for (const Edge& edge : solid_.edges) {
        const bool line = std::holds_alternative<Line>(edge.curve);
        add(line ? record::kStraightCurve : record::kEllipseCurve, -1, curve_kind(edge.curve));
    }
    return std::move(entities_);
}

}  // namespace

sab::AuthoringResult<sab::SabModel> author_analytic_brep(const Solid& solid) {
    // The checks must pass first: the builder indexes edge_uses and vertex_edge without bounds
    // tests.
    PW_ASSIGN_OR_RETURN(const CheckedTopology topology, check_analytic_solid(solid));
    auto model = sab::build_sab_model(authored_metadata(kAnalyticFormatLabel),
                                      AnalyticBuilder(solid, topology).build(), {});
    if (!model) return sab::authoring_error(kClosureFailed);
    return std::move(model).value();
}

}  // namespace plenwick::author

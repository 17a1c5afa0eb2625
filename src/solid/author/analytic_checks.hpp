// The checks that an analytic boundary description must pass before it is
// built, in their fixed order, and what they learn on the way: each vertex's
// incident edge and each edge's two uses.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "solid/author/analytic_solid.hpp"
#include "solid/sab/authoring_error.hpp"

namespace plenwick::author {

struct CheckedTopology {
    std::vector<std::uint64_t> vertex_edge;                // the last edge that met each vertex
    std::vector<std::array<std::uint64_t, 2>> edge_uses;  // coedge numbers of each edge, in walking order
    std::uint64_t loop_count = 0;
    std::uint64_t coedge_count = 0;
};

// Budgets of a description: faces, edges and vertices each 1..4096, loops per
// face 1..4096, loop entries of all faces together at most 8192.
inline constexpr std::uint64_t kMaxAnalyticItems = 4096;
inline constexpr std::uint64_t kMaxAnalyticCoedges = 8192;
// The widest tolerance a description may declare, inclusive.
inline constexpr double kMaxSourceTolerance = 0.00001;

// "invalid analytic surface frame/radius/coordinate" unless the surface's frame is sound.
sab::AuthoringCheck check_analytic_surface(const Surface& surface);

sab::AuthoringResult<CheckedTopology> check_analytic_solid(const Solid& solid);

}  // namespace plenwick::author

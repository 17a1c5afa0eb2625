// author_analytic_brep: a checked boundary description of planes and
// circular cylinders bounded by lines and ellipses, as a model in the write
// profile. Coordinates become centimetres; line and plane directions are
// stored at one tenth, so edge parameters keep their millimetre (or radian)
// values; unit normals and axes are stored unchanged.
#pragma once

#include "solid/author/analytic_solid.hpp"
#include "solid/sab/authoring_error.hpp"
#include "solid/sab/sab_model.hpp"

namespace plenwick::author {

inline constexpr const char* kAnalyticFormatLabel = "authored-asm23200-analytic-experimental";

// The model's entities, in this order: asmheader, body, lump, shell, faces,
// loops, coedges, edges, vertices, points, surfaces (one per face), curves
// (one per edge). Face j has semantic ID j + 1, edge e has F + 1 + e.
sab::AuthoringResult<sab::SabModel> author_analytic_brep(const Solid& solid);

}  // namespace plenwick::author

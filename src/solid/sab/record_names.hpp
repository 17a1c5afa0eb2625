// Record type names the reader treats specially. Names follow the kernel's
// "subtype-type" identifier convention: the most derived class first, each
// base class after a hyphen.
#pragma once

#include <array>
#include <string_view>

namespace plenwick::sab {

// Record zero of every model.
inline constexpr std::string_view kAsmHeaderRecord = "asmheader";
// The name given to the history section kept as one opaque record.
inline constexpr std::string_view kOpaqueHistoryRecord = "__opaque_sab_history__";

// Interpolated curves: the B-spline curve record.
inline constexpr std::string_view kBSplineCurveRecord = "intcurve-curve";
inline constexpr std::string_view kBSplineSurfaceRecord = "spline-surface";

// Geometry and tolerant topology without a schema: a record of one of these
// names that stays raw is reported, since its subtype, chart or tolerant
// topology cannot be qualified. Tolerant vertices, edges and coedges appear
// both as "t<type>-<type>" classes and under the "tolerant-<type>" spelling.
inline constexpr std::array<std::string_view, 9> kGeometryWithoutSchema{
    "pcurve",
    "tedge-edge",
    "tolerant-edge",
    kBSplineSurfaceRecord,
    "tolerant-vertex",
    kBSplineCurveRecord,
    "tvertex-vertex",
    "tcoedge-coedge",
    "tolerant-coedge",
};

}  // namespace plenwick::sab

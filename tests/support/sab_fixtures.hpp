// Larger SAB fixtures built with SabEncoder: the explicit spline patterns of
// save version 22700, a small face-bounded solid, and big synthetic models.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "solid/sab/sab_entity.hpp"
#include "solid/sab/sab_reader.hpp"
#include "support/sab_encoder.hpp"

namespace plenwick::testkit {

// Budgets well above every fixture, for tests whose subject is not a budget.
inline sab::SabLimits wide_sab_limits() { return {1u << 30, 1u << 20, 1u << 24, 1u << 20, 64}; }

// Short constructors of kept values, for field lists written out by hand.
namespace sab_values {
inline sab::SabFieldValue R(std::int64_t index) { return sab::field::Reference{index}; }
inline sab::SabFieldValue I(std::int64_t v) { return sab::field::Integer{BigInt(v)}; }
inline sab::SabFieldValue F(double v) { return sab::field::Float{v}; }
inline sab::SabFieldValue T(std::string s) { return sab::field::Text{std::move(s)}; }
// A one-byte token: Boolean (10, 11) or subtype marker (15, 16).
sab::SabFieldValue B(std::uint8_t tag);
// A position (tag 19) or vector (tag 20) token.
sab::SabFieldValue V(double x, double y, double z, std::uint8_t tag = 0x13);
}  // namespace sab_values

// One direction of a spline: degree, distinct knots and their multiplicities
// in the stored form (the end values count degree, not degree + 1).
struct SplineKnots {
    std::uint64_t degree = 3;
    std::vector<double> knots{0.0, 1.0};
    std::vector<std::uint64_t> stored_multiplicities{3, 3};
    // The pole count these knots imply: sum of the clamped multiplicities - degree - 1.
    std::uint64_t pole_count() const;
};

struct ExactCurveShape {
    SplineKnots knots;
    bool rational = false;
    std::optional<double> range_start = 0.0;
    std::optional<double> range_end = 1.0;
};

struct ExactSurfaceShape {
    SplineKnots u;
    SplineKnots v;
    bool rational = false;
    std::optional<double> u_start = 0.0, u_end = 1.0, v_start = 0.0, v_end = 1.0;
};

// The kept values of an "intcurve-curve" or "spline-surface" record that the
// explicit spline reader decodes; poles lie at (i, 2i, 3i) with weight 1 + i/8.
std::vector<sab::SabFieldValue> exact_curve_fields(const ExactCurveShape& shape = {});
std::vector<sab::SabFieldValue> exact_surface_fields(const ExactSurfaceShape& shape = {});

// A whole file of save version 22700 holding "asmheader" and one record of each spline.
Bytes exact_spline_sab(const std::vector<sab::SabFieldValue>& curve_fields,
                       const std::vector<sab::SabFieldValue>& surface_fields);

// A disc-shaped sheet: asmheader, body, lump, shell, face, loop, coedge, edge,
// vertex, point, plane-surface, ellipse-curve (entities 0 to 11).
// `save_version` replaces the signature's usual version.
Bytes small_solid_sab(SabSignatureKind kind = SabSignatureKind::Asm4,
                      std::optional<std::int64_t> save_version = std::nullopt);

// asmheader, a body naming its transform (entity 2), and that transform as
// saved documents store it: four tag-20 vectors (the rotation rows (0, 1, 0),
// (-1, 0, 0), (0, 0, 1), then the translation (2.5, 0, -4)), the scale 1 and
// the Booleans rotate, no reflect, no shear.
Bytes stored_transform_sab(SabSignatureKind kind = SabSignatureKind::Asm4);

// Square faces repeated until the data is at least `min_bytes` long: each
// face brings a loop, four coedges, edges, vertices, points, straight curves,
// a plane and name attributes, as a stored part does. References stay inside
// the model, so the whole of it decodes.
Bytes synthetic_sab(std::size_t min_bytes, SabSignatureKind kind = SabSignatureKind::Asm4);

}  // namespace plenwick::testkit

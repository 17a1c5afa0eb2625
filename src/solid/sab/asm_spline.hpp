// Save version 22700 spells out exact B-spline curves ("exact_int_cur") and
// surfaces ("exact_spl_sur") value by value. This reader accepts exactly that
// pattern: every value is either captured or must hold its one fixed value.
#pragma once

#include <cstdint>

#include "solid/sab/entity_schema.hpp"

namespace plenwick::sab {

inline constexpr std::int64_t kExplicitSplineSaveVersion = 22700;

// NoSchema when the pattern does not apply (another save version, type name
// or subtype); otherwise the typed BSplineCurve or BSplineSurface, or the
// reason the record does not fit the pattern.
SchemaOutcome read_asm_spline_surface(const EntityCommon& common, std::int64_t save_version);

}  // namespace plenwick::sab

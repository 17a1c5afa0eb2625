// Typed property values: scalars, vectors (0x1000), arrays (0x2000) and
// nested variants, read from a StructReader over the property's span and
// charged to the document's PropertyBudget as they are met.
#pragma once

#include <cstdint>

#include "base/struct_reader.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/read_error.hpp"
#include "storage/property/strings.hpp"
#include "storage/property/typed_value.hpp"

namespace plenwick::property {

inline constexpr std::uint16_t kVectorFlag = 0x1000;
inline constexpr std::uint16_t kArrayFlag = 0x2000;
inline constexpr std::uint16_t kVtVariant = 12;
inline constexpr std::uint16_t kVtClipboard = 71;

// A complete typed value at the reader's position: type word, padding, the
// value and its trailing padding. Depth counts VT_VARIANT levels.
PropertyResult<TypedValue> read_property_value(StructReader& reader, CodePage code_page, PropertyBudget& budget,
                                               std::uint64_t depth);

// The stored form of one base type (no type word).
PropertyResult<TypedValue> read_typed_value(StructReader& reader, std::uint16_t base_type, CodePage code_page,
                                            PropertyBudget& budget, std::uint64_t depth);

// Infinities and NaNs are kept only as the property's raw bytes.
PropertyResult<double> require_finite(double value);

}  // namespace plenwick::property

// The dictionary (property 0) of a section: names for property identifiers.
// It has no type word; its names are in the section's code page.
#pragma once

#include "base/bytes.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/strings.hpp"
#include "storage/property/typed_value.hpp"

namespace plenwick::property {

// Reads the dictionary that fills `span` (the property's whole span) into a
// value of kind dictionary.
PropertyResult<TypedValue> read_dictionary(ByteView span, CodePage code_page, PropertyBudget& budget);

}  // namespace plenwick::property

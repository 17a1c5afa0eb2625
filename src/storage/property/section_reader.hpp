// The inside of one property-set section: its property table, CodePage,
// dictionary and properties. A broken table fails the section; a broken
// value fails only its property, which stays with its status and raw bytes.
#pragma once

#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "storage/property/budget.hpp"
#include "storage/property/property_set.hpp"

namespace plenwick::property {

// Reads the section (`section` holds all of it, size field included) into
// `set`, whose identity fields and `source` are already filled: sets
// `code_page`, `properties` and possibly `status` "partial", and appends a
// warning per finding. Fails (kind malformed or limited) when the count or
// the table is unusable.
PropertyStatus read_property_section(ByteView section, PropertySet& set, PropertyBudget& budget,
                                     std::vector<Diagnostic>& diagnostics);

}  // namespace plenwick::property

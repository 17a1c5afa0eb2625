// The JSON of property sets inside the document inventory: every key always
// present, in record order; absent values as null.
#pragma once

#include "base/json_writer.hpp"
#include "storage/property/property_set.hpp"
#include "storage/property/typed_value.hpp"

namespace plenwick::property {

void write_json(JsonWriter& w, const TypedValue& value);
void write_json(JsonWriter& w, const Property& property);
void write_json(JsonWriter& w, const PropertySet& set);

}  // namespace plenwick::property

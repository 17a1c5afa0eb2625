// Entities of a decoded solid as objects of tarn_well.model: a raw record as
// RawEntity, a typed one as its kind's class with the RawEntity of the same
// record first. The argument lists are the whole contract with the package.
#pragma once

#include "bridge/values.hpp"
#include "cpython/python.hpp"
#include "solid/sab/sab_entity.hpp"

namespace plenwick::bridge {

// A new reference, or null with the Python error that stopped the conversion.
py::Ref raw_entity_to_python(const sab::EntityCommon& record, SharedStrings& strings);
py::Ref entity_to_python(const sab::SabEntity& entity, SharedStrings& strings);

}  // namespace plenwick::bridge

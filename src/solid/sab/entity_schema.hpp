// Typed decoding of a record's kept values by its type name.
#pragma once

#include <string>
#include <variant>

#include "solid/sab/sab_entity.hpp"

namespace plenwick::sab {

// The type name has no schema here (or, for the spline reader, its pattern does not apply).
struct NoSchema {
    bool operator==(const NoSchema&) const = default;
};
// The record has a schema but its values do not fit it.
struct SchemaFailure {
    std::string message;
    bool operator==(const SchemaFailure&) const = default;
};
using SchemaOutcome = std::variant<NoSchema, SabKind, SchemaFailure>;

// Decodes the kind of a record from its type name and `fields`; the common
// part itself is not changed. The two B-spline kinds are the spline reader's.
SchemaOutcome decode_entity_schema(const EntityCommon& common);

}  // namespace plenwick::sab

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

// The kind was decoded into the kind the caller holds.
struct Decoded {
    bool operator==(const Decoded&) const = default;
};
using SchemaResult = std::variant<NoSchema, Decoded, SchemaFailure>;
// decode_entity_schema into a kind the caller already holds, such as that of
// an entity in its table, which then never moves: on NoSchema `kind` is left
// as it was, on a failure it is made Raw.
SchemaResult decode_entity_schema_into(const EntityCommon& common, SabKind& kind);

}  // namespace plenwick::sab

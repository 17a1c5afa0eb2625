// The database schema, segment major and SAB version a document was read as.
// Diagnostics carry it, and drawings and assemblies will report it too, so it
// sits below every reader.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json_writer.hpp"

namespace plenwick {

struct GeometryProfile {
    std::optional<std::uint32_t> rse_db_schema;
    std::optional<std::uint8_t> segment_major;
    std::optional<std::uint32_t> sab_version;

    bool operator==(const GeometryProfile&) const = default;
};

void write_json(JsonWriter& w, const GeometryProfile& p);

}  // namespace plenwick

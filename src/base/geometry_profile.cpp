/*
 * Writes a GeometryProfile as one JSON object with its three optional members in declaration
 * order.
 */
#include "base/geometry_profile.hpp"

namespace plenwick {

void write_json(JsonWriter& w, const GeometryProfile& p) {
    w.begin_object();
    w.field("rse_db_schema", p.rse_db_schema);
    w.field("segment_major", p.segment_major);
    w.field("sab_version", p.sab_version);
    w.end_object();
}

}  // namespace plenwick

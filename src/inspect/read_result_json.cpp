/*
 * Writes a read result as one JSON object, its members in a fixed order. Optional records and
 * lists go through the shared member helpers, and the document and geometry inventories are nested
 * through their own writers.
 */
#include "inspect/read_result.hpp"

#include "base/json_members.hpp"

namespace plenwick::inspect {

void write_json(JsonWriter& w, const DocumentReadResult& r) {
    w.begin_object();
    w.field("source_id", r.source_id);
    w.field("root_clsid", r.root_clsid);
    w.field("kind", r.kind);
    array_member(w, "streams", r.streams);
    w.field("status", r.status);
    array_member(w, "diagnostics", r.diagnostics);
    record_member(w, "carrier", r.carrier);
    record_member(w, "model_analysis", r.model_analysis);
    w.key("document");
    write_json(w, r.document);
    w.key("geometry");
    write_json(w, r.geometry);
    w.end_object();
}

}  // namespace plenwick::inspect

#include "inspect/read_result.hpp"

namespace plenwick::inspect {

void write_json(JsonWriter& w, const DocumentReadResult& r) {
    w.begin_object();
    w.field("source_id", r.source_id);
    w.field("root_clsid", r.root_clsid);
    w.field("kind", r.kind);
    w.key("streams");
    w.begin_array();
    for (const auto& s : r.streams) write_json(w, s);
    w.end_array();
    w.field("status", r.status);
    w.key("diagnostics");
    w.begin_array();
    for (const auto& d : r.diagnostics) w.value(d);
    w.end_array();
    w.key("carrier");
    if (r.carrier) write_json(w, *r.carrier);
    else w.null_value();
    w.null_field("model_analysis");
    w.key("document");
    write_json(w, r.document);
    w.key("geometry");
    write_json(w, r.geometry);
    w.end_object();
}

}  // namespace plenwick::inspect

// JSON of the model analysis: compact objects, every key present.
#include "base/json_members.hpp"
#include "inspect/model_analysis.hpp"

namespace plenwick::inspect {

void write_json(JsonWriter& w, const EntitySpan& s) {
    w.begin_object();
    w.field("source_id", s.source_id);
    w.field("start_offset", s.start_offset);
    w.field("end_offset", s.end_offset);
    w.end_object();
}

void write_json(JsonWriter& w, const UnresolvedGeometry& u) {
    w.begin_object();
    w.field("entity_index", u.entity_index);
    w.field("type_name", u.type_name);
    // The optional span goes through record_member, so an unresolved entity without a span still
    // writes its source key.
    record_member(w, "source", u.source);
    w.end_object();
}

void write_json(JsonWriter& w, const NullGeometryReference& r) {
    w.begin_object();
    w.field("entity_index", r.entity_index);
    w.field("field", r.field);
    w.end_object();
}

void write_json(JsonWriter& w, const BodyAnalysis& b) {
    w.begin_object();
    w.field("body_index", b.body_index);
    w.field("visited_entities", b.visited_entities);
    w.field("complete_traversal", b.complete_traversal);
    // Both lists are written in the order the walker sorted them, by entity index.
    array_member(w, "unresolved_geometry", b.unresolved_geometry);
    array_member(w, "null_geometry_references", b.null_geometry_references);
    w.end_object();
}

void write_json(JsonWriter& w, const ModelAnalysis& a) {
    w.begin_object();
    w.field("active_records", a.active_records);
    w.field("typed_records", a.typed_records);
    // raw_types becomes an object keyed by type name, one member per map entry, in the map's key
    // order.
    w.key("raw_types");
    w.begin_object();
    for (const auto& [name, count] : a.raw_types) w.field(name, count);
    w.end_object();
    w.field("opaque_history", a.opaque_history);
    w.field("complete_traversal", a.complete_traversal);
    // Bodies appear in the order analyze_model walked them, by entity index.
    array_member(w, "bodies", a.bodies);
    w.end_object();
}

}  // namespace plenwick::inspect

// JSON of the document inventory: compact, every key present, record order.
#include "inspect/document_inventory.hpp"
#include "storage/property/property_json.hpp"

namespace plenwick::inspect {

namespace {

// Writers for this file's own records stay in an anonymous namespace; `write_array` below finds
// them by ordinary lookup because they are declared first.
void write_json(JsonWriter& w, const DocumentIdentification& id) {
    w.begin_object();
    w.field("kind", id.kind);
    w.field("status", id.status);
    w.field("basis", id.basis);
    w.field("root_clsid", id.root_clsid);
    w.end_object();
}

void write_json(JsonWriter& w, const DatabaseEntry& db) {
    w.begin_object();
    w.field("stream", db.stream);
    w.field("schema", db.schema);
    w.field("status", db.status);
    w.field("name", db.name);
    w.key("source");
    write_json(w, db.source);
    w.end_object();
}

void write_json(JsonWriter& w, const SegmentEntry& s) {
    w.begin_object();
    w.field("name", s.name);
    w.field("kind", s.kind);
    w.field("id", s.id);
    w.field("major", s.major);
    w.key("source");
    write_json(w, s.source);
    w.end_object();
}

// Raw data is hex-encoded. Streams refused before reading carry no bytes, while unsupported and
// malformed ones carry the bytes as read.
void write_json(JsonWriter& w, const RawPropertyStream& raw) {
    w.begin_object();
    w.key("source");
    write_json(w, raw.source);
    w.field("status", raw.status);
    w.key("raw_data");
    serialize_hex_bytes(raw.raw_data, w);
    w.end_object();
}

// Keys follow the order of the seven stage fields in the struct.
void write_json(JsonWriter& w, const StageStatuses& s) {
    w.begin_object();
    w.field("identification", s.identification);
    w.field("properties", s.properties);
    w.field("registry", s.registry);
    w.field("geometry", s.geometry);
    w.field("conversion", s.conversion);
    w.field("state", s.state);
    w.field("references", s.references);
    w.end_object();
}

}  // namespace

// Declared outside the anonymous namespace so other code can write a stream listing entry.
void write_json(JsonWriter& w, const StreamEntry& entry) {
    w.begin_object();
    w.field("path", entry.path);
    w.field("bytes", entry.bytes);
    w.end_object();
}

namespace {
// Element writers are found by argument-dependent lookup or, for this file's
// own records, declared above.
template <class T>
void write_array(JsonWriter& w, const std::vector<T>& items) {
    // Writes an array of any record type that has a `write_json` overload visible here.
    w.begin_array();
    for (const auto& item : items) write_json(w, item);
    w.end_array();
}
}  // namespace

// Keys follow the struct's member order. Each list is written as an array even when empty.
void write_json(JsonWriter& w, const DocumentInventory& inv) {
    w.begin_object();
    w.field("api_version", inv.api_version);
    w.key("identification");
    write_json(w, inv.identification);
    w.key("databases");
    write_array(w, inv.databases);
    w.key("segments");
    write_array(w, inv.segments);
    w.key("property_sets");
    write_array(w, inv.property_sets);
    w.key("unparsed_property_streams");
    write_array(w, inv.unparsed_property_streams);
    w.key("thumbnails");
    write_array(w, inv.thumbnails);
    w.key("diagnostics");
    write_array(w, inv.diagnostics);
    w.key("stages");
    write_json(w, inv.stages);
    w.key("geometry_profile");
    write_json(w, inv.geometry_profile);
    w.end_object();
}

}  // namespace plenwick::inspect

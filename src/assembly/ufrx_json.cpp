// JSON of a decoded /UFRxDoc: keys in declaration order, absent values as
// null, fixed-size byte groups (the save version, bytes16 values) as arrays
// of numbers rather than hex text.
#include "base/enum_words.hpp"
#include "assembly/json_arrays.hpp"
#include "assembly/ufrx_document.hpp"

namespace plenwick::assembly {

namespace {

// The words follow the enumerator order of UfrxStatus, because EnumWords::word indexes by the
// enum's value; `empty` maps to the empty string. A new enumerator needs a word in its place here
// and a larger count.
constexpr EnumWords<UfrxStatus, 4> kUfrxStatusWords{{"", "unavailable", "identity_only", "decoded_subset"}};

// Each span becomes one Evidence element through origin, which carries the source id and stream
// path; an empty vector writes [].
void write_spans(JsonWriter& w, const SpanOrigin& origin, const std::vector<StreamSpan>& spans) {
    w.begin_array();
    for (const StreamSpan& s : spans) origin.write(w, s);
    w.end_array();
}

// value goes through the PropertyValue writer, so it appears as a nested object with a type tag,
// not as a bare scalar.
void write_property(JsonWriter& w, const SpanOrigin& origin, const OccurrenceProperty& p) {
    w.begin_object();
    w.field("section_index", p.section_index);
    w.field("section_header", p.section_header);
    w.field("flag", p.flag);
    w.field("tag", p.tag);
    w.field("header_value", p.header_value);
    w.field("trailer_value", p.trailer_value);
    w.key("value");
    write_json(w, p.value);
    w.key("source");
    origin.write(w, p.source);
    w.end_object();
}

// title writes null when absent; properties keep their decoded order and write [] when there are
// none.
void write_occurrence(JsonWriter& w, const SpanOrigin& origin, const UfrxOccurrence& o) {
    w.begin_object();
    w.field("end_string_flag", o.end_string_flag);
    w.field("reference_id", o.reference_id);
    w.field("occurrence_id", o.occurrence_id);
    w.field("header_value", o.header_value);
    w.field("title", o.title);
    w.key("properties");
    w.begin_array();
    for (const OccurrenceProperty& p : o.properties) write_property(w, origin, p);
    w.end_array();
    w.key("source");
    origin.write(w, o.source);
    w.end_object();
}

// state_groups becomes an array of three-number arrays, such as [[1,2,3],[4,5,6]]; state always
// writes exactly two numbers, and the two member fields write null when absent.
void write_reference(JsonWriter& w, const SpanOrigin& origin, const UfrxReference& r) {
    w.begin_object();
    w.field("path", r.path);
    w.field("library_id", r.library_id);
    w.field("library_name", r.library_name);
    w.field("display_name", r.display_name);
    w.field("prefix_state", r.prefix_state);
    w.key("state_groups");
    w.begin_array();
    for (const auto& group : r.state_groups) write_number_array(w, group);
    w.end_array();
    w.key("state");
    write_number_array(w, r.state);
    w.field("document_id", r.document_id);
    w.field("database_id", r.database_id);
    w.field("reference_id", r.reference_id);
    w.field("occurrence_count", r.occurrence_count);
    w.field("version", r.version);
    w.field("flags", r.flags);
    w.field("member_name", r.member_name);
    w.field("member_factory_reference", r.member_factory_reference);
    w.key("source");
    origin.write(w, r.source);
    w.end_object();
}

}  // namespace

// A status value outside the four words reaches internal_fault through the table.
std::string_view word(UfrxStatus status) { return kUfrxStatusWords.word(status); }

// Each alternative writes a type key and then a value key, so IntegerValue{7} gives
// {"type":"integer","value":7}, and bytes16 gives sixteen numbers in stored order.
void write_json(JsonWriter& w, const PropertyValue& value) {
    struct Visitor {
        JsonWriter& w;
        void operator()(const std::string& s) const { w.field("type", "string"); w.field("value", s); }
        void operator()(ByteValue b) const { w.field("type", "byte"); w.field("value", b.value); }
        void operator()(IntegerValue i) const { w.field("type", "integer"); w.field("value", i.value); }
        void operator()(const Bytes16& b) const {
            w.field("type", "bytes16");
            w.key("value");
            write_number_array(w, b);
        }
    };
    // The object is opened and closed here, so each visitor overload only adds its two fields.
    w.begin_object();
    std::visit(Visitor{w}, value);
    w.end_object();
}

void write_json(JsonWriter& w, const UfrxDocument& doc, std::string_view source_id) {
    // Built once, so every span in the document shares the same source id and the /UFRxDoc stream
    // path.
    const SpanOrigin origin{source_id, kUfrxStreamPath};
    w.begin_object();
    w.field("status", doc.status);
    w.field("schema", doc.schema);
    w.key("sections");
    write_number_array(w, doc.sections);
    w.key("save_version");
    // The save version writes as eight numbers, or null when it was not decoded.
    if (doc.save_version) write_number_array(w, *doc.save_version);
    else w.null_value();
    w.field("document_id", doc.document_id);
    w.field("database_revision_id", doc.database_revision_id);
    w.field("original_filename", doc.original_filename);
    w.key("active_representation");
    // The pair writes as a two-element array [first, second], not as an object with keys.
    if (doc.active_representation) {
        w.begin_array();
        w.value(doc.active_representation->first);
        w.value(doc.active_representation->second);
        w.end_array();
    } else {
        w.null_value();
    }
    w.field("active_model_state", doc.active_model_state);
    w.field("secondary_representation", doc.secondary_representation);
    w.key("model_states");
    w.begin_array();
    for (const std::string& name : doc.model_states) w.value(name);
    w.end_array();
    w.key("model_state_records");
    write_spans(w, origin, doc.model_state_records);
    w.field("reference_count", doc.reference_count);
    w.field("occurrence_count", doc.occurrence_count);
    w.key("references");
    w.begin_array();
    for (const UfrxReference& r : doc.references) write_reference(w, origin, r);
    w.end_array();
    w.key("embedded_references");
    write_spans(w, origin, doc.embedded_references);
    w.key("occurrences");
    w.begin_array();
    for (const UfrxOccurrence& o : doc.occurrences) write_occurrence(w, origin, o);
    w.end_array();
    w.key("opaque_tail");
    // The tail is a single Evidence object, not an array, or null when absent.
    if (doc.opaque_tail) origin.write(w, *doc.opaque_tail);
    else w.null_value();
    w.end_object();
}

}  // namespace plenwick::assembly

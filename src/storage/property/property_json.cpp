/*
 * Writes property values, properties and sets as JSON objects. A set writes its header fields, its
 * evidence and each of its properties. A property writes its identity, status, value or null, raw
 * bytes and evidence. A value writes its kind word, then the fields of whichever payload
 * alternative it holds, and sequences recurse for each element.
 */
#include "storage/property/property_json.hpp"

#include <type_traits>

#include "base/diagnostic.hpp"

namespace plenwick::property {

namespace {

// Empty and null values add no fields, so their object holds only the kind.
void write_payload(JsonWriter& w, const EmptyValue&) {}
void write_payload(JsonWriter& w, const NullValue&) {}
void write_payload(JsonWriter& w, const SignedValue& v) { w.field("value", v.value); }
void write_payload(JsonWriter& w, const UnsignedValue& v) { w.field("value", v.value); }
void write_payload(JsonWriter& w, const FloatValue& v) { w.field("value", v.value); }
void write_payload(JsonWriter& w, const BoolValue& v) { w.field("value", v.value); }
void write_payload(JsonWriter& w, const TextValue& v) { w.field("value", v.value); }
void write_payload(JsonWriter& w, const GuidValue& v) { w.field("value", v.value); }
// Filetime, date and currency stay as their stored numbers, under keys that name their unit, with
// no conversion.
void write_payload(JsonWriter& w, const FiletimeValue& v) { w.field("ticks_100ns", v.ticks_100ns); }
void write_payload(JsonWriter& w, const OleDateValue& v) { w.field("days", v.days); }
void write_payload(JsonWriter& w, const CurrencyValue& v) { w.field("scaled_value", v.scaled_value); }

// A decimal is written as its stored parts; no single number is formed from them.
void write_payload(JsonWriter& w, const DecimalValue& v) {
    w.field("low", v.low);
    w.field("high", v.high);
    w.field("scale", v.scale);
    w.field("negative", v.negative);
}

// Byte payloads are written as hex text under the key data.
void write_payload(JsonWriter& w, const BlobValue& v) {
    w.key("data");
    w.hex_value(v.data);
}

void write_payload(JsonWriter& w, const ClipboardValue& v) {
    w.field("format", v.format);
    w.key("data");
    w.hex_value(v.data);
}

// Dimensions and values are separate arrays, and each element is a full typed-value object written
// in vector order.
void write_payload(JsonWriter& w, const SequenceValue& v) {
    w.field("element_type", v.element_type);
    w.key("dimensions");
    w.begin_array();
    for (const ArrayDimension& d : v.dimensions) {
        w.begin_object();
        w.field("size", d.size);
        w.field("lower_bound", d.lower_bound);
        w.end_object();
    }
    w.end_array();
    w.key("values");
    w.begin_array();
    for (const TypedValue& element : v.values) write_json(w, element);
    w.end_array();
}

void write_payload(JsonWriter& w, const DictionaryValue& v) {
    w.key("entries");
    w.begin_array();
    for (const DictionaryEntry& e : v.entries) {
        w.begin_object();
        w.field("pid", e.pid);
        w.field("name", e.name);
        w.end_object();
    }
    w.end_array();
}

}  // namespace

void write_json(JsonWriter& w, const TypedValue& value) {
    w.begin_object();
    w.field("kind", value.kind());
    // std::visit picks the write_payload overload for the held alternative at compile time, so a
    // variant alternative without an overload here fails to compile.
    std::visit([&](const auto& payload) { write_payload(w, payload); }, value.payload);
    w.end_object();
}

void write_json(JsonWriter& w, const Property& p) {
    w.begin_object();
    w.field("pid", p.pid);
    w.field("name", p.name);
    w.field("semantic_name", p.semantic_name);
    w.field("type_code", p.type_code);
    w.field("status", p.status);
    w.key("value");
    // An absent value is written as null, so the key is always present.
    if (p.value) write_json(w, *p.value);
    else w.null_value();
    w.key("raw_data");
    w.hex_value(p.raw_data);
    w.key("source");
    plenwick::write_json(w, p.source);
    w.end_object();
}

void write_json(JsonWriter& w, const PropertySet& set) {
    w.begin_object();
    w.field("fmtid", set.fmtid);
    w.field("stream", set.stream);
    w.field("version", set.version);
    w.field("system_identifier", set.system_identifier);
    w.field("clsid", set.clsid);
    w.field("code_page", set.code_page);
    w.field("storage_scope", set.storage_scope);
    // state_binding is static, so every set writes the same word.
    w.field("state_binding", PropertySet::state_binding);
    w.field("status", set.status);
    w.key("source");
    plenwick::write_json(w, set.source);
    w.key("properties");
    w.begin_array();
    for (const Property& p : set.properties) write_json(w, p);
    w.end_array();
    w.end_object();
}

}  // namespace plenwick::property

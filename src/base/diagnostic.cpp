#include "base/diagnostic.hpp"

namespace plenwick {

Diagnostic new_diagnostic(std::string_view code, std::string_view severity, std::string_view message,
                          std::optional<Evidence> source) {
    return new_diagnostic_owned(code, severity, std::string(message), std::move(source));
}

Diagnostic new_diagnostic_owned(std::string_view code, std::string_view severity, std::string message,
                                std::optional<Evidence> source) {
    Diagnostic d;
    d.code = std::string(code);
    d.severity = std::string(severity);
    d.message = std::move(message);
    d.source = std::move(source);
    return d;
}

Diagnostic with_property_origin(Diagnostic diagnostic, std::string_view fmtid,
                                std::optional<std::uint32_t> pid) {
    diagnostic.fmtid = std::string(fmtid);
    diagnostic.pid = pid;
    return diagnostic;
}

Evidence new_evidence(const SharedText& source_id, std::string_view stream, std::uint64_t start_offset,
                      std::uint64_t end_offset) {
    Evidence e;
    e.source_id = source_id;
    e.stream = std::string(stream);
    e.start_offset = start_offset;
    e.end_offset = end_offset;
    return e;
}

void write_json(JsonWriter& w, const Evidence& e) {
    w.begin_object();
    w.field("source_id", e.source_id.view());
    w.field("stream", e.stream);
    w.field("byte_domain", e.byte_domain);
    w.field("start_offset", e.start_offset);
    w.field("end_offset", e.end_offset);
    w.end_object();
}

void write_json(JsonWriter& w, const GeometryProfile& p) {
    w.begin_object();
    w.field("rse_db_schema", p.rse_db_schema);
    w.field("segment_major", p.segment_major);
    w.field("sab_version", p.sab_version);
    w.end_object();
}

void write_json(JsonWriter& w, const Diagnostic& d) {
    w.begin_object();
    w.field("code", d.code);
    w.field("severity", d.severity);
    w.field("message", d.message);
    w.key("source");
    if (d.source) write_json(w, *d.source);
    else w.null_value();
    w.field("record", d.record);
    w.field("fmtid", d.fmtid);
    w.field("pid", d.pid);
    w.key("profile");
    if (d.profile) write_json(w, *d.profile);
    else w.null_value();
    w.end_object();
}

void serialize_hex_bytes(const std::optional<Bytes>& bytes, JsonWriter& w) {
    if (bytes) w.hex_value(*bytes);
    else w.null_value();
}

}  // namespace plenwick

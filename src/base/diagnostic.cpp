/*
 * Builds Diagnostic and Evidence records and writes them as JSON objects with a fixed key order.
 * new_diagnostic copies its borrowed message and hands it to new_diagnostic_owned, which moves the
 * message and the optional source into place.
 */
#include "base/diagnostic.hpp"

#include "base/json_members.hpp"

namespace plenwick {

Diagnostic new_diagnostic(std::string_view code, std::string_view severity, std::string_view message,
                          std::optional<Evidence> source) {
    return new_diagnostic_owned(code, severity, std::string(message), std::move(source));
}

Diagnostic new_diagnostic_owned(std::string_view code, std::string_view severity, std::string message,
                                std::optional<Evidence> source) {
    // record, fmtid, pid and profile stay unset here, for callers to fill after construction.
    Diagnostic d;
    d.code = std::string(code);
    d.severity = std::string(severity);
    d.message = std::move(message);
    d.source = std::move(source);
    return d;
}

Evidence new_evidence(std::string_view source_id, std::string_view stream, std::uint64_t start_offset,
                      std::uint64_t end_offset) {
    Evidence e;
    // byte_domain keeps its default "cfb_stream"; a caller that reads inflated or kernel bytes
    // sets it afterwards.
    e.source_id = std::string(source_id);
    e.stream = std::string(stream);
    e.start_offset = start_offset;
    e.end_offset = end_offset;
    return e;
}

void write_json(JsonWriter& w, const Evidence& e) {
    w.begin_object();
    w.field("source_id", e.source_id);
    w.field("stream", e.stream);
    w.field("byte_domain", e.byte_domain);
    w.field("start_offset", e.start_offset);
    w.field("end_offset", e.end_offset);
    w.end_object();
}

void write_json(JsonWriter& w, const Diagnostic& d) {
    w.begin_object();
    w.field("code", d.code);
    w.field("severity", d.severity);
    w.field("message", d.message);
    // source and profile are nested records written through record_member, while the scalar
    // optionals go through field.
    record_member(w, "source", d.source);
    w.field("record", d.record);
    w.field("fmtid", d.fmtid);
    w.field("pid", d.pid);
    record_member(w, "profile", d.profile);
    w.end_object();
}

void serialize_hex_bytes(const std::optional<Bytes>& bytes, JsonWriter& w) {
    // The bytes come first and the writer second, the reverse of the write_json overloads.
    if (bytes) w.hex_value(*bytes);
    else w.null_value();
}

}  // namespace plenwick

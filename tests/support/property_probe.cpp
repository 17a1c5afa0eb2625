#include "support/property_probe.hpp"

#include "base/json_writer.hpp"
#include "storage/property/property_json.hpp"
#include "storage/property/stream_reader.hpp"

namespace plenwick::testkit {

void PropertyProbe::add_stream(ByteView bytes, std::string_view path) {
    auto sets = property::read_property_set_stream(bytes, source_id_, path, budget_, diagnostics_);
    if (!sets.ok()) {
        stream_failures_.push_back({std::string(path), sets.error_text()});
        return;
    }
    for (property::PropertySet& set : *sets) {
        for (const property::Property& p : set.properties) {
            auto t = thumbnail::decode_thumbnail(set.fmtid, p);
            if (!t.ok()) thumbnail_failures_.push_back({set.stream, p.pid, t.error_text()});
            else if (t->has_value()) thumbnails_.push_back(std::move(**t));
        }
        sets_.push_back(std::move(set));
    }
}

std::string PropertyProbe::json() const {
    JsonWriter w;
    w.begin_object();
    w.key("property_sets");
    w.begin_array();
    for (const auto& s : sets_) property::write_json(w, s);
    w.end_array();
    w.key("stream_failures");
    w.begin_array();
    for (const auto& f : stream_failures_) {
        w.begin_object();
        w.field("stream", f.stream);
        w.field("message", f.message);
        w.end_object();
    }
    w.end_array();
    w.key("thumbnails");
    w.begin_array();
    for (const auto& t : thumbnails_) thumbnail::write_json(w, t);
    w.end_array();
    w.key("thumbnail_failures");
    w.begin_array();
    for (const auto& f : thumbnail_failures_) {
        w.begin_object();
        w.field("stream", f.stream);
        w.field("pid", f.pid);
        w.field("message", f.message);
        w.end_object();
    }
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (const auto& d : diagnostics_) write_json(w, d);
    w.end_array();
    w.end_object();
    return std::move(w).finish().value();
}

}  // namespace plenwick::testkit

/*
 * Gathers the decoded property sets, thumbnails and failures of a compound file's property-set
 * streams and renders them as one JSON object. probe_document first collects the matching stream
 * paths during the walk, then reads each one and hands it to add_stream. All streams share the
 * single budget and diagnostics list the probe holds, so limits used up by one stream apply to
 * later ones. Read and decode failures are recorded instead of returned, so one bad stream still
 * leaves the others reported.
 */
#include "support/property_probe.hpp"

#include "base/json_writer.hpp"
#include "cfb/compound_file.hpp"
#include "storage/stream_read.hpp"
#include "storage/property/property_json.hpp"
#include "storage/property/stream_paths.hpp"
#include "storage/property/stream_reader.hpp"

namespace plenwick::testkit {

void PropertyProbe::add_stream(ByteView bytes, std::string_view path) {
    // Decoding draws on the shared budget_ and appends to diagnostics_.
    auto sets = property::read_property_set_stream(bytes, source_id_, path, budget_, diagnostics_);
    if (!sets.ok()) {
        // A stream that fails to decode contributes no sets, only one failure entry carrying its
        // path.
        stream_failures_.push_back({std::string(path), sets.error_text()});
        return;
    }
    for (property::PropertySet& set : *sets) {
        for (const property::Property& p : set.properties) {
            // Every property of every set is tried. The result is an error, nothing for a property
            // that is not a thumbnail, or a thumbnail; only errors and thumbnails are recorded.
            auto t = thumbnail::decode_thumbnail(set.fmtid, p);
            if (!t.ok()) thumbnail_failures_.push_back({set.stream, p.pid, t.error_text()});
            else if (t->has_value()) thumbnails_.push_back(std::move(**t));
        }
        sets_.push_back(std::move(set));
    }
}

void PropertyProbe::add_unreadable(std::string_view path, std::string message) {
    stream_failures_.push_back({std::string(path), std::move(message)});
}

Result<PropertyProbe> probe_document(ByteView file, const Limits& limits) {
    PW_ASSIGN_OR_RETURN(cfb::CompoundFile cf, cfb::CompoundFile::open(file));
    std::vector<std::string> paths;
    PW_TRY(cf.walk([&](const cfb::Entry& e) -> Status {
        if (e.type == cfb::EntryType::stream && property::is_property_set_stream_path(e.path)) paths.push_back(e.path);
        return Ok{};
    }));
    PropertyProbe probe(limits);
    for (const std::string& path : paths) {
        // A stream over max_stream_bytes or otherwise unreadable becomes a stream failure instead
        // of failing the probe.
        auto bytes = read_stream_limited(cf, path, limits.max_stream_bytes);
        if (bytes.ok()) probe.add_stream(*bytes, path);
        else probe.add_unreadable(path, bytes.error_text());
    }
    return probe;
}

// Keys are written in a fixed order, with each list in the order its entries were added.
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

/*
 * Joins a span with its origin's source identifier, stream and byte domain. The result is either
 * an Evidence value or an Evidence object written straight to JSON, so records need to keep only
 * their offsets.
 */
#include "assembly/stream_span.hpp"

namespace plenwick::assembly {

Evidence SpanOrigin::evidence(StreamSpan span) const {
    Evidence e = new_evidence(source_id, stream, span.start, span.end);
    e.byte_domain = std::string(byte_domain);
    return e;
}

void SpanOrigin::write(JsonWriter& w, StreamSpan span) const {
    w.begin_object();
    w.field("source_id", source_id);
    w.field("stream", stream);
    w.field("byte_domain", byte_domain);
    w.field("start_offset", span.start);
    w.field("end_offset", span.end);
    w.end_object();
}

}  // namespace plenwick::assembly

/*
 * Maps occurrence statuses to their words and writes one AssemblyOccurrence as a JSON object,
 * writing null for an absent transform, identity or placement.
 */
#include "assembly/assembly_occurrence.hpp"

#include "base/enum_words.hpp"

namespace plenwick::assembly {

namespace {
// The words follow the OccurrenceStatus enumerators in order; a new enumerator needs a word at the
// same position and a larger count.
constexpr EnumWords<OccurrenceStatus, 6> kOccurrenceStatusWords{{
    "resolved", "ambiguous_occurrence", "unresolved_reference", "unresolved_identity", "unresolved_placement",
    "invalid_transform"}};
}

std::string_view word(OccurrenceStatus status) { return kOccurrenceStatusWords.word(status); }

void write_json(JsonWriter& w, const AssemblyOccurrence& o, std::string_view source_id) {
    w.begin_object();
    w.field("occurrence_id", o.occurrence_id);
    w.field("reference_id", o.reference_id);
    w.field("name", o.name);
    w.field("suppressed", o.suppressed);
    w.field("visible", o.visible);
    w.field("substitute", o.substitute);
    w.field("status", o.status);
    w.key("local_transform_mm");
    if (o.local_transform_mm) write_json(w, *o.local_transform_mm);
    else w.null_value();
    w.key("source");
    // The source span is written against /UFRxDoc of the named document, not against a segment
    // stream.
    SpanOrigin{source_id, kUfrxStreamPath}.write(w, o.source);
    w.key("identity");
    if (o.identity) write_json(w, *o.identity);
    else w.null_value();
    w.key("placement");
    if (o.placement) write_json(w, *o.placement);
    else w.null_value();
    w.end_object();
}

}  // namespace plenwick::assembly

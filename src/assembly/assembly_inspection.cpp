/*
 * Builds an AssemblyInspection for one admitted part or assembly. It checks the read pipeline's
 * kind, decodes /UFRxDoc and, for a fully decoded assembly, reads the segment records and joins
 * them to the UFRx occurrences. Each problem along the way becomes a warning in diagnostics rather
 * than an error. The final status word is derived from the UFRx status, the warnings and the
 * occurrence bindings. The JSON writers tie every span to the inspection's source id.
 */
#include "assembly/assembly_inspection.hpp"

#include <algorithm>

#include "assembly/assembly_records.hpp"
#include "assembly/occurrence_join.hpp"
#include "assembly/ufrx_decoder.hpp"
#include "base/digest.hpp"
#include "base/enum_words.hpp"
#include "inspect/read_document.hpp"
#include "storage/stream_read.hpp"

namespace plenwick::assembly {

namespace {

constexpr std::string_view kDocumentKindCode = "assembly.document_kind";
constexpr std::string_view kDocumentKindMessage = "only IPT/IAM saved references are admitted";
constexpr std::string_view kUfrxUnavailableCode = "assembly.ufrx_unavailable";
constexpr std::string_view kRecordsUnavailableCode = "assembly.records_unavailable";

// The words stand in the same order as the InspectionStatus enumerators, since a status is looked
// up by its position.
constexpr EnumWords<InspectionStatus, 3> kInspectionStatusWords{{"unavailable", "partial", "decoded_subset"}};

void warn(AssemblyInspection& inspection, std::string_view code, std::string message,
          std::optional<Evidence> source = std::nullopt) {
    inspection.diagnostics.push_back(new_diagnostic_owned(code, kSeverityWarning, std::move(message), std::move(source)));
}

// Only part and assembly kinds pass, and even those are refused when identification came out
// conflicting.
bool admitted_kind(const inspect::DocumentReadResult& read) {
    using inspect::DocumentKind;
    return (read.kind == DocumentKind::part || read.kind == DocumentKind::assembly) &&
           read.document.identification.status != inspect::IdentificationStatus::conflicting;
}

// Reads and decodes /UFRxDoc into the inspection; failures become warnings.
void decode_ufrx_stream(AssemblyInspection& inspection, const cfb::CompoundFile& file, const Limits& limits) {
    // The read is capped at the smaller of the stream and property byte limits.
    auto stream = read_stream_limited(file, kUfrxStreamPath, std::min(limits.max_stream_bytes, limits.max_property_bytes));
    if (!stream) {
        warn(inspection, kUfrxUnavailableCode, stream.error_text());
        return;
    }
    StructReader reader(*stream);
    const UfrxForm form = inspection.kind == inspect::DocumentKind::part ? UfrxForm::part : UfrxForm::assembly;
    Status decoded = decode_ufrx(reader, form, limits, inspection.ufrx);
    // The tail runs from where the decoder stopped to the stream end and is recorded whether or
    // not decoding succeeded; on failure the warning points at that same span.
    const StreamSpan tail{reader.pos(), reader.len()};
    inspection.ufrx.opaque_tail = tail;
    if (!decoded)
        warn(inspection, kUfrxUnavailableCode, decoded.error_text(),
             SpanOrigin{inspection.source_id, kUfrxStreamPath}.evidence(tail));
}

// Every UFRx occurrence, unbound, when the join did not run.
void list_unjoined_occurrences(AssemblyInspection& inspection) {
    // Each occurrence keeps its UFRx ids, title and span but gets no identity, placement or
    // transform, hence unresolved_identity.
    for (const UfrxOccurrence& o : inspection.ufrx.occurrences) {
        AssemblyOccurrence out;
        out.occurrence_id = o.occurrence_id;
        out.reference_id = o.reference_id;
        out.name = o.title;
        out.source = o.source;
        out.status = OccurrenceStatus::unresolved_identity;
        inspection.occurrences.push_back(std::move(out));
    }
}

InspectionStatus status_of(const AssemblyInspection& inspection) {
    const UfrxStatus ufrx = inspection.ufrx.status;
    // Any UFRx status other than identity_only or decoded_subset makes the whole inspection
    // unavailable, whatever its occurrences.
    if (ufrx != UfrxStatus::identity_only && ufrx != UfrxStatus::decoded_subset) return InspectionStatus::unavailable;
    // Any warning, including those the record reader appended, or a single unbound occurrence
    // downgrades to partial. An empty occurrence list counts as all resolved.
    if (!inspection.diagnostics.empty() || !all_occurrences_resolved(inspection.occurrences))
        return InspectionStatus::partial;
    return InspectionStatus::decoded_subset;
}

}  // namespace

std::string_view word(InspectionStatus status) { return kInspectionStatusWords.word(status); }

bool all_occurrences_resolved(const std::vector<AssemblyOccurrence>& occurrences) {
    return std::ranges::all_of(occurrences,
                               [](const AssemblyOccurrence& o) { return o.status == OccurrenceStatus::resolved; });
}

AssemblyInspection inspect_admitted_assembly(const inspect::AdmittedDocument& admitted, ByteView data,
                                             const Limits& limits) {
    const inspect::DocumentReadResult& read = admitted.result;
    AssemblyInspection inspection;
    inspection.source_id = read.source_id;
    // The digest is taken before the kind check, so even a refused document carries it.
    inspection.source_sha256 = sha256_hex(data);
    inspection.kind = read.kind;
    // A refused kind returns with only this warning; ufrx stays default and status keeps its
    // default, unavailable.
    if (!admitted_kind(read)) {
        warn(inspection, kDocumentKindCode, std::string(kDocumentKindMessage));
        return inspection;
    }
    decode_ufrx_stream(inspection, *admitted.file, limits);
    // Segment records are read only for an assembly whose UFRx decoded fully; parts and
    // identity_only assemblies get just the unjoined listing.
    if (inspection.kind == inspect::DocumentKind::assembly && inspection.ufrx.status == UfrxStatus::decoded_subset) {
        auto records = read_assembly_records(*admitted.file, read, limits, inspection.diagnostics);
        // When the records cannot be read, the warning is added and no join runs, so the
        // occurrences come from the unjoined listing below.
        if (records) join_assembly_occurrences(inspection, std::move(*records));
        else warn(inspection, kRecordsUnavailableCode, records.error_text());
    }
    // This runs when the join was skipped or failed, and also when it left the occurrence list
    // empty.
    if (inspection.occurrences.empty()) list_unjoined_occurrences(inspection);
    inspection.status = status_of(inspection);
    return inspection;
}

Result<AssemblyInspection> inspect_assembly_document(ByteView data, std::string_view source_id,
                                                     const Limits& limits) {
    // The read pipeline without candidates; its compound file serves the
    // reads of the inspection, so the document is opened once.
    PW_ASSIGN_OR_RETURN(inspect::AdmittedDocument admitted, inspect::admit_document(data, source_id, limits));
    return inspect_admitted_assembly(admitted, data, limits);
}

void write_json(JsonWriter& w, const AssemblyInspection& inspection) {
    w.begin_object();
    w.field("api_version", inspection.api_version);
    w.field("source_id", inspection.source_id.view());
    w.field("source_sha256", inspection.source_sha256);
    w.field("kind", inspection.kind);
    w.field("status", inspection.status);
    w.field("current_state", inspection.current_state);
    w.key("ufrx");
    write_json(w, inspection.ufrx, inspection.source_id);
    w.key("occurrences");
    w.begin_array();
    for (const AssemblyOccurrence& o : inspection.occurrences) write_json(w, o, inspection.source_id);
    w.end_array();
    w.key("diagnostics");
    w.begin_array();
    for (const Diagnostic& d : inspection.diagnostics) write_json(w, d);
    w.end_array();
    w.end_object();
}

Result<std::string> serialize_assembly_inspection(const AssemblyInspection& inspection) {
    JsonWriter w;
    write_json(w, inspection);
    return std::move(w).finish();
}

}  // namespace plenwick::assembly

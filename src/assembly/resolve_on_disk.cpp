// The resolution with the real inspector: each loaded document is inspected
// as inspect_assembly inspects it, the inspection's JSON is kept for the
// result, and the resolver keeps only what it walks by.
#include "assembly/assembly_inspection.hpp"
#include "assembly/resolution.hpp"

namespace plenwick::assembly {
namespace {

// Copies the ids, flags and transform but moves the name, so `o` keeps no usable name afterwards.
// The status is carried across in its word form and turned back through
// instance_resolution_from_word.
PlacedOccurrence placed_occurrence(AssemblyOccurrence& o) {
    PlacedOccurrence p;
    p.occurrence_id = o.occurrence_id;
    p.reference_id = o.reference_id;
    p.name = std::move(o.name);
    p.status = *instance_resolution_from_word(word(o.status));
    p.suppressed = o.suppressed;
    p.visible = o.visible;
    p.substitute = o.substitute;
    p.local_transform_mm = o.local_transform_mm;
    return p;
}

// Any inspection error returns before a LoadedDocument is built, so a document is either fully
// converted or not loaded at all.
Result<LoadedDocument> inspect_for_resolution(ByteView bytes, std::string_view source_id, const Limits& limits) {
    PW_ASSIGN_OR_RETURN(AssemblyInspection inspection, inspect_assembly_document(bytes, source_id, limits));
    LoadedDocument d;
    // The JSON must be produced here, before the moves below empty the inspection's strings and
    // vectors.
    PW_ASSIGN_OR_RETURN(d.json, serialize_assembly_inspection(inspection));
    UfrxDocument& ufrx = inspection.ufrx;
    d.kind = inspection.kind;
    d.decoded_subset = inspection.status == InspectionStatus::decoded_subset;
    // Both identity_only (a part, whose decoding stops after the header) and decoded_subset admit
    // the identity; any other status does not.
    d.identity_admitted = ufrx.status == UfrxStatus::identity_only || ufrx.status == UfrxStatus::decoded_subset;
    d.source_sha256 = std::move(inspection.source_sha256);
    d.document_id = std::move(ufrx.document_id);
    d.active_representation = std::move(ufrx.active_representation);
    d.secondary_representation = std::move(ufrx.secondary_representation);
    d.model_states = std::move(ufrx.model_states);
    d.active_model_state = std::move(ufrx.active_model_state);
    d.references.reserve(ufrx.references.size());
    for (UfrxReference& r : ufrx.references)
        d.references.push_back({r.reference_id, std::move(r.path), std::move(r.document_id)});
    d.occurrences.reserve(inspection.occurrences.size());
    for (AssemblyOccurrence& o : inspection.occurrences) d.occurrences.push_back(placed_occurrence(o));
    return d;
}

}  // namespace

Result<AssemblyResolution> resolve_assembly_on_disk(const std::string& root_path, const Limits& limits,
                                                    const ResolveOptions& options) {
    // The same resolution as resolve_assembly_with, run with inspect_for_resolution as the
    // inspector for every loaded document.
    return resolve_assembly_with(root_path, limits, options, DocumentInspector(inspect_for_resolution));
}

}  // namespace plenwick::assembly

/*
 * Runs one fixed-assembly write from specification to checked bytes.
 * encode_fixed_assembly_document parses the specification, prepares every part input, builds the
 * outline and plan, then calls write_fixed_assembly. That function checks the plan, allocates the
 * profile, encodes the streams and writes the container. It returns bytes only after
 * verify_written_assembly has reinspected them against the plan.
 */
#include "write/assembly/fixed_assembly_writer.hpp"

#include <vector>

#include "assembly/assembly_inspection.hpp"
#include "base/limits.hpp"
#include "inspect/document_inventory.hpp"
#include "write/assembly/assembly_allocation.hpp"
#include "write/assembly/iam_document_streams.hpp"
#include "write/assembly/assembly_spec.hpp"
#include "write/assembly/part_input.hpp"

namespace plenwick::write {

Result<FixedAssembly> encode_fixed_assembly_document(std::string_view specification, std::span<const PartInput> parts,
                                                     const GuidSource& guids) {
    PW_ASSIGN_OR_RETURN(AssemblySpec spec, parse_assembly_spec(specification));
    // The count is checked before any part is prepared, so a bad count fails without reading part
    // data.
    if (spec.occurrences.empty() || spec.occurrences.size() > kMaxIamOccurrences)
        return Error(std::string(kExpectedOccurrences));
    std::vector<AuthoredPart> bound;
    bound.reserve(parts.size());
    for (const PartInput& input : parts) {
        PW_ASSIGN_OR_RETURN(AuthoredPart part, prepare_part_input(input.filename, input.data));
        bound.push_back(std::move(part));
    }
    PW_ASSIGN_OR_RETURN(AssemblyOutline outline, new_assembly_plan(spec.name));
    PW_TRY(set_plan_part_number(outline, spec.part_number));
    // Marks the inputs that some occurrence refers to; an input placed by several occurrences
    // becomes one definition because its path repeats.
    std::vector<bool> used(bound.size(), false);
    for (const SpecOccurrence& occurrence : spec.occurrences) {
        // Indices are 0-based into parts, so an index equal to parts.size() already fails.
        if (occurrence.part >= bound.size()) return Error(std::string(kInvalidOccurrencePart));
        used[occurrence.part] = true;
        PW_TRY(add_plan_occurrence(outline, bound[occurrence.part], occurrence.name));
    }
    // Every input part must be placed at least once.
    if (std::ranges::find(used, false) != used.end()) return Error(std::string(kUnusedPartInput));
    PW_ASSIGN_OR_RETURN(AssemblyPlan plan, assign_segment_roles(outline, guids));
    PW_ASSIGN_OR_RETURN(Bytes document, write_fixed_assembly(plan));
    return FixedAssembly{std::move(document), serialize_assembly_report(plan)};
}

Result<Bytes> write_fixed_assembly(const AssemblyPlan& plan) {
    PW_TRY(check_fixed_assembly_plan(plan));
    PW_ASSIGN_OR_RETURN(AssemblyAllocation allocation, allocate_fixed_assembly(plan));
    PW_ASSIGN_OR_RETURN(OutputStreams streams, encode_assembly_wire(allocation, plan));
    PW_ASSIGN_OR_RETURN(Bytes document, write_output_container(std::move(streams), inspect::kAssemblyClsid));
    // Bytes that fail the independent inspection are not returned; the inspection's error is
    // returned instead.
    PW_TRY(verify_written_assembly(document, plan));
    return document;
}

Status verify_written_assembly(ByteView document, const AssemblyPlan& plan) {
    PW_ASSIGN_OR_RETURN(assembly::AssemblyInspection inspection,
                        assembly::inspect_assembly_document(document, "authored-assembly", Limits::hard()));
    InspectedAssembly seen;
    seen.is_assembly = inspection.kind == inspect::DocumentKind::assembly;
    // Only the diagnostic count is kept, and check_inspected_assembly requires it to be zero.
    seen.diagnostics = inspection.diagnostics.size();
    seen.document_id = inspection.ufrx.document_id;
    for (const assembly::UfrxReference& r : inspection.ufrx.references)
        seen.references.push_back({r.reference_id, r.document_id});
    for (const assembly::UfrxOccurrence& o : inspection.ufrx.occurrences)
        seen.occurrences.push_back({o.occurrence_id, o.reference_id, o.title});
    return check_inspected_assembly(seen, plan);
}

}  // namespace plenwick::write

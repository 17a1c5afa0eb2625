/*
 * Reads a compound document in two stages. admit_document checks the limits and the identifier,
 * opens the CFB permissively, lists its streams, requires either the segment registry stream or a
 * recognised root CLSID, and builds the document inventory. read_admitted_document optionally
 * scans kernel candidates and, when geometry is wanted, extracts the selected geometry, turning an
 * extraction failure into a warning instead of an error. read_document chains the two stages, and
 * the three entry points below fix which optional stages run.
 */
#include "inspect/read_document.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "base/hex.hpp"
#include "inspect/candidate_inventory.hpp"
#include "inspect/candidate_selection.hpp"
#include "inspect/evidence_domains.hpp"
#include "inspect/geometry_extraction.hpp"
#include "storage/rse/storage_name.hpp"

namespace plenwick::inspect {

namespace {

constexpr std::string_view kExtractionFailedCode = "geometry.extraction_failed";

// Every stream in walk order, refusing a directory that lists more than
// `max_streams` streams before the whole directory is seen.
Result<std::vector<StreamEntry>> list_streams(const cfb::CompoundFile& file, std::uint64_t max_streams) {
    std::vector<StreamEntry> streams;
    // The callback runs for every entry, not only streams, and returning an error stops the walk.
    PW_TRY(file.walk([&](const cfb::Entry& entry) -> Status {
        if (entry.type == cfb::EntryType::stream) {
            std::string path = entry.path;
            // Only a path without a backslash keeps the entry id, and a nested path stores 0;
            // backslashes become '/' just after, so this check must come first.
            const bool stored_path = path.find('\\') == std::string::npos;
            std::replace(path.begin(), path.end(), '\\', '/');
            streams.push_back({std::move(path), entry.size, stored_path ? entry.id : 0});
        }
        // Checked after each entry, so the walk fails as soon as one stream too many is listed:
        // with max_streams 2, the third stream fails it.
        if (streams.size() > max_streams) return Error("CFB stream count limit exceeded");
        return Ok{};
    }));
    return streams;
}

bool lists_registry(const std::vector<StreamEntry>& streams) {
    return std::any_of(streams.begin(), streams.end(),
                       [](const StreamEntry& s) { return s.path == rse::kSegmentRegistryPath; });
}

// The warning a failed extraction leaves, pointing at the selected carrier's
// SAB body when a candidate had been chosen.
void record_extraction_failure(DocumentReadResult& result, const std::string& text) {
    DocumentInventory& document = result.document;
    Diagnostic d = new_diagnostic(kExtractionFailedCode, kSeverityWarning, text);
    // When a carrier had been chosen, the diagnostic points at its kernel bytes and the geometry
    // stage rises from unavailable to carrier_selected.
    d.profile = document.geometry_profile;
    if (result.carrier) {
        const KernelCarrier& c = *result.carrier;
        d.source = inflated_evidence(result.source_id, c.stream, c.kernel_offset, c.kernel_end);
        d.record = c.record_ordinal;
        document.stages.geometry = GeometryStage::carrier_selected;
    }
    document.diagnostics.push_back(std::move(d));
    // The same text is also kept as a plain string in result.diagnostics.
    result.diagnostics.push_back(text);
}

}  // namespace

Result<AdmittedDocument> admit_document(ByteView data, std::string_view source_id, const Limits& limits) {
    PW_TRY(validate_limits(limits));
    // The limits, the identifier and the file size are all checked before any CFB parsing.
    if (source_id.empty()) return Error("source identifier is empty");
    if (data.size() > limits.max_file_bytes) return Error("file byte limit exceeded");
    auto opened = cfb::CompoundFile::open(data, cfb::OpenMode::permissive);
    if (!opened) return Error(fmt::format("CFB: {}", opened.error_text()));
    auto file = std::make_shared<const cfb::CompoundFile>(std::move(*opened));
    std::string root_clsid = format_guid(file->root_clsid());
    PW_ASSIGN_OR_RETURN(std::vector<StreamEntry> streams, list_streams(*file, limits.max_streams));
    // A document passes with either the registry stream or a root CLSID that kind_of_root_clsid
    // accepts.
    if (!lists_registry(streams) && !kind_of_root_clsid(root_clsid))
        return Error("CFB has no Inventor segment registry");

    // The one copy of the caller's identifier; every record of the result shares it.
    const SharedText shared_id(std::string{source_id});
    InventoryOutcome inventory = inventory_document(*file, shared_id, root_clsid, streams, limits);
    AdmittedDocument admitted;
    DocumentReadResult& result = admitted.result;
    result.source_id = shared_id;
    result.root_clsid = std::move(root_clsid);
    result.kind = inventory.inventory.identification.kind;
    result.streams = std::move(streams);
    result.document = std::move(inventory.inventory);
    admitted.file = std::move(file);
    admitted.registry = std::move(inventory.registry);
    return admitted;
}

DocumentReadResult read_admitted_document(AdmittedDocument admitted, ByteView data, const Limits& limits,
                                          bool want_geometry, bool want_candidates,
                                          const SelectionRequest& selection) {
    DocumentReadResult& result = admitted.result;
    // Without candidates, the admitted inventory is returned unchanged and geometry is never
    // attempted.
    if (!want_candidates) return std::move(result);
    // With no geometry wanted, retention is none, so candidate tables are not kept.
    const TableRetention retention =
        want_geometry ? retention_for(selection, result.kind) : TableRetention{TableRetention::Mode::none, {}};
    CandidateScan scan = build_candidate_inventory(data, *admitted.file, result, admitted.registry, limits, retention);
    if (want_geometry) {
        // The stage is set to unavailable before extraction runs; a failure raises it to
        // carrier_selected only when a carrier had been chosen.
        result.document.stages.geometry = GeometryStage::unavailable;
        Status extracted = extract_selected_geometry(result, scan, limits.max_records, selection);
        if (!extracted) record_extraction_failure(result, extracted.error_text());
    }
    // Moved only after extraction, which reads the scan.
    result.geometry = std::move(scan.inventory);
    return std::move(result);
}

Result<DocumentReadResult> read_document(ByteView data, std::string_view source_id, const Limits& limits,
                                         bool want_geometry, bool want_candidates, const SelectionRequest& selection) {
    PW_ASSIGN_OR_RETURN(AdmittedDocument admitted, admit_document(data, source_id, limits));
    return read_admitted_document(std::move(admitted), data, limits, want_geometry, want_candidates, selection);
}

Result<DocumentReadResult> read_document_with_geometry(ByteView data, std::string_view source_id,
                                                       const Limits& limits, const SelectionRequest& selection) {
    return read_document(data, source_id, limits, true, true, selection);
}

// Candidates without geometry: tables are scanned but not retained, and the selection is empty.
Result<DocumentReadResult> inspect_document_with_candidates(ByteView data, std::string_view source_id,
                                                            const Limits& limits) {
    return read_document(data, source_id, limits, false, true, SelectionRequest{});
}

// Neither optional stage runs; only admission and the document inventory.
Result<DocumentReadResult> inspect_document(ByteView data, std::string_view source_id, const Limits& limits) {
    return read_document(data, source_id, limits, false, false, SelectionRequest{});
}

}  // namespace plenwick::inspect

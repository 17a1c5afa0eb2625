// The one road by which a byte document enters the system: limits, opening
// as a compound file, the stream listing, admission, the inventory, and for
// parts the stored kernel candidates and the selected stored model.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "inspect/read_result.hpp"
#include "storage/rse/registry.hpp"

namespace plenwick::inspect {

// An admitted document: the read result built up to its inventory, the
// compound file it is read through, and the decoded registry entries.
struct AdmittedDocument {
    DocumentReadResult result;
    std::shared_ptr<const cfb::CompoundFile> file;
    std::vector<rse::RegistryEntry> registry;
};

// Limits, source identifier, size, opening, listing, admission and
// inventory; the first failure is the one error text.
Result<AdmittedDocument> admit_document(ByteView data, std::string_view source_id, const Limits& limits);

// The whole pipeline: admission and inventory, then on request the kernel
// candidate scan and, with geometry, the selected stored model. Failures
// after admission are reported inside the result.
Result<DocumentReadResult> read_document(ByteView data, std::string_view source_id, const Limits& limits,
                                         bool want_geometry, bool want_candidates, const SelectionRequest& selection);

// read_document's steps after admission, on a document admit_document
// returned for `data`; nothing after admission ends the call.
DocumentReadResult read_admitted_document(AdmittedDocument admitted, ByteView data, const Limits& limits,
                                          bool want_geometry, bool want_candidates,
                                          const SelectionRequest& selection);

// `read`: candidates and geometry.
Result<DocumentReadResult> read_document_with_geometry(ByteView data, std::string_view source_id,
                                                       const Limits& limits, const SelectionRequest& selection);
// `inspect` with candidates: the scan, no selection.
Result<DocumentReadResult> inspect_document_with_candidates(ByteView data, std::string_view source_id,
                                                            const Limits& limits);
// `inspect` without candidates.
Result<DocumentReadResult> inspect_document(ByteView data, std::string_view source_id, const Limits& limits);

}  // namespace plenwick::inspect

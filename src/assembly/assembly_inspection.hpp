// inspect_assembly_document: one part or assembly document as a member of an
// assembly structure. The document is classified by the read pipeline; a
// document of another kind, a missing or undecodable /UFRxDoc and every
// segment or join problem become status words and warnings. Only a document
// the read pipeline refuses ends the call with an error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_occurrence.hpp"
#include "assembly/ufrx_document.hpp"
#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "inspect/read_document.hpp"
#include "inspect/status_words.hpp"

namespace plenwick::assembly {

enum class InspectionStatus { unavailable, partial, decoded_subset };
std::string_view word(InspectionStatus status);

inline constexpr std::uint32_t kAssemblyApiVersion = 1;

struct AssemblyInspection {
    std::uint32_t api_version = kAssemblyApiVersion;
    SharedText source_id;  // the read's one copy
    std::string source_sha256;
    inspect::DocumentKind kind = inspect::DocumentKind::unknown;  // as the read pipeline classified it
    InspectionStatus status = InspectionStatus::unavailable;
    std::string current_state = "unverified";
    UfrxDocument ufrx;
    std::vector<AssemblyOccurrence> occurrences;
    std::vector<Diagnostic> diagnostics;
};

Result<AssemblyInspection> inspect_assembly_document(ByteView data, std::string_view source_id,
                                                     const Limits& limits);
// The same on a document the read pipeline has admitted over `data`, which
// then cannot fail.
AssemblyInspection inspect_admitted_assembly(const inspect::AdmittedDocument& admitted, ByteView data,
                                             const Limits& limits);

// True when every occurrence is "resolved" (also for none).
bool all_occurrences_resolved(const std::vector<AssemblyOccurrence>& occurrences);

void write_json(JsonWriter& w, const AssemblyInspection& inspection);
// The compact JSON text, or the writer's failure.
Result<std::string> serialize_assembly_inspection(const AssemblyInspection& inspection);

}  // namespace plenwick::assembly

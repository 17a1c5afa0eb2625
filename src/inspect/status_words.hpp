// The status words and kinds of a document read. Code branches on these
// enums; the JSON writer writes each one's word from its table in
// status_words.cpp, so a misspelt word cannot compile.
#pragma once

#include <string_view>

namespace plenwick::inspect {

enum class DocumentKind { unknown, part, assembly, drawing, presentation };
enum class IdentificationStatus { unknown, identified, conflicting };
enum class IdentificationBasis { unresolved, observed_root_clsid, rse_registry };
enum class DatabaseStatus { unavailable, decoded, unsupported };
enum class RawStreamStatus { unavailable, unsupported, malformed };

// The seven stages of a document inventory, each with its own words.
enum class PropertiesStage { missing, decoded, partial };
enum class RegistryStage { unavailable, decoded };
enum class GeometryStage { not_attempted, unavailable, carrier_selected, decoded_subset };
enum class ConversionStage { not_attempted };
enum class StateStage { unresolved };
enum class ReferencesStage { not_decoded };

// The candidate scan.
enum class ScanStatus { not_scanned, complete, partial };
enum class CandidateSegmentStatus {
    bulk_only, unavailable, unregistered, ambiguous_owner, identity_conflict, identity_only, unsupported, framed
};
enum class TableStatus { unavailable, solved_table, history_only };
enum class ProfileStatus { unverified, supported_stored_table, unsupported };
enum class HistoryReplay { not_attempted, required_unimplemented };

// Stored-candidate selection.
enum class SelectionPolicy { not_requested, require_current_state, explicit_candidate, sole_stored_table };
enum class SelectionStatus {
    not_requested, selected, unavailable, state_unverified, not_found, database_unresolved, incomplete, ambiguous
};
enum class SelectionBasis { user_requested_stored_candidate, sole_structurally_located_stored_candidate };

enum class ReadStatus { geometry_unavailable, decoded_subset };

std::string_view word(DocumentKind v);
std::string_view word(IdentificationStatus v);
std::string_view word(IdentificationBasis v);
std::string_view word(DatabaseStatus v);
std::string_view word(RawStreamStatus v);
std::string_view word(PropertiesStage v);
std::string_view word(RegistryStage v);
std::string_view word(GeometryStage v);
std::string_view word(ConversionStage v);
std::string_view word(StateStage v);
std::string_view word(ReferencesStage v);
std::string_view word(ScanStatus v);
std::string_view word(CandidateSegmentStatus v);
std::string_view word(TableStatus v);
std::string_view word(ProfileStatus v);
std::string_view word(HistoryReplay v);
std::string_view word(SelectionPolicy v);
std::string_view word(SelectionStatus v);
std::string_view word(SelectionBasis v);
std::string_view word(ReadStatus v);

}  // namespace plenwick::inspect

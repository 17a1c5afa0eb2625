/*
 * Maps each status and kind enum of a document read to the word its JSON output carries. There is
 * one table per enum and one word() overload per table. Each table's size argument equals its
 * enum's enumerator count, and its words follow the enumerators' declaration order in
 * status_words.hpp. Adding, removing or moving an enumerator therefore needs the same change in
 * its table here.
 */
#include "inspect/status_words.hpp"

#include "base/enum_words.hpp"

namespace plenwick::inspect {

namespace {

// Five words for five kinds, in declaration order: unknown, part, assembly, drawing, presentation.
// A kind added to the enum without a word here breaks that pairing.
constexpr EnumWords<DocumentKind, 5> kDocumentKinds{{"unknown", "part", "assembly", "drawing", "presentation"}};
constexpr EnumWords<IdentificationStatus, 3> kIdentificationStatuses{{"unknown", "identified", "conflicting"}};
constexpr EnumWords<IdentificationBasis, 3> kIdentificationBases{
    {"unresolved", "observed_root_clsid", "rse_registry"}};
constexpr EnumWords<DatabaseStatus, 3> kDatabaseStatuses{{"unavailable", "decoded", "unsupported"}};
constexpr EnumWords<RawStreamStatus, 3> kRawStreamStatuses{{"unavailable", "unsupported", "malformed"}};
constexpr EnumWords<PropertiesStage, 3> kPropertiesStages{{"missing", "decoded", "partial"}};
constexpr EnumWords<RegistryStage, 2> kRegistryStages{{"unavailable", "decoded"}};
// GeometryStage has four enumerators, so this table holds four words, ending with decoded_subset.
constexpr EnumWords<GeometryStage, 4> kGeometryStages{
    {"not_attempted", "unavailable", "carrier_selected", "decoded_subset"}};
// These three stage enums each have one enumerator, so their tables hold one word and those stages
// can write only that word.
constexpr EnumWords<ConversionStage, 1> kConversionStages{{"not_attempted"}};
constexpr EnumWords<StateStage, 1> kStateStages{{"unresolved"}};
constexpr EnumWords<ReferencesStage, 1> kReferencesStages{{"not_decoded"}};
constexpr EnumWords<ScanStatus, 3> kScanStatuses{{"not_scanned", "complete", "partial"}};
// Eight words, one for each CandidateSegmentStatus enumerator from bulk_only to framed. Only their
// order ties a word to its status, so the two lists must be kept in step.
constexpr EnumWords<CandidateSegmentStatus, 8> kCandidateSegmentStatuses{
    {"bulk_only", "unavailable", "unregistered", "ambiguous_owner", "identity_conflict", "identity_only",
     "unsupported", "framed"}};
constexpr EnumWords<TableStatus, 3> kTableStatuses{{"unavailable", "solved_table", "history_only"}};
constexpr EnumWords<ProfileStatus, 3> kProfileStatuses{{"unverified", "supported_stored_table", "unsupported"}};
constexpr EnumWords<HistoryReplay, 2> kHistoryReplays{{"not_attempted", "required_unimplemented"}};
constexpr EnumWords<SelectionPolicy, 4> kSelectionPolicies{
    {"not_requested", "require_current_state", "explicit_candidate", "sole_stored_table"}};
// Eight selection statuses, in the order they are declared. not_requested comes first here as it
// does in the enum.
constexpr EnumWords<SelectionStatus, 8> kSelectionStatuses{
    {"not_requested", "selected", "unavailable", "state_unverified", "not_found", "database_unresolved",
     "incomplete", "ambiguous"}};
// Two bases, matching the two SelectionBasis enumerators in order.
constexpr EnumWords<SelectionBasis, 2> kSelectionBases{
    {"user_requested_stored_candidate", "sole_structurally_located_stored_candidate"}};
constexpr EnumWords<ReadStatus, 2> kReadStatuses{{"geometry_unavailable", "decoded_subset"}};

}  // namespace

// Each overload asks its own enum's table for the value's word. The overload set lets any of these
// enums be written by calling word() without naming a table.
std::string_view word(DocumentKind v) { return kDocumentKinds.word(v); }
std::string_view word(IdentificationStatus v) { return kIdentificationStatuses.word(v); }
std::string_view word(IdentificationBasis v) { return kIdentificationBases.word(v); }
std::string_view word(DatabaseStatus v) { return kDatabaseStatuses.word(v); }
std::string_view word(RawStreamStatus v) { return kRawStreamStatuses.word(v); }
std::string_view word(PropertiesStage v) { return kPropertiesStages.word(v); }
std::string_view word(RegistryStage v) { return kRegistryStages.word(v); }
std::string_view word(GeometryStage v) { return kGeometryStages.word(v); }
std::string_view word(ConversionStage v) { return kConversionStages.word(v); }
std::string_view word(StateStage v) { return kStateStages.word(v); }
std::string_view word(ReferencesStage v) { return kReferencesStages.word(v); }
std::string_view word(ScanStatus v) { return kScanStatuses.word(v); }
std::string_view word(CandidateSegmentStatus v) { return kCandidateSegmentStatuses.word(v); }
std::string_view word(TableStatus v) { return kTableStatuses.word(v); }
std::string_view word(ProfileStatus v) { return kProfileStatuses.word(v); }
std::string_view word(HistoryReplay v) { return kHistoryReplays.word(v); }
std::string_view word(SelectionPolicy v) { return kSelectionPolicies.word(v); }
std::string_view word(SelectionStatus v) { return kSelectionStatuses.word(v); }
std::string_view word(SelectionBasis v) { return kSelectionBases.word(v); }
std::string_view word(ReadStatus v) { return kReadStatuses.word(v); }

}  // namespace plenwick::inspect

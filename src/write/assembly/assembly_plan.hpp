// The fixed assembly to write: the bound input parts, the outline that the
// specification's names and occurrences build, and the plan with its eight
// segment roles and fresh identities. The plan is also the writer's report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "write/guid_source.hpp"

namespace plenwick::write {

inline constexpr std::string_view kIamProfileName = "inventor-iam-rse31-fixed-parts-v1";
inline constexpr std::size_t kMaxIamOccurrences = 32;

inline constexpr std::string_view kIamNameInvalid = "IAM name must contain 1..255 UTF-16 units without NUL";
inline constexpr std::string_view kIamOccurrenceNames = "IAM requires at most 32 uniquely named occurrences";
inline constexpr std::string_view kConflictingFilenames = "conflicting Windows IPT filenames";
inline constexpr std::string_view kConflictingIdentity = "conflicting IPT bytes with the same document identity";
inline constexpr std::string_view kUnsupportedIamProfile = "unsupported IAM profile or placement count";
inline constexpr std::string_view kInvalidIamIdentity = "invalid or colliding IAM identity";
inline constexpr std::string_view kInvalidSegmentRoles = "invalid IAM segment roles";
inline constexpr std::string_view kDistinctDefinitions = "IAM encoding requires distinct authored IPT definitions";
inline constexpr std::string_view kIdentityOccurrencesOnly =
    "IAM supports unique visible grounded occurrences at identity only";
inline constexpr std::string_view kUnusedDefinition = "unused IAM external definition";
inline constexpr std::string_view kInspectionFailed = "authored IAM independent inspection failed";
inline constexpr std::string_view kInvalidGuidText = "invalid GUID text";

// One bound input part (see prepare_part_input).
struct AuthoredPart {
    std::string relative_path;
    std::string document_id;           // canonical GUID text
    std::string database_revision_id;  // canonical GUID text
    std::uint64_t bytes = 0;
    std::string sha256;
    std::string display_name;
    std::optional<std::array<double, 6>> bounds_cm;  // minimum x, y, z, maximum x, y, z
};

void write_json(JsonWriter& w, const AuthoredPart& part);
std::string serialize_authored_part(const AuthoredPart& part);

struct OutlineOccurrence {
    AuthoredPart part;
    std::string name;
};

struct AssemblyOutline {
    std::string document_name;
    std::string part_number;
    std::vector<OutlineOccurrence> entries;
};

struct SegmentRole {
    std::string name;
    std::string kind;
    std::string id;
};

struct PlanDefinition {
    std::uint32_t reference_id = 0;
    AuthoredPart part;
};

using MatrixRows = std::array<std::array<double, 4>, 4>;
inline constexpr MatrixRows kIdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct PlanOccurrence {
    std::uint32_t occurrence_id = 0;
    std::uint32_t reference_id = 0;
    std::string name;
    bool grounded = true;
    bool visible = true;
    MatrixRows matrix_mm = kIdentityMatrix;
};

struct AssemblyPlan {
    std::string profile;
    bool native_qualified = false;
    std::string document_name;
    std::string part_number;
    std::string document_id;
    std::string creation_revision_id;
    std::vector<SegmentRole> segments;
    std::vector<PlanDefinition> definitions;
    std::vector<PlanOccurrence> occurrences;
};

// The eight segments of every written assembly, in write order.
struct SegmentRoleSpec {
    std::string_view name;
    std::string_view kind;
    std::string_view reserved_context;  // the first context GUID of the segment
};
extern const std::array<SegmentRoleSpec, 8> kIamSegmentRoles;

// Document name, part number, occurrence names and input display names:
// 1 to 255 UTF-16 units, no C0 or C1 control character.
Status check_iam_name(std::string_view name);
// The Unicode default lower-case form by which names and paths are compared.
std::string fold_iam_text(std::string_view text);

Result<AssemblyOutline> new_assembly_plan(std::string_view document_name);
Status set_plan_part_number(AssemblyOutline& outline, std::string_view part_number);
Status add_plan_occurrence(AssemblyOutline& outline, AuthoredPart part, std::string_view name);

// A fresh GUID text not in `used` (then added to it).
Result<std::string> fresh_unique_guid(std::set<std::string>& used, const GuidSource& source);
// The plan: fresh document, revision and segment identities, one definition
// per distinct relative path, one occurrence per entry at the identity.
Result<AssemblyPlan> assign_segment_roles(const AssemblyOutline& outline, const GuidSource& source);

// The plan checks that precede writing, in order; the first failure's text.
Status check_fixed_assembly_plan(const AssemblyPlan& plan);

// What the writer demands of the independent inspection of its own output:
// an assembly without diagnostics whose reference stream names the plan's
// document identity and exactly the plan's references and occurrences.
struct InspectedReference {
    std::uint32_t reference_id = 0;
    std::string document_id;
};
struct InspectedOccurrence {
    std::uint32_t occurrence_id = 0;
    std::uint32_t reference_id = 0;
    std::optional<std::string> title;
};
struct InspectedAssembly {
    bool is_assembly = false;
    std::size_t diagnostics = 0;
    std::optional<std::string> document_id;
    std::vector<InspectedReference> references;
    std::vector<InspectedOccurrence> occurrences;
};
Status check_inspected_assembly(const InspectedAssembly& inspected, const AssemblyPlan& plan);

std::string serialize_assembly_report(const AssemblyPlan& plan);

}  // namespace plenwick::write

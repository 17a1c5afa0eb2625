// The resolution of a saved assembly on disk: every document it references,
// directly and through sub-assemblies, found under the search roots, loaded
// under budgets and checked against the identity the reference saved, then
// the occurrence tree expanded into placed instances. The result reports and
// never completes: a reference that cannot be settled keeps its status word,
// and only failures of the root document or of the options end the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/limits.hpp"
#include "base/placement.hpp"
#include "base/result.hpp"
#include "inspect/status_words.hpp"

namespace plenwick::assembly {

inline constexpr std::string_view kResolverHardLimit = "assembly resolver hard limit exceeded";
inline constexpr std::string_view kRootHasNoParent = "root has no parent";
inline constexpr std::string_view kSearchRootNotDirectory = "search root is not a directory";
inline constexpr std::string_view kRootNotAssembly = "root document is not an IAM assembly";
inline constexpr std::string_view kDocumentDepthLimit = "assembly document/depth limit exceeded";
inline constexpr std::string_view kFileByteLimit = "assembly file byte limit exceeded";
inline constexpr std::string_view kExpansionDepthLimit = "assembly expansion depth limit exceeded";
inline constexpr std::string_view kInstanceLimit = "assembly instance limit exceeded";

struct ResolveOptions {
    std::vector<std::string> search_roots;
    std::uint64_t max_documents = 256;
    std::uint64_t max_instances = 10000;
    std::uint64_t max_depth = 32;
    std::uint64_t max_total_file_bytes = 536870912;
    std::uint64_t max_directory_entries = 100000;
};

struct ResolveHardLimits {
    static constexpr std::size_t search_roots = 256;
    static constexpr std::uint64_t max_documents = 4096;
    static constexpr std::uint64_t max_instances = 1000000;
    static constexpr std::uint64_t max_depth = 128;
};

enum class ReferenceStatus {
    missing,
    ambiguous,
    unavailable,
    identity_unverified,
    identity_mismatch,
    unsupported_document,
    resolved,
};
std::string_view word(ReferenceStatus status);

// How sure an instance is: its occurrence's own join status, the status of
// the reference it places, or one of the expansion's own words.
enum class InstanceResolution {
    resolved,
    // the occurrence join
    ambiguous_occurrence,
    unresolved_reference,
    unresolved_identity,
    unresolved_placement,
    invalid_transform,
    // the reference
    missing,
    ambiguous,
    unavailable,
    identity_unverified,
    identity_mismatch,
    unsupported_document,
    // the expansion
    ambiguous_reference,
    unresolved_parent_transform,
    cycle,
};
std::string_view word(InstanceResolution resolution);
std::optional<InstanceResolution> instance_resolution_from_word(std::string_view text);
InstanceResolution instance_resolution_of(ReferenceStatus status);

// What the resolution uses of one inspected document, and the inspection's
// own JSON, which the result carries as the definition's document.
struct SavedReference {
    std::uint32_t reference_id = 0;
    std::string path;
    std::string document_id;
};
struct PlacedOccurrence {
    std::uint32_t occurrence_id = 0;
    std::uint32_t reference_id = 0;
    std::optional<std::string> name;
    InstanceResolution status = InstanceResolution::unresolved_identity;
    std::optional<bool> suppressed;
    std::optional<bool> visible;
    std::optional<bool> substitute;
    std::optional<PlacementMatrix> local_transform_mm;
};
struct LoadedDocument {
    inspect::DocumentKind kind = inspect::DocumentKind::unknown;
    bool decoded_subset = false;      // the inspection's status is "decoded_subset"
    bool identity_admitted = false;   // the UFRx status is "identity_only" or "decoded_subset"
    std::string source_sha256;
    std::optional<std::string> document_id;
    std::optional<std::pair<std::string, std::string>> active_representation;
    std::optional<std::string> secondary_representation;
    std::vector<std::string> model_states;
    std::optional<std::string> active_model_state;
    std::vector<SavedReference> references;
    std::vector<PlacedOccurrence> occurrences;
    std::string json;  // the inspection, as inspect_assembly writes it

    bool is_assembly() const { return kind == inspect::DocumentKind::assembly; }
};

// Inspects one document's bytes under the caller's limits.
using DocumentInspector =
    std::function<Result<LoadedDocument>(ByteView bytes, std::string_view source_id, const Limits& limits)>;

struct ResolvedReference {
    std::uint32_t reference_id = 0;
    std::string saved_path;
    ReferenceStatus status = ReferenceStatus::missing;
    std::vector<std::string> candidates;
    std::optional<std::uint64_t> definition;
    std::optional<std::string> detail;
};

struct ResolvedDefinition {
    std::string key;
    std::string path;
    std::vector<std::string> source_paths;
    LoadedDocument document;
    std::vector<ResolvedReference> references;
};

// One placed occurrence. Its name, flags and local placement are those of
// occurrence `occurrence_index` of definition `owner_definition`, and its
// path is its parent's path followed by its occurrence id; both are read
// from there when the result is written rather than copied per instance.
struct ResolvedInstance {
    std::optional<std::uint64_t> parent;
    std::uint64_t owner_definition = 0;
    std::uint64_t occurrence_index = 0;
    std::optional<std::uint64_t> definition;
    InstanceResolution resolution = InstanceResolution::resolved;
    std::optional<PlacementMatrix> world_transform_mm;
};

enum class StructureStatus { resolved, partial };
std::string_view word(StructureStatus status);

struct AssemblyResolution {
    std::uint32_t api_version = 1;
    std::uint64_t root = 0;
    std::vector<ResolvedDefinition> definitions;
    std::vector<ResolvedInstance> instances;
    std::vector<std::string> search_roots;  // texts of the canonical roots
    StructureStatus structure_status = StructureStatus::partial;
    std::vector<std::string> diagnostics;

    const PlacedOccurrence& occurrence_of(const ResolvedInstance& instance) const {
        return definitions[instance.owner_definition].document.occurrences[instance.occurrence_index];
    }
    std::vector<std::uint32_t> instance_path(std::uint64_t index) const;
};

// Resolves the saved assembly at `root_path` under the caller's limits and
// options; the error text ends the call.
Result<AssemblyResolution> resolve_assembly_on_disk(const std::string& root_path, const Limits& limits,
                                                    const ResolveOptions& options);

// The same with a given inspector (tests give their own).
Result<AssemblyResolution> resolve_assembly_with(const std::string& root_path, const Limits& limits,
                                                 const ResolveOptions& options, const DocumentInspector& inspect);

// Compact JSON of the whole result; fails only with the JSON writer's message.
Result<std::string> serialize_assembly_resolution(const AssemblyResolution& resolution);

}  // namespace plenwick::assembly

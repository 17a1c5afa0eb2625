/*
 * Resolves an assembly from its root file. It checks the limits and options, makes the root file
 * and every search root canonical, loads the root through the given DocumentInspector, resolves
 * the root's references, expands the instance tree and grades the result. All of this shares one
 * ResolverState, whose file-byte and directory-entry budgets start from the options and are spent
 * as loading and searching go on. The result is moved out of that state at the end. The root must
 * load as an assembly before any reference is followed.
 */
#include <algorithm>

#include "assembly/file_system.hpp"
#include "assembly/instance_expansion.hpp"
#include "assembly/path_text.hpp"
#include "assembly/resolver_state.hpp"

namespace plenwick::assembly {
namespace {

// Options above the fixed ceilings in ResolveHardLimits are refused before any file is touched.
// All four checks share one error text.
Status check_hard_limits(const ResolveOptions& options) {
    if (options.max_depth > ResolveHardLimits::max_depth || options.max_instances > ResolveHardLimits::max_instances ||
        options.max_documents > ResolveHardLimits::max_documents ||
        options.search_roots.size() > ResolveHardLimits::search_roots)
        return Error(std::string(kResolverHardLimit));
    return Ok{};
}

// The root document's folder and every caller root, canonical, in path order
// without duplicates.
Result<std::vector<std::string>> canonical_roots(const std::string& root_folder, const ResolveOptions& options) {
    // The root folder is not tested as a directory because it is the parent of an already
    // canonical file. Only caller roots are checked, and sort_unique_paths then drops a caller
    // root that equals it.
    std::vector<std::string> roots{root_folder};
    for (const std::string& given : options.search_roots) {
        PW_ASSIGN_OR_RETURN(std::string root, canonical_path(given));
        if (!is_directory(root)) return Error(std::string(kSearchRootNotDirectory));
        roots.push_back(std::move(root));
    }
    sort_unique_paths(roots);
    return roots;
}

// The result is fully resolved only when every definition decoded to the subset, every reference
// resolved and every instance resolved. An empty instance list passes the last test.
bool everything_resolved(const AssemblyResolution& resolution) {
    const auto reference_resolved = [](const ResolvedReference& r) { return r.status == ReferenceStatus::resolved; };
    for (const ResolvedDefinition& definition : resolution.definitions) {
        if (!definition.document.decoded_subset) return false;
        if (!std::all_of(definition.references.begin(), definition.references.end(), reference_resolved)) return false;
    }
    return std::all_of(resolution.instances.begin(), resolution.instances.end(), [](const ResolvedInstance& i) {
        return i.resolution == InstanceResolution::resolved;
    });
}

}  // namespace

// Walks the parent links up from `index` until an instance has no parent, then reverses the
// collected ids. For example, instance 5 whose parent 2 has no parent yields [occurrence id of 2,
// occurrence id of 5]. `index` must be a valid instance index.
std::vector<std::uint32_t> AssemblyResolution::instance_path(std::uint64_t index) const {
    std::vector<std::uint32_t> path;
    for (std::optional<std::uint64_t> at = index; at; at = instances[*at].parent)
        path.push_back(occurrence_of(instances[*at]).occurrence_id);
    std::reverse(path.begin(), path.end());
    return path;
}

Result<AssemblyResolution> resolve_assembly_with(const std::string& root_path, const Limits& limits,
                                                 const ResolveOptions& options, const DocumentInspector& inspect) {
    PW_TRY(validate_limits(limits));
    PW_TRY(check_hard_limits(options));
    PW_ASSIGN_OR_RETURN(std::string root_file, canonical_path(root_path));
    const std::optional<std::string> root_folder = parent_folder(root_file);
    if (!root_folder) return Error(std::string(kRootHasNoParent));
    PW_ASSIGN_OR_RETURN(std::vector<std::string> roots, canonical_roots(*root_folder, options));

    // The empty members are the result, both lookup maps, raw_paths and references_resolved, which
    // all fill as documents load.
    ResolverState state{limits, options, inspect, std::move(roots), {}, {}, {}, {}, {},
                        options.max_total_file_bytes, options.max_directory_entries};
    // The root loads at depth 0, and the reference resolution below starts at the same depth.
    PW_ASSIGN_OR_RETURN(std::uint64_t root, load_document(state, root_file, 0));
    // A root that is not an assembly ends the call with an error, not with a partial result.
    if (!state.result.definitions[root].document.is_assembly()) return Error(std::string(kRootNotAssembly));
    // Reference failures stay in the references' status words, so nothing is returned from here
    // and resolution always continues to expansion.
    resolve_references(state, root, 0);

    AssemblyResolution& result = state.result;
    result.root = root;
    for (const std::string& path : state.roots) result.search_roots.push_back(path_to_string(path));
    expand_instances(result, options.max_instances, options.max_depth);
    // Any diagnostic, or anything left unresolved, makes the structure partial.
    result.structure_status = result.diagnostics.empty() && everything_resolved(result) ? StructureStatus::resolved
                                                                                       : StructureStatus::partial;
    return std::move(state.result);
}

}  // namespace plenwick::assembly

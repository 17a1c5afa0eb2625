// The working state of one resolution call, shared by document loading,
// reference resolution and the search; it lives for the call only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "assembly/reference_search.hpp"
#include "assembly/resolution.hpp"

namespace plenwick::assembly {

struct ResolverState {
    const Limits& limits;
    const ResolveOptions& options;
    const DocumentInspector& inspect;
    std::vector<std::string> roots;  // canonical, in path order, unique
    AssemblyResolution result;
    // Lookups only: nothing in the result follows their iteration order.
    std::unordered_map<std::string, std::uint64_t> by_key;
    std::unordered_map<std::string, std::uint64_t> by_path;
    // Per definition: its canonical path as bytes (file names need not be
    // UTF-8, so the path text cannot be searched from), and whether its
    // references were resolved.
    std::vector<std::string> raw_paths;
    std::vector<bool> references_resolved;
    std::uint64_t remaining_file_bytes;
    std::uint64_t remaining_directory_entries;

    SearchScope search_scope() { return SearchScope{roots, remaining_directory_entries}; }
};

// The definition that the canonical file `path` yields, loading it at
// `depth` unless that path was loaded before.
Result<std::uint64_t> load_document(ResolverState& state, const std::string& path, std::uint64_t depth);

// Resolves the saved references of definition `index` once, if it is an
// assembly; every failure stays in the references' status words.
void resolve_references(ResolverState& state, std::uint64_t index, std::uint64_t depth);

// The definition key's state part, from the document's representation and
// model-state identity in their debug forms.
std::string definition_state_key(const LoadedDocument& document);

}  // namespace plenwick::assembly

// Settling each saved reference of an assembly: search, load, and the
// identity test, in the stored order of the references, depth first.
#include <fmt/format.h>

#include "assembly/debug_form.hpp"
#include "assembly/path_text.hpp"
#include "assembly/resolver_state.hpp"

namespace plenwick::assembly {
namespace {

constexpr std::string_view kUnsetDocumentId = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kIdentityMismatch = "expected {}, found {}";

// The identity test of a reference whose file loaded as definition `found`.
void settle_identity(ResolverState& state, const std::string& saved_id, std::uint64_t found,
                     ResolvedReference& reference) {
    const LoadedDocument& document = state.result.definitions[found].document;
    // The checks run in order. A saved id equal to kUnsetDocumentId, or a loaded document without
    // an id, gives identity_unverified. Differing ids give identity_mismatch. Matching ids still
    // need a part or an admitted assembly to resolve; anything else is unsupported_document.
    if (saved_id == kUnsetDocumentId || !document.document_id) {
        reference.status = ReferenceStatus::identity_unverified;
    } else if (*document.document_id != saved_id) {
        reference.status = ReferenceStatus::identity_mismatch;
        // The detail text shows the saved id first, then the loaded document's id.
        reference.detail = fmt::format(fmt::runtime(kIdentityMismatch), saved_id, debug_optional(document.document_id));
    } else if ((document.kind == inspect::DocumentKind::part || document.is_assembly()) && document.identity_admitted) {
        reference.status = ReferenceStatus::resolved;
        // Only a resolved reference receives a definition index; every other status leaves
        // definition empty.
        reference.definition = found;
    } else {
        reference.status = ReferenceStatus::unsupported_document;
    }
}

}  // namespace

void resolve_references(ResolverState& state, std::uint64_t index, std::uint64_t depth) {
    if (!state.result.definitions[index].document.is_assembly() || state.references_resolved[index]) return;
    // The flag is set before any reference is loaded. A definition reached again through its own
    // references, directly or around a cycle, therefore returns at once instead of recursing
    // without end.
    state.references_resolved[index] = true;
    // When the raw path has no parent folder, the folder text is empty for anchoring relative
    // saved paths.
    const std::string folder = parent_folder(state.raw_paths[index]).value_or(std::string());

    // Loading appends definitions, so this definition is found by index again
    // after every step, and its references are attached at the end.
    const std::size_t count = state.result.definitions[index].document.references.size();
    std::vector<ResolvedReference> settled;
    settled.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SavedReference& saved = state.result.definitions[index].document.references[i];
        ResolvedReference& reference = settled.emplace_back();
        reference.reference_id = saved.reference_id;
        reference.saved_path = saved.path;
        // Copied because the load below may append definitions and move the vector that `saved`
        // points into.
        const std::string saved_id = saved.document_id;

        // A search failure marks only this reference unavailable, with the error text as detail,
        // and the loop goes on with the next reference.
        auto found = find_reference_candidates(state.search_scope(), folder, reference.saved_path);
        if (!found) {
            reference.status = ReferenceStatus::unavailable;
            reference.detail = found.error_text();
            continue;
        }
        for (const std::string& path : *found) reference.candidates.push_back(path_to_string(path));
        // Zero candidates leave the default status missing; two or more give ambiguous. In neither
        // case is anything loaded.
        if (found->size() != 1) {
            if (found->size() > 1) reference.status = ReferenceStatus::ambiguous;
            continue;
        }
        auto loaded = load_document(state, found->front(), depth + 1);
        if (!loaded) {
            reference.status = ReferenceStatus::unavailable;
            reference.detail = loaded.error_text();
            continue;
        }
        settle_identity(state, saved_id, *loaded, reference);
        // Recursing right after each resolved reference gives the depth-first order. A loaded
        // document that is not an assembly returns at once from the first check.
        if (reference.status == ReferenceStatus::resolved) resolve_references(state, *loaded, depth + 1);
    }
    // Found by index again here, since definitions may have grown during the loop.
    state.result.definitions[index].references = std::move(settled);
}

}  // namespace plenwick::assembly

// Loading one document file into a definition. A definition is one document
// content in one identity state; for an assembly also in one folder, since
// its saved relative references are read from there. So a part found in two
// folders is one definition with two source paths, and the same assembly in
// two folders is two definitions.
#include <fmt/format.h>

#include "assembly/debug_form.hpp"
#include "assembly/file_system.hpp"
#include "assembly/path_text.hpp"
#include "assembly/resolver_state.hpp"
#include "base/digest.hpp"

namespace plenwick::assembly {
namespace {

constexpr std::string_view kStateKey = "saved-unverified:{}:{}:{}:{}";
constexpr std::string_view kUnknownDocumentId = "unknown";

std::string definition_key(const LoadedDocument& document, const std::string& path) {
    const std::string state = definition_state_key(document);
    std::string folder;
    if (document.is_assembly()) folder = path_to_string(parent_folder(path).value_or(std::string()));
    return fmt::format("{}:{}:{}:{}", document.source_sha256, document.document_id.value_or(std::string(kUnknownDocumentId)),
                       sha256_hex(as_bytes(state)), sha256_hex(as_bytes(folder)));
}

// The file's bytes under what remains of the byte budgets; whatever is read
// is charged, whether or not the document then inspects.
Result<std::vector<std::uint8_t>> read_charged(ResolverState& state, const std::string& path) {
    const std::uint64_t cap = std::min(state.remaining_file_bytes, state.limits.max_file_bytes);
    PW_ASSIGN_OR_RETURN(FileRead file, read_regular_file(path, cap));
    if (file.size > cap) return Error(std::string(kFileByteLimit));
    state.remaining_file_bytes -= std::min<std::uint64_t>(file.bytes.size(), state.remaining_file_bytes);
    if (file.bytes.size() > cap) return Error(std::string(kFileByteLimit));
    return std::move(file.bytes);
}

}  // namespace

std::string definition_state_key(const LoadedDocument& document) {
    return fmt::format(fmt::runtime(kStateKey), debug_optional(document.active_representation),
                       debug_optional(document.secondary_representation), debug_list(document.model_states),
                       debug_optional(document.active_model_state));
}

Result<std::uint64_t> load_document(ResolverState& state, const std::string& path, std::uint64_t depth) {
    if (auto known = state.by_path.find(path); known != state.by_path.end()) return known->second;
    auto& definitions = state.result.definitions;
    if (depth > state.options.max_depth || definitions.size() >= state.options.max_documents)
        return Error(std::string(kDocumentDepthLimit));

    PW_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_charged(state, path));
    const std::string path_text = path_to_string(path);
    PW_ASSIGN_OR_RETURN(LoadedDocument document, state.inspect(bytes, path_text, state.limits));
    bytes = {};

    std::string key = definition_key(document, path);
    if (auto same = state.by_key.find(key); same != state.by_key.end()) {
        state.by_path.emplace(path, same->second);
        definitions[same->second].source_paths.push_back(path_text);
        return same->second;
    }
    const std::uint64_t index = definitions.size();
    ResolvedDefinition& added = definitions.emplace_back();
    added.key = key;
    added.path = path_text;
    added.source_paths.push_back(path_text);
    added.document = std::move(document);
    state.by_key.emplace(std::move(key), index);
    state.by_path.emplace(path, index);
    state.raw_paths.push_back(path);
    state.references_resolved.push_back(false);
    return index;
}

}  // namespace plenwick::assembly

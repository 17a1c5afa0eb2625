/*
 * Turns a saved reference path into the canonical regular files it may name under the search
 * roots. find_reference_candidates builds two candidate lists, the saved path as given and its
 * bare file name, each anchored at the referencing folder and at every root. search_candidate
 * walks each candidate one component at a time from its deepest root, matching folded names folder
 * by folder through match_in_folder. The first list that finds anything wins. Every entry read
 * lowers the shared budget in SearchScope, and exhausting it or failing to read a folder fails the
 * whole search.
 */
#include "assembly/reference_search.hpp"

#include <algorithm>

#include "assembly/file_system.hpp"
#include "assembly/name_fold.hpp"
#include "assembly/path_text.hpp"

namespace plenwick::assembly {
namespace {

// A path counts as inside when path_starts_with accepts it for any root; an empty root list admits
// nothing.
bool inside_roots(std::string_view path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& root) { return path_starts_with(path, root); });
}

// Saved paths on another machine's drive or share are never tried as they
// stand; only their file name is.
bool names_foreign_volume(std::string_view path) {
    // For example, "//host/share/a" and "D:/x/a" are foreign, while "/x/a" and "x/a" are not. The
    // caller has already turned backslashes into slashes.
    return path.starts_with("//") || (path.size() >= 2 && path[1] == ':');
}

// The referencing folder comes first, then each root in order; the caller removes duplicates.
std::vector<std::string> anchored_candidates(std::string_view folder, std::string_view relative,
                                             const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    out.reserve(roots.size() + 1);
    out.push_back(join_path(folder, relative));
    for (const std::string& root : roots) out.push_back(join_path(root, relative));
    return out;
}

// Appends to `next` every entry of `folder` whose folded name is `wanted`,
// resolved to its canonical path and kept when it lies inside a root.
Status match_in_folder(SearchScope scope, const std::string& folder, const std::string& wanted,
                       std::vector<std::string>& next) {
    // A folder that cannot be canonicalized, lies outside the roots or is not a directory adds
    // nothing and is not an error.
    auto canonical = canonical_path(folder);
    if (!canonical) return Ok{};
    if (!inside_roots(*canonical, scope.roots) || !is_directory(*canonical)) return Ok{};
    PW_ASSIGN_OR_RETURN(DirectoryReader listing, DirectoryReader::open(*canonical));
    for (;;) {
        auto entry = listing.next();
        // The end of the listing returns before the budget is charged, so it costs nothing. Every
        // other entry costs one, including a failed read.
        if (entry.ok() && !entry->has_value()) return Ok{};
        // scope is passed by value but holds a reference, so this decrement lowers the counter
        // shared by every search of the resolution.
        if (scope.remaining_directory_entries == 0) return Error(std::string(kDirectoryEntryBudgetExceeded));
        --scope.remaining_directory_entries;
        if (!entry) return std::move(entry).take_error();
        const std::string& name = **entry;
        // Folded names are compared, so case variants of one name all match and are all followed.
        if (fold_name(name) != wanted) continue;
        // If a matching entry's canonical path fails, the search ends with that error. An entry
        // that resolves outside the roots is dropped.
        PW_ASSIGN_OR_RETURN(std::string target, canonical_path(join_path(*canonical, name)));
        if (inside_roots(target, scope.roots)) next.push_back(std::move(target));
    }
}

// The regular files that one candidate path reaches, walking down from the
// deepest root it lies in.
Status search_candidate(SearchScope scope, const std::string& candidate, std::vector<std::string>& found) {
    const std::string normal = normalize_lexically(candidate);
    // A candidate that lies under no root is not searched at all.
    const std::optional<std::string_view> root = longest_matching_root(normal, scope.roots);
    if (!root) return Ok{};
    const std::vector<std::string_view> parts = path_components(normal);
    const std::size_t skip = path_components(*root).size();

    // Walking starts at the root itself, so the root's own components are skipped. For example,
    // root /r and candidate /r/Sub/a walk Sub and then a.
    std::vector<std::string> current{std::string(*root)};
    // The loop stops early once some level has no matching folder.
    for (std::size_t i = skip; i < parts.size() && !current.empty(); ++i) {
        const std::string wanted = fold_name(parts[i]);
        std::vector<std::string> next;
        for (const std::string& folder : current) PW_TRY(match_in_folder(scope, folder, wanted, next));
        // Sorting and deduplicating each level keeps paths reached twice from multiplying the next
        // level's work.
        sort_unique_paths(next);
        current = std::move(next);
    }
    // Only regular files survive; a final match that is a folder is dropped.
    for (std::string& path : current)
        if (is_regular_file(path)) found.push_back(std::move(path));
    return Ok{};
}

}  // namespace

std::optional<std::string_view> longest_matching_root(std::string_view path, const std::vector<std::string>& roots) {
    std::optional<std::string_view> best;
    std::size_t best_depth = 0;
    for (const std::string& root : roots) {
        if (!path_starts_with(path, root)) continue;
        const std::size_t depth = path_components(root).size();
        // For example, roots /a and /a/b both match /a/b/c. /a/b has more components and wins, and
        // with >= a later root of equal depth replaces an earlier one.
        if (!best || depth >= best_depth) {
            best = root;
            best_depth = depth;
        }
    }
    return best;
}

Result<std::vector<std::string>> find_reference_candidates(SearchScope scope, std::string_view referencing_folder,
                                                           std::string_view saved_path) {
    // An empty saved path, or one with an embedded NUL, finds nothing rather than failing.
    if (saved_path.empty() || saved_path.find('\0') != std::string_view::npos) return std::vector<std::string>{};
    std::string path(saved_path);
    std::replace(path.begin(), path.end(), '\\', '/');

    std::vector<std::string> direct;
    if (!names_foreign_volume(path)) {
        // An absolute path is tried only as given; a relative one is anchored at the referencing
        // folder and at each root.
        if (path.starts_with('/')) direct.push_back(path);
        else direct = anchored_candidates(referencing_folder, path, scope.roots);
    }
    std::vector<std::string> by_name;
    // The bare-name list is built even for foreign-volume paths, which have no direct list. When
    // there is no final name it stays empty.
    if (const auto name = final_name(path)) by_name = anchored_candidates(referencing_folder, *name, scope.roots);

    // The direct list is searched first and returns its results without trying the bare name.
    // by_name is searched only when direct finds nothing.
    for (std::vector<std::string>* list : {&direct, &by_name}) {
        sort_unique_paths(*list);
        std::vector<std::string> found;
        for (const std::string& candidate : *list) PW_TRY(search_candidate(scope, candidate, found));
        sort_unique_paths(found);
        if (!found.empty()) return found;
    }
    return std::vector<std::string>{};
}

}  // namespace plenwick::assembly

// Paths as the resolver sees them: byte strings of components, an optional
// root "/" and then names ("." and ".." count as components). Ordering and
// prefix tests work component by component, never on the raw text, so /r/ab
// does not start with /r/a and /r/a/b sorts before /r/a-b.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenwick::assembly {

// A path's bytes as UTF-8 text, each invalid sequence (a maximal ill-formed
// subpart) replaced by U+FFFD.
std::string path_to_string(std::string_view path);

// The components in order; an absolute path's first component is "/".
// Repeated and trailing separators add none.
std::vector<std::string_view> path_components(std::string_view path);

// Component-wise bytewise order; a proper prefix sorts first.
int compare_paths(std::string_view a, std::string_view b);
inline bool path_less(std::string_view a, std::string_view b) { return compare_paths(a, b) < 0; }
// Sorts in path order and removes duplicates (equal component lists).
void sort_unique_paths(std::vector<std::string>& paths);

// True when the root's components are the first components of the path.
bool path_starts_with(std::string_view path, std::string_view root);

// The root kept, "." dropped, each ".." removing the component before it (a
// ".." at the root removes nothing), names kept.
std::string normalize_lexically(std::string_view path);

// `base` followed by `rest`; an absolute `rest` replaces `base`.
std::string join_path(std::string_view base, std::string_view rest);

// The path without its last component; nothing for the root or an empty path.
std::optional<std::string> parent_folder(std::string_view path);

// The last component when it is a name (not the root, "." or "..").
std::optional<std::string_view> final_name(std::string_view path);

}  // namespace plenwick::assembly

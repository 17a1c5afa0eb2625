// Finding the files that a saved reference path may name on this machine.
// The search never lists or returns anything outside the search roots; it
// matches names without regard to letter case one folder level at a time and
// follows every match, so case twins are all found; and it tries the saved
// path itself before it falls back to the bare file name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace plenwick::assembly {

inline constexpr std::string_view kDirectoryEntryBudgetExceeded = "directory entry budget exceeded";

// What one resolution lends its searches: the canonical search roots in path
// order without duplicates, and the directory-entry budget that every folder
// entry read by any search lowers by one and never gets back.
struct SearchScope {
    const std::vector<std::string>& roots;
    std::uint64_t& remaining_directory_entries;
};

// Among the roots that `path` starts with, the one with the most components
// (the last in root order when several tie); nothing when none.
std::optional<std::string_view> longest_matching_root(std::string_view path, const std::vector<std::string>& roots);

// The canonical regular files that the saved path may name, in path order
// without duplicates, or the text of a failure that ends the search (budget,
// an unreadable folder or entry, a matching name that cannot be resolved).
Result<std::vector<std::string>> find_reference_candidates(SearchScope scope, std::string_view referencing_folder,
                                                           std::string_view saved_path);

}  // namespace plenwick::assembly

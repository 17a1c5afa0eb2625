/*
 * Indexes registry entries by segment id. It sorts (id, position) pairs once and keeps a parallel
 * vector of positions, so owners can return a span of positions by binary search, and bind can
 * then demand exactly one owner.
 */
#include "storage/rse/registry_index.hpp"

#include <algorithm>

namespace plenwick::rse {

// A default-constructed index points at this empty vector, so entries() is always valid.
const std::vector<RegistryEntry> RegistryIndex::kNoEntries;

RegistryIndex::RegistryIndex(const std::vector<RegistryEntry>& entries) : entries_(&entries) {
    by_id_.reserve(entries.size());
    for (std::uint64_t i = 0; i < entries.size(); ++i) by_id_.emplace_back(entries[i].segment_id, i);
    // Pairs sort by id and then by position, so each id's positions come out ascending.
    std::sort(by_id_.begin(), by_id_.end());
    positions_.reserve(by_id_.size());
    for (const auto& [id, position] : by_id_) positions_.push_back(position);
}

std::span<const std::uint64_t> RegistryIndex::owners(const GuidBytes& segment_id) const {
    auto first = std::lower_bound(by_id_.begin(), by_id_.end(), segment_id,
                                  [](const auto& e, const GuidBytes& id) { return e.first < id; });
    auto last = std::upper_bound(first, by_id_.end(), segment_id,
                                 [](const GuidBytes& id, const auto& e) { return id < e.first; });
    const auto begin = static_cast<std::size_t>(first - by_id_.begin());
    // positions_ is parallel to by_id_, so the same index range gives that id's positions.
    return std::span<const std::uint64_t>(positions_).subspan(begin, static_cast<std::size_t>(last - first));
}

Result<std::uint64_t> RegistryIndex::bind(const GuidBytes& segment_id) const {
    const auto found = owners(segment_id);
    if (found.empty()) return Error(std::string(kNoRegistryOwner));
    // Two registry entries with the same segment id make binding ambiguous, even if only one has
    // streams.
    if (found.size() > 1) return Error(std::string(kAmbiguousRegistryOwner));
    return found[0];
}

}  // namespace plenwick::rse

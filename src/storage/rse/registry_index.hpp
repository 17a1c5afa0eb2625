// The owners of each segment id among the registry entries, indexed once so
// that binding a Meta stream to its entry is a lookup, not a pass over the
// registry per segment.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/guid.hpp"
#include "base/result.hpp"
#include "storage/rse/registry.hpp"

namespace plenwick::rse {

inline constexpr std::string_view kNoRegistryOwner = "metadata identity has no decoded registry owner";
inline constexpr std::string_view kAmbiguousRegistryOwner =
    "duplicate registry identities; metadata owner is ambiguous";

class RegistryIndex {
public:
    RegistryIndex() = default;
    // `entries` must outlive the index.
    explicit RegistryIndex(const std::vector<RegistryEntry>& entries);

    // Positions (ascending) of every entry whose segment id is `segment_id`.
    std::span<const std::uint64_t> owners(const GuidBytes& segment_id) const;

    // The position of the one entry owning `segment_id`; kNoRegistryOwner or
    // kAmbiguousRegistryOwner otherwise.
    Result<std::uint64_t> bind(const GuidBytes& segment_id) const;

    const std::vector<RegistryEntry>& entries() const { return *entries_; }

private:
    const std::vector<RegistryEntry>* entries_ = &kNoEntries;
    std::vector<std::pair<GuidBytes, std::uint64_t>> by_id_;  // sorted by id, then position
    std::vector<std::uint64_t> positions_;                  // by_id_'s positions, for spans

    static const std::vector<RegistryEntry> kNoEntries;
};

}  // namespace plenwick::rse

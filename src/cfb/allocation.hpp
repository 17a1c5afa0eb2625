// The allocation tables (FAT through the DIFAT, mini FAT) and the bounded
// walk of one sector chain through either of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cfb/header.hpp"

namespace plenwick::cfb {

struct Fat {
    std::vector<std::uint32_t> next;          // one entry per sector the FAT covers
    std::vector<std::uint32_t> fat_sectors;   // where the FAT lies, in order
    std::vector<std::uint32_t> difat_sectors; // the DIFAT chain that lists them
};

// Loads the FAT named by the header and the DIFAT chain. Every FAT sector must
// lie wholly inside the input, so the table never outgrows the input.
Result<Fat> load_fat(const Geometry& geo, const Header& header, OpenMode mode);

struct ChainRequest {
    std::string_view what;  // names the chain in error texts ("directory", ...)
    std::uint32_t start;
    // How many sectors to take; nullopt takes them up to the end marker.
    std::optional<std::uint64_t> count;
    // Sectors (or mini sectors) that exist; every link must stay below.
    std::uint64_t present;
    // Strict: a counted chain must end right after its last sector, and an
    // uncounted one only at the end-of-chain marker.
    bool strict = false;
};

// The sectors of one chain, in order. A link outside the table or the input,
// a marker before the count is reached, or a sector met twice is an error,
// so the walk ends after at most `present` steps.
Result<std::vector<std::uint32_t>> follow_chain(std::span<const std::uint32_t> table,
                                                const ChainRequest& request);

}  // namespace plenwick::cfb

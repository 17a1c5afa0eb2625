/*
 * Reads the FAT by gathering its sector numbers from the header and the DIFAT chain, then copying
 * every 32-bit word of those sectors into one table. It also walks one sector chain through any
 * such table, with bounds on length, range and repetition. load_fat runs collect_fat_sectors
 * first. Only in strict mode, and only once the table is filled, it runs check_strict_difat, which
 * reads the table to see how FAT and DIFAT sectors are marked.
 */
#include "cfb/allocation.hpp"

#include <fmt/format.h>

namespace plenwick::cfb {

namespace {

using format::kEndOfChain;
using format::kFreeSect;
using format::kMaxRegSect;

constexpr const char* kTooManyFatSectors = "header declares {} FAT sectors, the file holds {} sectors";
constexpr const char* kDifatEnds = "DIFAT chain ends after {} of {} FAT sectors";
constexpr const char* kDifatOutside = "DIFAT sector {} lies outside the file";
constexpr const char* kFatOutside = "FAT sector {} lies outside the file";
constexpr const char* kDifatCount = "header declares {} DIFAT sectors, the chain holds {}";
constexpr const char* kDifatTail = "DIFAT chain does not end after its last sector";
constexpr const char* kDifatUnused = "unused DIFAT entry is not free";
constexpr const char* kFatNotMarked = "FAT sector {} is not marked as a FAT sector";
constexpr const char* kDifatNotMarked = "DIFAT sector {} is not marked as a DIFAT sector";

constexpr const char* kChainTooLong = "{}: needs {} sectors, more than the {} in the file";
constexpr const char* kChainEnds = "{}: sector chain ends after {} of {} sectors";
constexpr const char* kChainOutside = "{}: sector {} lies outside the file";
constexpr const char* kChainNoEntry = "{}: sector {} has no allocation table entry";
constexpr const char* kChainLoops = "{}: sector chain loops at sector {}";
constexpr const char* kChainMarker = "{}: sector chain holds marker {:#010x}";
constexpr const char* kChainOverrun = "{}: sector chain runs on past its {} sectors";

// The FAT sector numbers: the header's 109, then those of the DIFAT chain.
Status collect_fat_sectors(const Geometry& geo, const Header& hd, Fat& fat) {
    const std::uint32_t wanted = hd.fat_sector_count;
    // A DIFAT sector holds size/4 words and its last word links to the next DIFAT sector, so a
    // 512-byte sector lists 127 FAT sectors.
    const std::uint32_t per_sector = geo.size() / 4 - 1;
    for (std::uint32_t i = 0; i < wanted && i < format::kHeaderDifatEntries; ++i)
        fat.fat_sectors.push_back(hd.difat[i]);
    std::uint32_t cur = hd.difat_start;
    // Each DIFAT sector read adds at least one FAT sector number, so the declared count, which
    // load_fat caps at the file's sector count, bounds this walk.
    while (fat.fat_sectors.size() < wanted) {
        if (cur > kMaxRegSect) return Error(fmt::format(kDifatEnds, fat.fat_sectors.size(), wanted));
        if (cur >= geo.whole()) return Error(fmt::format(kDifatOutside, cur));
        fat.difat_sectors.push_back(cur);
        const std::uint8_t* p = geo.whole_sector(cur);
        for (std::uint32_t i = 0; i < per_sector && fat.fat_sectors.size() < wanted; ++i)
            fat.fat_sectors.push_back(load_u32le(p + 4 * i));
        cur = load_u32le(p + 4 * per_sector);
    }
    return Ok{};
}

// What MS-CFB asks of the DIFAT beyond what reading needs.
Status check_strict_difat(const Geometry& geo, const Header& hd, const Fat& fat) {
    if (hd.difat_count != fat.difat_sectors.size())
        return Error(fmt::format(kDifatCount, hd.difat_count, fat.difat_sectors.size()));
    for (std::uint32_t i = hd.fat_sector_count; i < format::kHeaderDifatEntries; ++i)
        if (hd.difat[i] != kFreeSect) return Error(kDifatUnused);
    if (!fat.difat_sectors.empty()) {
        const std::uint32_t per_sector = geo.size() / 4 - 1;
        const std::uint8_t* last = geo.whole_sector(fat.difat_sectors.back());
        // This counts the slots in use in the last DIFAT sector. With 512-byte sectors and 200 FAT
        // sectors, 200 - 109 = 91, so slots 91 to 126 must be free. A remainder of 0 means the
        // sector is full and no slot is checked.
        std::uint64_t used = (fat.fat_sectors.size() - format::kHeaderDifatEntries) % per_sector;
        for (std::uint64_t i = used == 0 ? per_sector : used; i < per_sector; ++i)
            if (load_u32le(last + 4 * i) != kFreeSect) return Error(kDifatUnused);
        if (load_u32le(last + 4 * per_sector) != kEndOfChain) return Error(kDifatTail);
    } else if (hd.difat_start != kEndOfChain) {
        return Error(kDifatTail);
    }
    // A sector number beyond the loaded table counts as unmarked.
    for (std::uint32_t s : fat.fat_sectors)
        if (s >= fat.next.size() || fat.next[s] != format::kFatSect) return Error(fmt::format(kFatNotMarked, s));
    for (std::uint32_t s : fat.difat_sectors)
        if (s >= fat.next.size() || fat.next[s] != format::kDifSect)
            return Error(fmt::format(kDifatNotMarked, s));
    return Ok{};
}

}  // namespace

Result<Fat> load_fat(const Geometry& geo, const Header& hd, OpenMode mode) {
    // This is rejected before anything is read, so the table reserved below stays within the size
    // of the input.
    if (hd.fat_sector_count > geo.whole())
        return Error(fmt::format(kTooManyFatSectors, hd.fat_sector_count, geo.whole()));
    Fat fat;
    PW_TRY(collect_fat_sectors(geo, hd, fat));
    // Unlike a DIFAT sector, a FAT sector has no link word. Entry i of the k-th FAT sector
    // describes sector k * size/4 + i.
    const std::uint32_t per_sector = geo.size() / 4;
    fat.next.reserve(static_cast<std::size_t>(fat.fat_sectors.size()) * per_sector);
    for (std::uint32_t s : fat.fat_sectors) {
        if (s >= geo.whole()) return Error(fmt::format(kFatOutside, s));
        const std::uint8_t* p = geo.whole_sector(s);
        for (std::uint32_t i = 0; i < per_sector; ++i) fat.next.push_back(load_u32le(p + 4 * i));
    }
    if (mode == OpenMode::strict) PW_TRY(check_strict_difat(geo, hd, fat));
    return fat;
}

Result<std::vector<std::uint32_t>> follow_chain(std::span<const std::uint32_t> table,
                                                const ChainRequest& rq) {
    std::vector<std::uint32_t> chain;
    if (rq.count && *rq.count > rq.present)
        return Error(fmt::format(kChainTooLong, rq.what, *rq.count, rq.present));
    // An engaged count of zero gives an empty chain without looking at the start sector. An absent
    // count never compares equal here.
    if (rq.count == 0u) return chain;
    if (rq.count) chain.reserve(static_cast<std::size_t>(*rq.count));
    // There is one bit per sector below present. Every sector enters the chain once and all lie
    // below present, so the loop ends after at most present steps.
    std::vector<std::uint64_t> seen(static_cast<std::size_t>(rq.present / 64 + 1), 0);
    std::uint32_t cur = rq.start;
    for (;;) {
        if (cur > kMaxRegSect) {
            // An uncounted chain ends on the end-of-chain marker, or in permissive mode also on
            // the free marker. A counted chain that meets any marker before its count fails.
            bool ends = !rq.count && (cur == kEndOfChain || (cur == kFreeSect && !rq.strict));
            if (ends) return chain;
            if (rq.count) return Error(fmt::format(kChainEnds, rq.what, chain.size(), *rq.count));
            return Error(fmt::format(kChainMarker, rq.what, cur));
        }
        if (cur >= rq.present) return Error(fmt::format(kChainOutside, rq.what, cur));
        std::uint64_t& word = seen[cur / 64];
        const std::uint64_t bit = std::uint64_t{1} << (cur % 64);
        if (word & bit) return Error(fmt::format(kChainLoops, rq.what, cur));
        word |= bit;
        chain.push_back(cur);
        const bool last = rq.count && chain.size() == *rq.count;
        // Permissive reading stops at the counted length without reading the last sector's link,
        // so that sector needs no table entry.
        if (last && !rq.strict) return chain;
        if (cur >= table.size()) return Error(fmt::format(kChainNoEntry, rq.what, cur));
        cur = table[cur];
        // Example: with present 10, start 3, count 2, table[3] = 7 and table[7] = end of chain,
        // the chain is {3, 7}. Any other value in table[7] is an overrun.
        if (last) {
            if (cur != kEndOfChain) return Error(fmt::format(kChainOverrun, rq.what, *rq.count));
            return chain;
        }
    }
}

}  // namespace plenwick::cfb

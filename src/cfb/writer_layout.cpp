/*
 * Turns the writer's nodes into the bytes of a compound file in two passes. plan_sectors first
 * assigns every sector after the header: regular streams in node order, then the mini stream
 * container, mini FAT, directory, FAT and DIFAT, each as one run of consecutive sectors, while
 * small streams are numbered separately in mini sectors. FileImage then fills a zeroed buffer from
 * that plan with stream data, FAT and mini FAT chains, the DIFAT, directory entries carrying the
 * links from build_tree_links, and the header. Because every part is one consecutive run, each
 * chain is just start, start plus one and so on to the end-of-chain mark.
 */
#include "cfb/writer_layout.hpp"

#include <algorithm>
#include <cstring>

#include "cfb/format.hpp"

namespace plenwick::cfb {

namespace {

namespace h = format::header;
namespace e = format::entry;
using format::kEndOfChain;
using format::kFreeSect;

// Returned when the planned sector count reaches kMaxRegSect.
constexpr const char* kTooLarge = "compound file too large";

// Rounds up, so a 1000-byte stream in 512-byte sectors takes 2, and a zero size takes 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// A run of consecutive sectors (or mini sectors).
struct Run {
    // An empty run keeps kEndOfChain as its start, and that value is what the directory and header
    // record for empty streams and empty tables.
    std::uint32_t start = kEndOfChain;
    std::uint64_t count = 0;
};

struct Plan {
    std::uint32_t sector = 0;
    // Indexed like the nodes; storages keep the default empty run.
    std::vector<Run> stream_runs;  // per node: its sectors or mini sectors
    std::uint64_t mini_sectors = 0;
    Run mini_stream, minifat, directory, fat, difat;
    // Sector 0 is the first sector after the header, so the image is total plus one sectors long.
    std::uint64_t total = 0;  // sectors after the header
};

// Hands out [cursor, cursor + count) and advances the cursor: with cursor 5 and count 3 the run
// starts at 5 and the cursor becomes 8. A zero count leaves the cursor alone.
Run take(std::uint64_t& cursor, std::uint64_t count) {
    Run r{count ? static_cast<std::uint32_t>(cursor) : kEndOfChain, count};
    cursor += count;
    return r;
}

// An empty stream counts as mini and takes zero mini sectors.
bool is_mini(const WriterNode& n) { return n.data.size() < format::kMiniStreamCutoff; }

Result<Plan> plan_sectors(std::uint32_t sector, const std::vector<WriterNode>& nodes) {
    Plan p;
    p.sector = sector;
    p.stream_runs.resize(nodes.size());
    std::uint64_t cursor = 0;
    // Regular streams come first, so they occupy the lowest sector numbers in node order.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].storage && !is_mini(nodes[i]))
            p.stream_runs[i] = take(cursor, ceil_div(nodes[i].data.size(), sector));
    // Small streams draw on their own counter, in mini-sector units inside the mini stream.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i].storage && is_mini(nodes[i]))
            p.stream_runs[i] = take(p.mini_sectors, ceil_div(nodes[i].data.size(), format::kMiniSectorBytes));
    // The container is sized in whole sectors, so its tail past the last mini sector stays zero.
    p.mini_stream = take(cursor, ceil_div(p.mini_sectors * format::kMiniSectorBytes, sector));
    // The mini FAT holds one 4-byte entry per mini sector.
    p.minifat = take(cursor, ceil_div(p.mini_sectors * 4, sector));
    p.directory = take(cursor, ceil_div(nodes.size() * format::kDirEntryBytes, sector));
    // The FAT covers every sector, its own and the DIFAT's included.
    const std::uint64_t per_fat = sector / 4;
    // Each DIFAT sector gives its last slot to the number of the next DIFAT sector.
    const std::uint64_t per_difat = per_fat - 1;
    std::uint64_t fat = 0, difat = 0;
    // Adding FAT sectors can add DIFAT sectors, and both need FAT entries, so the count grows
    // until it covers everything. With 512-byte sectors (128 entries each) and cursor 200: one FAT
    // sector covers 128 < 201, two cover 256 >= 202, so fat is 2 and difat stays 0.
    while (fat * per_fat < cursor + fat + difat) {
        ++fat;
        // DIFAT sectors are needed only for FAT sectors beyond those the header lists.
        difat = fat > format::kHeaderDifatEntries ? ceil_div(fat - format::kHeaderDifatEntries, per_difat) : 0;
    }
    p.fat = take(cursor, fat);
    p.difat = take(cursor, difat);
    p.total = cursor;
    // The check comes after the whole layout, so any sector number written into the tables stays
    // below kMaxRegSect.
    if (p.total >= format::kMaxRegSect) return Error(kTooLarge);
    return p;
}

// Links each sector of the run to the next and ends it with kEndOfChain: start 4, count 3 gives
// 4→5, 5→6, 6→end. A nonzero mark is written into every entry instead; an empty run writes
// nothing.
void chain_run(std::vector<std::uint32_t>& table, const Run& r, std::uint32_t mark = 0) {
    for (std::uint64_t i = 0; i < r.count; ++i)
        table[r.start + i] = mark ? mark : (i + 1 == r.count ? kEndOfChain : r.start + static_cast<std::uint32_t>(i) + 1);
}

// Writes each entry as little-endian 32 bits from offset; the caller keeps the table inside the
// buffer.
void put_table(Bytes& out, std::uint64_t offset, const std::vector<std::uint32_t>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) store_u32le(out.data() + offset + 4 * i, table[i]);
}

// Owns the output buffer and refers to a Plan that must outlive it. The buffer starts zeroed, so
// bytes no method writes stay zero.
class FileImage {
public:
    FileImage(Version v, const Plan& p) : v_(v), p_(p), out_((p.total + 1) * p.sector, 0) {}
    // The header fills the first sector-sized block, so with 512-byte sectors sector 0 begins at
    // byte 512.
    std::uint64_t offset(std::uint64_t sector) const { return (sector + 1) * p_.sector; }
    // Moves the buffer out; the image holds no bytes afterwards.
    Bytes take() { return std::move(out_); }

    void write_streams(const std::vector<WriterNode>& nodes) {
        // Computed even when the mini stream is empty, but then no non-empty small stream exists,
        // so it is never used.
        const std::uint64_t mini_base = offset(p_.mini_stream.start);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Bytes& d = nodes[i].data;
            // Storages and empty streams have no run to fill.
            if (nodes[i].storage || d.empty()) continue;
            const Run& r = p_.stream_runs[i];
            // A mini stream's start counts mini sectors from the beginning of the container.
            std::uint64_t at = is_mini(nodes[i]) ? mini_base + r.start * format::kMiniSectorBytes : offset(r.start);
            std::memcpy(out_.data() + at, d.data(), d.size());
        }
    }

    // Builds the whole FAT in memory, then copies it one sector-sized slice at a time into the FAT
    // sectors.
    void write_tables(const std::vector<WriterNode>& nodes) {
        const std::uint64_t per = p_.sector / 4;
        // Entries past the last used sector stay kFreeSect; the planning loop guarantees every
        // sector has an entry.
        std::vector<std::uint32_t> fat(p_.fat.count * per, kFreeSect);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!nodes[i].storage && !is_mini(nodes[i])) chain_run(fat, p_.stream_runs[i]);
        for (const Run* r : {&p_.mini_stream, &p_.minifat, &p_.directory}) chain_run(fat, *r);
        // FAT and DIFAT sectors are marked, not chained.
        chain_run(fat, p_.fat, format::kFatSect);
        chain_run(fat, p_.difat, format::kDifSect);
        for (std::uint64_t k = 0; k < p_.fat.count; ++k)
            put_table(out_, offset(p_.fat.start + k),
                      std::vector<std::uint32_t>(fat.begin() + k * per, fat.begin() + (k + 1) * per));
        // Sized to whole mini FAT sectors, so the unused tail reads as free.
        std::vector<std::uint32_t> minifat(p_.minifat.count * per, kFreeSect);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!nodes[i].storage && is_mini(nodes[i])) chain_run(minifat, p_.stream_runs[i]);
        // Without the guard an empty mini FAT would be written at the offset of its kEndOfChain
        // start.
        if (p_.minifat.count) put_table(out_, offset(p_.minifat.start), minifat);
        // Reads only the plan's FAT and DIFAT runs.
        write_difat();
    }

    void write_directory(const std::vector<WriterNode>& nodes, const std::vector<TreeLinks>& links) {
        const std::uint64_t base = offset(p_.directory.start);
        // Every slot of the directory sectors, so the padding after the last node is written too.
        const std::uint64_t slots = p_.directory.count * p_.sector / format::kDirEntryBytes;
        for (std::uint64_t i = 0; i < slots; ++i) {
            std::uint8_t* q = out_.data() + base + i * format::kDirEntryBytes;
            // Unused slots keep zero bytes apart from their three links, set to kNoLink.
            if (i >= nodes.size()) {
                store_u32le(q + e::kLeft, kNoLink);
                store_u32le(q + e::kRight, kNoLink);
                store_u32le(q + e::kChild, kNoLink);
                continue;
            }
            write_entry(q, static_cast<std::uint32_t>(i), nodes[i], links[i]);
        }
    }

    // Sector shift 9 gives 512-byte and 12 gives 4096-byte sectors, matching lay_out; the
    // directory sector count is written as zero for v3.
    void write_header() {
        std::uint8_t* q = out_.data();
        std::copy(format::kSignature.begin(), format::kSignature.end(), q);
        store_u16le(q + h::kMinor, format::kMinorVersion);
        store_u16le(q + h::kMajor, static_cast<std::uint16_t>(v_));
        store_u16le(q + h::kByteOrder, format::kByteOrderMark);
        store_u16le(q + h::kSectorShift, v_ == Version::v3 ? 9 : 12);
        store_u16le(q + h::kMiniSectorShift, format::kMiniSectorShift);
        store_u32le(q + h::kDirSectorCount, v_ == Version::v3 ? 0 : static_cast<std::uint32_t>(p_.directory.count));
        store_u32le(q + h::kFatSectorCount, static_cast<std::uint32_t>(p_.fat.count));
        store_u32le(q + h::kDirStart, p_.directory.start);
        store_u32le(q + h::kMiniCutoff, format::kMiniStreamCutoff);
        store_u32le(q + h::kMiniFatStart, p_.minifat.start);
        store_u32le(q + h::kMiniFatCount, static_cast<std::uint32_t>(p_.minifat.count));
        store_u32le(q + h::kDifatStart, p_.difat.start);
        store_u32le(q + h::kDifatCount, static_cast<std::uint32_t>(p_.difat.count));
        // FAT sectors are consecutive, so header slot i names sector fat.start + i; unused slots
        // are free and later FAT sectors go to the DIFAT.
        for (std::uint32_t i = 0; i < format::kHeaderDifatEntries; ++i)
            store_u32le(q + h::kDifat + 4 * i, i < p_.fat.count ? p_.fat.start + i : kFreeSect);
    }

private:
    // FAT sectors past the header's 109 are listed in DIFAT sectors, each
    // ending with the number of the next.
    void write_difat() {
        // One slot per sector is reserved for the link to the next DIFAT sector.
        const std::uint64_t per = p_.sector / 4 - 1;
        for (std::uint64_t k = 0; k < p_.difat.count; ++k) {
            std::uint8_t* q = out_.data() + offset(p_.difat.start + k);
            for (std::uint64_t i = 0; i < per; ++i) {
                // DIFAT sector k continues where the header and earlier DIFAT sectors stop; with
                // 512-byte sectors (127 slots) sector 1 slot 0 names FAT sector
                // kHeaderDifatEntries + 127.
                std::uint64_t fat_index = format::kHeaderDifatEntries + k * per + i;
                store_u32le(q + 4 * i, fat_index < p_.fat.count ? p_.fat.start + static_cast<std::uint32_t>(fat_index) : kFreeSect);
            }
            // DIFAT sectors are consecutive too, so the link is the next number, or kEndOfChain
            // after the last.
            store_u32le(q + 4 * per, k + 1 == p_.difat.count ? kEndOfChain : p_.difat.start + static_cast<std::uint32_t>(k) + 1);
        }
    }

    void write_entry(std::uint8_t* q, std::uint32_t id, const WriterNode& n, const TreeLinks& l) {
        // Entry 0 always gets the name "Root Entry", whatever its units hold.
        const std::u16string& units = id == 0 ? std::u16string(u"Root Entry") : n.units;
        for (std::size_t k = 0; k < units.size(); ++k) store_u16le(q + e::kName + 2 * k, units[k]);
        // The length in bytes counts a terminating zero unit, which the zeroed buffer already
        // holds: "Root Entry" has 10 units, so 22.
        store_u16le(q + e::kNameLength, static_cast<std::uint16_t>((units.size() + 1) * 2));
        q[e::kType] = id == 0 ? format::kTypeRoot : n.storage ? format::kTypeStorage : format::kTypeStream;
        q[e::kColor] = l.red ? format::kRed : format::kBlack;
        store_u32le(q + e::kLeft, l.left);
        store_u32le(q + e::kRight, l.right);
        store_u32le(q + e::kChild, n.storage ? l.child : kNoLink);
        std::copy(n.clsid.begin(), n.clsid.end(), q + e::kClsid);
        store_u32le(q + e::kStateBits, n.state_bits);
        store_u64le(q + e::kCreationTime, n.creation_time);
        store_u64le(q + e::kModificationTime, n.modification_time);
        // The root describes the mini stream container, a storage has start 0 and size 0, and an
        // empty stream keeps kEndOfChain with size 0.
        Run r = id == 0 ? p_.mini_stream : n.storage ? Run{0, 0} : p_.stream_runs[id];
        std::uint64_t size = id == 0 ? p_.mini_sectors * format::kMiniSectorBytes : n.storage ? 0 : n.data.size();
        store_u32le(q + e::kStart, r.start);
        store_u64le(q + e::kSize, size);
    }

    Version v_;
    const Plan& p_;
    Bytes out_;
};

}  // namespace

Result<Bytes> lay_out(Version version, const std::vector<WriterNode>& nodes) {
    // Version 3 files use 512-byte sectors, the others 4096.
    const std::uint32_t sector = version == Version::v3 ? 512 : 4096;
    PW_ASSIGN_OR_RETURN(Plan plan, plan_sectors(sector, nodes));
    // The image refers to plan, which lives until this function returns.
    FileImage image(version, plan);
    image.write_streams(nodes);
    image.write_tables(nodes);
    image.write_directory(nodes, build_tree_links(nodes));
    // The header is written last, after all tables and entries.
    image.write_header();
    return image.take();
}

}  // namespace plenwick::cfb

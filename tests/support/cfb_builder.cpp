/*
 * Builds compound files through cfb::Writer and edits the results in place. build_cfb creates the
 * listed storages first and the streams after them, creating missing parent storages on the way. A
 * set of created paths keeps any storage from being created twice. CLSIDs are set once every entry
 * exists. CfbPatch reads the sector size from the header, finds FAT sectors only through the
 * header's DIFAT, and walks FAT chains to reach the directory and mini FAT. This lets it read or
 * overwrite any single field without going through the reader under test.
 */
#include "support/cfb_builder.hpp"

#include <set>
#include <stdexcept>

#include "base/text.hpp"
#include "cfb/format.hpp"

namespace plenwick::testkit {

namespace {

namespace h = cfb::format::header;
namespace e = cfb::format::entry;

// Creates every storage above `path` that is not there yet.
Status create_parents(cfb::Writer& writer, std::set<std::string>& made, std::string_view path) {
    // The search starts at 1 to skip the leading '/'. For "/A/B/s" it creates "/A" and then
    // "/A/B", and the last component is left to the caller.
    for (std::size_t cut = path.find('/', 1); cut != std::string_view::npos; cut = path.find('/', cut + 1)) {
        std::string storage(path.substr(0, cut));
        if (made.insert(storage).second) PW_TRY(writer.create_storage(storage));
    }
    return Ok{};
}

}  // namespace

Result<Bytes> build_cfb(const CfbLayout& layout) {
    cfb::Writer writer(layout.version);
    std::set<std::string> made;
    for (const std::string& storage : layout.storages) {
        PW_TRY(create_parents(writer, made, storage));
        // A storage already created as a parent, or listed twice, is skipped.
        if (made.insert(storage).second) PW_TRY(writer.create_storage(storage));
    }
    for (const auto& [path, bytes] : layout.streams) {
        PW_TRY(create_parents(writer, made, path));
        PW_TRY(writer.create_stream(path, bytes));
    }
    // CLSIDs are set only after every storage and stream exists, so each path named here can be
    // found.
    if (layout.root_clsid) PW_TRY(writer.set_clsid("/", *layout.root_clsid));
    for (const auto& [path, clsid] : layout.storage_clsids) PW_TRY(writer.set_clsid(path, clsid));
    return std::move(writer).finish();
}

Bytes pack_cfb(const CfbLayout& layout) {
    auto built = build_cfb(layout);
    if (!built.ok()) throw std::runtime_error("pack_cfb: " + built.error_text());
    return std::move(built).value();
}

Bytes pattern_bytes(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    // Computes seed*31 + 7i + (i >> 8) mod 256. Because 7 * 256 is a multiple of 256, bytes 256
    // apart would repeat without the i >> 8 term, which makes byte 256 one more than byte 0. Seed
    // 1 starts 31, 38, 45.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return out;
}

CfbPatch::CfbPatch(Bytes file) : file_(std::move(file)) {
    // Anything shorter than the 512-byte header is refused. A shift of 9 gives 512-byte sectors
    // and a shift of 12 gives 4096-byte sectors.
    if (file_.size() < 512) throw std::invalid_argument("CfbPatch: no header");
    sector_size_ = 1u << load_u16le(file_.data() + h::kSectorShift);
}

std::uint32_t CfbPatch::header_u32(std::size_t offset) const { return load_u32le(file_.data() + offset); }
void CfbPatch::set_header_u16(std::size_t offset, std::uint16_t v) { store_u16le(file_.data() + offset, v); }
void CfbPatch::set_header_u32(std::size_t offset, std::uint32_t v) { store_u32le(file_.data() + offset, v); }

// A FAT sector holds sector_size / 4 entries. With 512-byte sectors that is 128, so sector 200 is
// entry 72 of the FAT sector in header DIFAT slot 1.
std::size_t CfbPatch::fat_entry_offset(std::uint32_t sector) const {
    const std::uint32_t per = sector_size_ / 4;
    const std::uint32_t fat_sector = header_u32(h::kDifat + 4 * (sector / per));
    return sector_offset(fat_sector) + 4 * (sector % per);
}

std::uint32_t CfbPatch::fat(std::uint32_t sector) const { return load_u32le(file_.data() + fat_entry_offset(sector)); }
void CfbPatch::set_fat(std::uint32_t sector, std::uint32_t next) { store_u32le(file_.data() + fat_entry_offset(sector), next); }

std::vector<std::uint32_t> CfbPatch::chain(std::uint32_t start) const {
    std::vector<std::uint32_t> out;
    // The walk stops at the first value above kMaxRegSect, such as an end-of-chain marker, or
    // after 2^20 sectors, which bounds the walk on a chain damaged into a cycle.
    for (std::uint32_t s = start; s <= cfb::format::kMaxRegSect && out.size() < 1u << 20; s = fat(s)) out.push_back(s);
    return out;
}

std::uint32_t CfbPatch::minifat(std::uint32_t mini) const {
    const std::uint32_t per = sector_size_ / 4;
    auto sectors = chain(header_u32(h::kMiniFatStart));
    // at() throws std::out_of_range when the mini sector lies past the mini FAT chain.
    return load_u32le(file_.data() + sector_offset(sectors.at(mini / per)) + 4 * (mini % per));
}

void CfbPatch::set_minifat(std::uint32_t mini, std::uint32_t next) {
    const std::uint32_t per = sector_size_ / 4;
    auto sectors = chain(header_u32(h::kMiniFatStart));
    store_u32le(file_.data() + sector_offset(sectors.at(mini / per)) + 4 * (mini % per), next);
}

std::size_t CfbPatch::entry_offset(std::uint32_t id) const {
    const std::uint32_t per = sector_size_ / cfb::format::kDirEntryBytes;
    auto sectors = chain(header_u32(h::kDirStart));
    // Directory sectors hold sector_size / kDirEntryBytes entries, and entry id is found in that
    // chain by division and remainder.
    return sector_offset(sectors.at(id / per)) + (id % per) * cfb::format::kDirEntryBytes;
}

std::uint32_t CfbPatch::entry_u32(std::uint32_t id, std::size_t field) const {
    return load_u32le(file_.data() + entry_offset(id) + field);
}
void CfbPatch::set_entry_u8(std::uint32_t id, std::size_t field, std::uint8_t v) { file_[entry_offset(id) + field] = v; }
void CfbPatch::set_entry_u16(std::uint32_t id, std::size_t field, std::uint16_t v) {
    store_u16le(file_.data() + entry_offset(id) + field, v);
}
void CfbPatch::set_entry_u32(std::uint32_t id, std::size_t field, std::uint32_t v) {
    store_u32le(file_.data() + entry_offset(id) + field, v);
}
void CfbPatch::set_entry_u64(std::uint32_t id, std::size_t field, std::uint64_t v) {
    store_u64le(file_.data() + entry_offset(id) + field, v);
}

// Searches the whole subtree, left and then right, without relying on name order, and returns
// kNoStream when the name is absent. The stored name length is in bytes and includes the
// terminator, so a length of 10 gives 4 units.
std::uint32_t CfbPatch::find_in_tree(std::uint32_t tree, std::u16string_view name) const {
    if (tree == cfb::format::kNoStream) return tree;
    const std::uint8_t* p = file_.data() + entry_offset(tree);
    std::u16string stored;
    for (std::size_t i = 0; i + 1 < load_u16le(p + e::kNameLength) / 2u; ++i) stored.push_back(load_u16le(p + 2 * i));
    if (stored == name) return tree;
    std::uint32_t left = find_in_tree(load_u32le(p + e::kLeft), name);
    return left != cfb::format::kNoStream ? left : find_in_tree(load_u32le(p + e::kRight), name);
}

// Starts at root entry 0 and looks up each path component among the children of the entry found so
// far. A path of "/" returns 0, and a missing component throws.
std::uint32_t CfbPatch::entry_id(std::string_view path) const {
    std::uint32_t at = 0;
    for (std::size_t pos = 1; pos < path.size();) {
        std::size_t cut = path.find('/', pos);
        if (cut == std::string_view::npos) cut = path.size();
        auto units = utf8_to_utf16(path.substr(pos, cut - pos));
        at = find_in_tree(entry_u32(at, e::kChild), units.value());
        if (at == cfb::format::kNoStream) throw std::invalid_argument("CfbPatch: no entry " + std::string(path));
        pos = cut + 1;
    }
    return at;
}

}  // namespace plenwick::testkit

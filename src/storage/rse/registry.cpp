/*
 * Parses the segment registry stream front to back. It reads the entry count and each entry, then
 * the tail word and two GUID lists, and finally calls finish_structure. Each entry is a fixed
 * head, then items, then nodes. Only the last item's count decides how many nodes follow. Every
 * count is charged to work before its loop runs. Vector reservations are capped by the bytes
 * actually left, so a large stored count cannot force a large allocation. Items and nodes are
 * always read to move the cursor, but they are stored only when keep_items is set.
 */
#include "storage/rse/registry.hpp"

#include <algorithm>

#include "base/struct_reader.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse {

namespace {

// 49 = 16 + 8 + 1 + 16 + 4 + 4 bytes, the fields read_item reads; 22 = 4 + 2 + 16, those of
// read_node.
constexpr std::uint64_t kItemBytes = 49;
constexpr std::uint64_t kNodeBytes = 22;

// Reservations follow the bytes actually present, never a stored count alone.
std::size_t fitting(std::uint64_t count, const StructReader& r, std::uint64_t element_bytes) {
    // For example, a count of 1,000,000 with 490 bytes left and 49-byte items reserves 10.
    return static_cast<std::size_t>(std::min(count, r.remaining() / element_bytes));
}

// 2 + 1 + 4 + 1 = 8 bytes, read in stored order; the u32 is unaligned.
Result<VersionGroup> read_version_group(StructReader& r) {
    VersionGroup g;
    PW_ASSIGN_OR_RETURN(g.word0, r.read_u16());
    PW_ASSIGN_OR_RETURN(g.major, r.read_u8());
    PW_ASSIGN_OR_RETURN(g.word3, r.read_u32());
    PW_ASSIGN_OR_RETURN(g.byte7, r.read_u8());
    return g;
}

Result<RegistryItem> read_item(StructReader& r) {
    RegistryItem item;
    item.start_offset = r.pos();
    PW_ASSIGN_OR_RETURN(item.guid_1, r.read_guid_bytes());
    PW_ASSIGN_OR_RETURN(item.item_word, r.read_u64());
    PW_ASSIGN_OR_RETURN(item.item_byte, r.read_u8());
    PW_ASSIGN_OR_RETURN(item.guid_2, r.read_guid_bytes());
    PW_ASSIGN_OR_RETURN(item.item_u32, r.read_u32());
    // The item's count word is bounded by kMaxRegistryCount like the other counts.
    PW_ASSIGN_OR_RETURN(item.count, r.read_count(kMaxRegistryCount));
    item.end_offset = r.pos();
    return item;
}

Result<RegistryNode> read_node(StructReader& r) {
    RegistryNode node;
    node.start_offset = r.pos();
    PW_ASSIGN_OR_RETURN(node.node_word, r.read_u32());
    PW_ASSIGN_OR_RETURN(node.node_short, r.read_u16());
    PW_ASSIGN_OR_RETURN(node.guid, r.read_guid_bytes());
    node.end_offset = r.pos();
    return node;
}

// Fields 1 to 10 of an entry; returns the item count.
Result<std::uint32_t> read_entry_head(StructReader& r, RegistryEntry& e, std::uint64_t& work) {
    PW_ASSIGN_OR_RETURN(e.name, r.read_str16());
    PW_ASSIGN_OR_RETURN(e.segment_id, r.read_guid_bytes());
    PW_ASSIGN_OR_RETURN(e.second_id, r.read_guid_bytes());
    PW_ASSIGN_OR_RETURN(e.entry_word_1, r.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint32_t item_count, r.read_count(kMaxRegistryCount));
    // The item count is charged as soon as it is read, before the rest of the head and before any
    // item.
    PW_TRY(charge_work(work, item_count));
    for (auto& w : e.registry_state) { PW_ASSIGN_OR_RETURN(w, r.read_u32()); }
    PW_ASSIGN_OR_RETURN(e.type_name, r.read_str16());
    for (auto& w : e.type_words) { PW_ASSIGN_OR_RETURN(w, r.read_u32()); }
    PW_ASSIGN_OR_RETURN(e.version_group, read_version_group(r));
    // segment_major is a copy of the version group's major byte.
    e.segment_major = e.version_group.major;
    PW_ASSIGN_OR_RETURN(e.entry_word_2, r.read_u32());
    return item_count;
}

Result<RegistryEntry> read_entry(StructReader& r, std::uint64_t& work, bool keep_items) {
    RegistryEntry e;
    e.start_offset = r.pos();
    PW_ASSIGN_OR_RETURN(std::uint32_t item_count, read_entry_head(r, e, work));
    if (keep_items) e.items.reserve(fitting(item_count, r, kItemBytes));
    std::uint32_t last_count = 0;
    for (std::uint32_t i = 0; i < item_count; ++i) {
        PW_ASSIGN_OR_RETURN(RegistryItem item, read_item(r));
        // Only the final item's count is kept; earlier items' counts are read and overwritten.
        last_count = item.count;
        if (keep_items) e.items.push_back(item);
    }
    if (item_count != 0) {
        // Only the last item's count says how many nodes follow: c - 1 of them,
        // and none when c is 0 (real registries store such entries with the
        // next entry right after the last item).
        const std::uint32_t node_count = last_count == 0 ? 0 : last_count - 1;
        PW_TRY(charge_work(work, node_count));
        if (keep_items) e.nodes.reserve(fitting(node_count, r, kNodeBytes));
        for (std::uint32_t i = 0; i < node_count; ++i) {
            PW_ASSIGN_OR_RETURN(RegistryNode node, read_node(r));
            if (keep_items) e.nodes.push_back(node);
        }
    }
    e.end_offset = r.pos();
    return e;
}

// A count bounded by kMaxRegistryCount, then that many 16-byte GUIDs.
Result<std::vector<GuidBytes>> read_guid_list(StructReader& r, std::uint64_t& work) {
    PW_ASSIGN_OR_RETURN(std::uint32_t count, r.read_count(kMaxRegistryCount));
    PW_TRY(charge_work(work, count));
    std::vector<GuidBytes> list;
    list.reserve(fitting(count, r, 16));
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(GuidBytes g, r.read_guid_bytes());
        list.push_back(g);
    }
    return list;
}

}  // namespace

Result<SegmentRegistry> parse_segment_registry(ByteView stream, std::uint64_t& work, bool keep_items) {
    StructReader r(stream);
    SegmentRegistry reg;
    // The number of entries is bounded by kMaxRegistryEntries.
    PW_ASSIGN_OR_RETURN(std::uint32_t entry_count, r.read_count(kMaxRegistryEntries));
    PW_TRY(charge_work(work, entry_count));
    for (std::uint32_t i = 0; i < entry_count; ++i) {
        PW_ASSIGN_OR_RETURN(RegistryEntry e, read_entry(r, work, keep_items));
        reg.entries.push_back(std::move(e));
    }
    // The offset of the tail word, which follows the last entry's nodes.
    reg.tail_offset = r.pos();
    PW_ASSIGN_OR_RETURN(reg.tail_word, r.read_u32());
    PW_ASSIGN_OR_RETURN(reg.registry_classes, read_guid_list(r, work));
    PW_ASSIGN_OR_RETURN(reg.registry_contexts, read_guid_list(r, work));
    // The registry is returned only if finish_structure succeeds after both lists.
    PW_TRY(r.finish_structure());
    return reg;
}

Result<std::vector<RegistryEntry>> parse_segment_registry_entries(ByteView stream, std::uint64_t& work) {
    // With keep_items false, items and nodes are still read and checked, but their vectors stay
    // empty.
    PW_ASSIGN_OR_RETURN(SegmentRegistry reg, parse_segment_registry(stream, work, false));
    return std::move(reg.entries);
}

}  // namespace plenwick::rse

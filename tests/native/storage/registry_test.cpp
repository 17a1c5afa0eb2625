/*
 * Pins the segment registry parser against streams made by the testkit builder: the decoded entry,
 * item and node fields, their byte spans, the tail word with its class and context lists, how much
 * of the work budget each count takes, and the exact error text for each kind of damage. Each test
 * builds a stream and runs parse_segment_registry, or parse_segment_registry_entries, which drops
 * the item and node lists. It then compares the result against values derived from the builder's
 * layout. Two rules recur: only the last item's count sets the node count (that count minus one,
 * none for zero), and the stream must end exactly where the counts say.
 */
#include "storage/rse/registry.hpp"

#include <gtest/gtest.h>

#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

using testkit::ByteBuilder;
using testkit::hex;
namespace tk = testkit::rse;

// Entry with fixed segment and second ids and one item per count; the name, type name and major
// stay at the builder defaults, which the first test decodes as PmBRepSegment, PmBrepSegmentType
// and major 31.
tk::RegistryEntryLayout entry_with_items(std::vector<std::uint32_t> counts) {
    tk::RegistryEntryLayout e;
    e.segment_id = tk::guid_from_seed(0x10);
    e.second_id = tk::guid_from_seed(0x20);
    for (std::uint32_t c : counts) {
        tk::RegistryItemLayout item;
        item.count = c;
        e.items.push_back(item);
    }
    return e;
}

TEST(Registry, DecodesEntriesItemsNodesAndLists) {
    tk::RegistryEntryLayout brep = entry_with_items({7, 3});
    brep.registry_state = {1, 2, 3, 4, 5, 6};
    brep.type_words = {9, 10};
    brep.entry_word_1 = 11;
    brep.entry_word_2 = 12;
    tk::RegistryEntryLayout doc;
    doc.name = "AmDcSegment";
    doc.type_name = "AmDcSegmentType";
    doc.segment_id = tk::guid_from_seed(0x30);
    doc.major = 25;
    std::vector<GuidBytes> classes = {tk::guid_from_seed(1), tk::guid_from_seed(2)};
    std::vector<GuidBytes> contexts = {tk::guid_from_seed(3)};
    Bytes stream = tk::registry_stream({brep, doc}, 0xABCD, classes, contexts);

    std::uint64_t work = 100;
    auto reg = parse_segment_registry(stream, work, true);
    ASSERT_TRUE(reg.ok()) << reg.error_text();
    // entries 2 + items 2 + nodes 2 + classes 2 + contexts 1
    EXPECT_EQ(work, 100u - 9u);
    ASSERT_EQ(reg->entries.size(), 2u);
    const RegistryEntry& e = reg->entries[0];
    EXPECT_EQ(e.name, "PmBRepSegment");
    EXPECT_EQ(e.type_name, "PmBrepSegmentType");
    EXPECT_EQ(e.segment_id, tk::guid_from_seed(0x10));
    EXPECT_EQ(e.second_id, tk::guid_from_seed(0x20));
    EXPECT_EQ(e.registry_state, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(e.type_words, (std::array<std::uint32_t, 2>{9, 10}));
    EXPECT_EQ(e.entry_word_1, 11u);
    EXPECT_EQ(e.entry_word_2, 12u);
    EXPECT_EQ(e.segment_major, 31);
    // The group matches tk::version_group(31): of the bytes 00 00 1F 40 00 00 8C 3C, byte 2 gives
    // major 0x1F = 31, and bytes 3 to 6 read little-endian give word3 0x8C000040.
    EXPECT_EQ(e.version_group.word0, 0);
    EXPECT_EQ(e.version_group.major, 31);
    EXPECT_EQ(e.version_group.word3, 0x8C000040u);  // bytes 3 to 6, unaligned
    EXPECT_EQ(e.version_group.byte7, 0x3C);
    ASSERT_EQ(e.items.size(), 2u);
    EXPECT_EQ(e.items[0].count, 7u);
    EXPECT_EQ(e.items[1].end_offset - e.items[1].start_offset, 49u);
    ASSERT_EQ(e.nodes.size(), 2u);  // the last item's count minus one
    EXPECT_EQ(e.nodes[1].node_word, 1u);
    EXPECT_EQ(e.nodes[1].guid, tk::guid_from_seed(0x41));
    EXPECT_EQ(e.end_offset, e.nodes[1].end_offset);
    // Offset 4 follows the entry count, which the stream stores first.
    EXPECT_EQ(e.start_offset, 4u);
    EXPECT_EQ(reg->entries[1].start_offset, e.end_offset);
    EXPECT_EQ(reg->entries[1].segment_major, 25);
    EXPECT_TRUE(reg->entries[1].items.empty());
    // The tail starts right after the last entry, and the tail word, class list and context list
    // follow it.
    EXPECT_EQ(reg->tail_offset, reg->entries[1].end_offset);
    EXPECT_EQ(reg->tail_word, 0xABCDu);
    EXPECT_EQ(reg->registry_classes, classes);
    EXPECT_EQ(reg->registry_contexts, contexts);

    // Without keep_items the lists are empty but the spans are the same.
    std::uint64_t unlimited = UINT64_MAX;
    auto entries = parse_segment_registry_entries(stream, unlimited);
    ASSERT_TRUE(entries.ok());
    EXPECT_TRUE((*entries)[0].items.empty());
    EXPECT_TRUE((*entries)[0].nodes.empty());
    EXPECT_EQ((*entries)[0].end_offset, e.end_offset);
}

TEST(Registry, SmallestStreamAndTheMajor31Group) {
    // Sixteen zero bytes: entry count, tail word, class count and context count. The stream parses
    // with zero work, so counts of zero take nothing from the budget.
    Bytes empty = hex("00000000 00000000 00000000 00000000");
    std::uint64_t work = 0;
    auto reg = parse_segment_registry(empty, work, false);
    ASSERT_TRUE(reg.ok()) << reg.error_text();
    EXPECT_TRUE(reg->entries.empty());
    EXPECT_EQ(reg->tail_offset, 4u);
    EXPECT_EQ(tk::version_group(31), (std::array<std::uint8_t, 8>{0x00, 0x00, 0x1F, 0x40, 0x00, 0x00, 0x8C, 0x3C}));
}

TEST(Registry, MutationsFailWithTheirTexts) {
    const Bytes good = tk::registry_stream({entry_with_items({7, 3})});
    const std::size_t entry_end = good.size() - 12;  // tail word, two zero counts
    struct Row {
        const char* name;
        Bytes stream;
        std::uint64_t work;
        std::string error;
    };
    auto with = [&](auto mutate) {
        Bytes b = good;
        mutate(b);
        return b;
    };
    // Adds up to 70: the entry count at 0, the name length at 4, the 13 UTF-16 units of the
    // default name (26 bytes) from 8, then the rest of the entry before the first item count.
    const std::size_t item_count_at = 4 + 4 + 26 + 32 + 4;
    // The entry ends with the last item's count followed by its two 22-byte nodes (count 3 minus
    // one), so that count sits 48 bytes before entry_end.
    const std::size_t last_item_count_at = entry_end - 2 * 22 - 4;
    // The work rows charge one unit per counted element. With 0, the entry count of 1 already
    // fails. With 2, the entry takes 1 and the item count 2 exceeds what is left. With 4, the
    // items leave 1 and the node count 2 fails. Truncation reports where the read that no longer
    // fits starts, 11 bytes before the cut in the nodes row. A class count of exactly 1000000
    // passes the limit but runs out at the first class GUID.
    const Row rows[] = {
        {"extra byte", with([](Bytes& b) { b.push_back(0); }), UINT64_MAX,
         "unconsumed structure suffix at " + std::to_string(good.size()) + " of " + std::to_string(good.size() + 1)},
        {"entry count 65537", hex("01000100"), UINT64_MAX, "count 65537 exceeds 65536 at 0"},
        {"work below entry count", good, 0, "RSe aggregate work limit exceeded"},
        {"work below item count", good, 2, "RSe aggregate work limit exceeded"},
        {"work below node count", good, 4, "RSe aggregate work limit exceeded"},
        {"item count too large", with([&](Bytes& b) { store_u32le(&b[item_count_at], 1000001); }), UINT64_MAX,
         "count 1000001 exceeds 1000000 at " + std::to_string(item_count_at)},
        // With a last count of 0 the two stored nodes are read as the tail and the class list.
        {"last count 0 before stored nodes", with([&](Bytes& b) { store_u32le(&b[last_item_count_at], 0); }),
         UINT64_MAX, "count 1094713344 exceeds 1000000 at " + std::to_string(entry_end - 2 * 22 + 4)},
        {"name of 4097 units", with([](Bytes& b) { store_u32le(&b[4], 4097); }), UINT64_MAX,
         "count 4097 exceeds 4096 at 4"},
        {"lone surrogate in name", with([](Bytes& b) { store_u16le(&b[8], 0xD800); }), UINT64_MAX,
         "invalid UTF-16"},
        {"truncated in nodes", Bytes(good.begin(), good.begin() + entry_end - 5), UINT64_MAX,
         "truncated structure at byte " + std::to_string(entry_end - 16)},
        {"class count too large", with([&](Bytes& b) { store_u32le(&b[entry_end + 4], 1000001); }), UINT64_MAX,
         "count 1000001 exceeds 1000000 at " + std::to_string(entry_end + 4)},
        {"class list short", with([&](Bytes& b) { store_u32le(&b[entry_end + 4], 1000000); }), UINT64_MAX,
         "truncated structure at byte " + std::to_string(entry_end + 8)},
    };
    for (const Row& row : rows) {
        std::uint64_t work = row.work;
        auto reg = parse_segment_registry(row.stream, work, true);
        ASSERT_FALSE(reg.ok()) << row.name;
        EXPECT_EQ(reg.error_text(), row.error) << row.name;
        // A failed work charge drains the budget to zero.
        if (row.error == "RSe aggregate work limit exceeded") {
            EXPECT_EQ(work, 0u) << row.name;
        }
    }
}

TEST(Registry, LastItemCountZeroMeansNoNodes) {
    // The layout real registries store: a notebook entry whose one item has
    // count 0, and the next entry starting right after that item.
    tk::RegistryEntryLayout notebook = entry_with_items({0});
    notebook.name = "NBNotebookSegment";
    notebook.type_name = "NotebookSegmentType";
    notebook.major = 21;
    tk::RegistryEntryLayout result = entry_with_items({2});
    result.name = "PmResultSegment";
    result.type_name = "PmResultSegmentType";
    const Bytes stream = tk::registry_stream({notebook, result}, 7);

    std::uint64_t work = 100;
    auto reg = parse_segment_registry(stream, work, true);
    ASSERT_TRUE(reg.ok()) << reg.error_text();
    EXPECT_EQ(work, 100u - 5u);  // entries 2 + items 1 + 1 + nodes 0 + 1
    ASSERT_EQ(reg->entries.size(), 2u);
    const RegistryEntry& nb = reg->entries[0];
    ASSERT_EQ(nb.items.size(), 1u);
    EXPECT_EQ(nb.items[0].count, 0u);
    EXPECT_TRUE(nb.nodes.empty());
    EXPECT_EQ(nb.end_offset, nb.items[0].end_offset);
    EXPECT_EQ(reg->entries[1].start_offset, nb.end_offset);
    EXPECT_EQ(reg->entries[1].name, "PmResultSegment");
    // PmResultSegment's single count of 2 gives one node.
    EXPECT_EQ(reg->entries[1].nodes.size(), 1u);
    EXPECT_EQ(reg->tail_word, 7u);

    // Only the last item's count decides.
    const std::pair<std::vector<std::uint32_t>, std::size_t> node_counts[] = {{{3, 0}, 0}, {{0, 3}, 2}, {{0, 0}, 0}};
    for (const auto& [counts, nodes] : node_counts) {
        std::uint64_t unlimited = UINT64_MAX;
        auto one = parse_segment_registry(tk::registry_stream({entry_with_items(counts)}), unlimited, true);
        ASSERT_TRUE(one.ok()) << one.error_text();
        EXPECT_EQ(one->entries[0].nodes.size(), nodes) << counts.front() << "," << counts.back();
    }
}

TEST(Registry, CountsThatDisagreeWithTheStoredNodesAreRefused) {
    // The real layout above, damaged: the stream must still end exactly where
    // the counts say, so a count that claims nodes not stored, a cut stream or
    // a shifted one is refused.
    tk::RegistryEntryLayout notebook = entry_with_items({0});
    notebook.major = 21;
    tk::RegistryEntryLayout next = entry_with_items({1});
    const Bytes good = tk::registry_stream({notebook, next});
    // The notebook's sole item count is the last four bytes of its entry, which starts after the
    // 4-byte entry count, so the next entry begins at zero_count_at + 4.
    const std::size_t zero_count_at = 4 + tk::registry_entry(notebook).size() - 4;
    struct Row {
        const char* name;
        Bytes stream;
        std::string error;
    };
    Bytes claims_nodes = good;
    store_u32le(&claims_nodes[zero_count_at], 2);
    Bytes shifted = good;
    // Inserting a zero after the count moves the next entry one byte later, so its name length is
    // read with a leading zero byte.
    shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(zero_count_at + 4), 0);
    // A cut 6 bytes into the next entry fails where its name text starts, 4 bytes after its name
    // length.
    const Row rows[] = {
        // The node is read from the next entry, whose name length then lands in its text.
        {"count 2 with no node stored", claims_nodes,
         "count 6619245 exceeds 4096 at " + std::to_string(zero_count_at + 4 + 22)},
        {"cut inside the next entry", Bytes(good.begin(), good.begin() + zero_count_at + 10),
         "truncated structure at byte " + std::to_string(zero_count_at + 8)},
        // The shifted name length (3328 units) runs past the end.
        {"one byte before the next entry", shifted, "truncated structure at byte " + std::to_string(zero_count_at + 8)},
    };
    for (const Row& row : rows) {
        std::uint64_t work = UINT64_MAX;
        // With keep_items false the counts are still followed, so the same errors appear.
        EXPECT_EQ(parse_segment_registry(row.stream, work, false).error_text(), row.error) << row.name;
    }
}

}  // namespace
}  // namespace plenwick::rse

/*
 * Checks parse_meta6_block against blocks that the test kit serialises from a layout of pages, an
 * allocator word, contexts and a terminal count. A valid block passes and charges the shared work
 * budget one unit per page, context and terminal. Each mutation must fail with its own reader
 * text, and the order of those checks is pinned too. Separate limits bound pages, contexts and
 * terminals through max_records, and a fixed cap bounds contexts on its own.
 */
#include "storage/rse/meta6.hpp"

#include <gtest/gtest.h>

#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

using testkit::hex;
namespace tk = testkit::rse;

// A kind-1 page: a 256-aligned base, two mask words and the bytes stored for it, with the range
// end left 0.
tk::Meta6Page bitmap(std::uint32_t base, std::uint32_t first, std::uint32_t second, Bytes stored) {
    return tk::Meta6Page{1, base, first, second, std::move(stored), 0};
}
// A kind-2 page covering base up to end, with no masks or stored bytes.
tk::Meta6Page range(std::uint32_t base, std::uint32_t end) { return tk::Meta6Page{2, base, 0, 0, {}, end}; }

// One context per index, paired with the GUID the test kit derives from that index as a seed, so
// the indexes alone set the order.
std::vector<std::pair<GuidBytes, std::uint32_t>> contexts(std::initializer_list<std::uint32_t> indexes) {
    std::vector<std::pair<GuidBytes, std::uint32_t>> out;
    for (std::uint32_t i : indexes) out.emplace_back(tk::guid_from_seed(static_cast<std::uint8_t>(i)), i);
    return out;
}

TEST(Meta6, ValidBlocksPassAndChargeTheirCounts) {
    struct Row {
        const char* name;
        tk::Meta6Layout layout;
        std::uint64_t work_charged;
    };
    const Row rows[] = {
        {"smallest", {{}, 7, {}, 0}, 0},
        {"bitmap page", {{bitmap(0, 15, 5, hex("01 fe"))}, 0, {}, 0}, 1},
        {"bases 0 and 256", {{bitmap(0, 1, 0, {}), bitmap(256, 1, 1, hex("02"))}, 0, {}, 0}, 2},
        {"range to the top", {{range(0, 65536)}, 65536, {}, 0}, 1},
        {"range then bitmap", {{range(0, 512), bitmap(512, 0, 0, {})}, 0, {}, 0}, 2},
        {"contexts and terminals", {{}, 0, contexts({0, 1, 5}), 3}, 6},
    };
    for (const Row& row : rows) {
        std::uint64_t work = 100;
        // 500000 keeps max_records out of the way, so only the block's own rules and the work
        // budget can refuse it.
        Status s = parse_meta6_block(tk::meta6_block(row.layout), 500000, work);
        EXPECT_TRUE(s.ok()) << row.name << ": " << s.error_text();
        EXPECT_EQ(work, 100 - row.work_charged) << row.name;
    }
    // Pins the builder's layout: the allocator word sits little-endian at offset 3 of the 13-byte
    // block with no pages, contexts or terminals.
    EXPECT_EQ(tk::meta6_block({{}, 0x01020304, {}, 0}), hex("000000 04030201 0000 0000"));
}

TEST(Meta6, MutationsFailWithTheirTexts) {
    auto block = [](tk::Meta6Layout layout) { return tk::meta6_block(layout); };
    Bytes padded_end = block({{}, 0, {}, 0});
    // A nonzero byte at offset 1 of an otherwise empty block is reported as a bitmap short error.
    padded_end[1] = 1;
    Bytes range_pad = block({{range(0, 512)}, 0, {}, 0});
    // A nonzero byte at offset 7 of a block with one range page is reported as a range short
    // error.
    range_pad[7] = 1;
    Bytes kind3_low_base = block({{bitmap(0, 0, 0, {})}, 0, {}, 0});
    Bytes kind3 = block({{bitmap(0, 0, 0, {}), bitmap(512, 0, 0, {})}, 0, {}, 0});
    kind3[15] = 3;  // second page's kind
    store_u32le(&kind3[18], 0);  // and a base below the running end
    Bytes kind3_ok_base = block({{bitmap(0, 0, 0, {}), bitmap(512, 0, 0, {})}, 0, {}, 0});
    // Same kind-3 page, but its base 512 is left in order, so the discriminator check is the one
    // that fails.
    kind3_ok_base[15] = 3;
    Bytes extra = block({{}, 0, {}, 1});
    // A block with one terminal is 17 bytes, so this 18th byte must be refused as an unconsumed
    // suffix.
    extra.push_back(0);
    std::vector<tk::Meta6Page> many_pages;
    // Eleven well-ordered pages at bases 0, 256, ... 2560, so only the max_records of 10 in the
    // page budget row can refuse them.
    for (std::uint32_t i = 0; i < 11; ++i) many_pages.push_back(bitmap(256 * i, 0, 0, {}));
    struct Row {
        const char* name;
        Bytes block;
        std::uint64_t max_records;
        std::uint64_t work;
        std::string error;
    };
    // Together the rows pin the page rules: bases must rise, be multiples of 256 and stay below
    // 65536. A range must end above its base, on a 256 boundary and no higher than 65536. Context
    // indexes must strictly rise, so 0, 1, 1 fails. Each work row gives one unit less than the
    // block needs.
    const Row rows[] = {
        {"end page pad", padded_end, 500000, 100, "invalid Meta6 bitmap short"},
        {"masks", block({{bitmap(0, 1, 3, hex("01 02"))}, 0, {}, 0}), 500000, 100, "invalid Meta6 bitmap masks"},
        {"stored ff", block({{bitmap(0, 15, 5, hex("01 ff"))}, 0, {}, 0}), 500000, 100,
         "noncanonical Meta6 bitmap byte"},
        {"stored 00", block({{bitmap(0, 1, 1, hex("00"))}, 0, {}, 0}), 500000, 100, "noncanonical Meta6 bitmap byte"},
        {"bases out of order", block({{bitmap(256, 0, 0, {}), bitmap(0, 0, 0, {})}, 0, {}, 0}), 500000, 100,
         "invalid Meta6 bitmap extent"},
        {"base 0x180", block({{bitmap(0x180, 0, 0, {})}, 0, {}, 0}), 500000, 100, "invalid Meta6 bitmap extent"},
        {"base 65536", block({{bitmap(65536, 0, 0, {})}, 0, {}, 0}), 500000, 100, "invalid Meta6 bitmap extent"},
        {"page after full range", block({{range(0, 65536), bitmap(0xFF00, 0, 0, {})}, 0, {}, 0}), 500000, 100,
         "invalid Meta6 bitmap extent"},
        {"range pad", range_pad, 500000, 100, "invalid Meta6 range short"},
        {"range end 65792", block({{range(0, 65792)}, 0, {}, 0}), 500000, 100, "invalid Meta6 range"},
        {"range end not above base", block({{range(512, 512)}, 0, {}, 0}), 500000, 100, "invalid Meta6 range"},
        {"range end unaligned", block({{range(0, 300)}, 0, {}, 0}), 500000, 100, "invalid Meta6 range"},
        {"kind 3 after the base check", kind3, 500000, 100, "invalid Meta6 bitmap extent"},
        {"kind 3", kind3_ok_base, 500000, 100, "unknown Meta6 bitmap discriminator"},
        {"page budget", block({many_pages, 0, {}, 0}), 10, 100, "Meta6 bitmap page budget"},
        {"page work", block({{bitmap(0, 0, 0, {})}, 0, {}, 0}), 500000, 0, "RSe aggregate work limit exceeded"},
        {"allocator", block({{}, 65537, {}, 0}), 500000, 100, "Meta6 allocator budget"},
        {"eleventh context", block({{}, 0, contexts({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0}), 10, 100,
         "Meta6 context budget"},
        {"context work", block({{}, 0, contexts({0, 1}), 0}), 500000, 1, "RSe aggregate work limit exceeded"},
        {"unordered contexts", block({{}, 0, contexts({0, 1, 1}), 0}), 500000, 100, "unordered Meta6 contexts"},
        {"terminal budget", block({{}, 0, {}, 11}), 10, 100, "Meta6 terminal budget"},
        {"terminal work", block({{}, 0, {}, 5}), 500000, 4, "RSe aggregate work limit exceeded"},
        {"bytes after", extra, 500000, 100, "unconsumed structure suffix at 17 of 18"},
        {"short", hex("000000 00000000 0000"), 500000, 100, "truncated structure at byte 9"},
    };
    for (const Row& row : rows) {
        std::uint64_t work = row.work;
        // Work is reset from the row for each case, so an earlier failure cannot drain a later
        // one.
        EXPECT_EQ(parse_meta6_block(row.block, row.max_records, work).error_text(), row.error) << row.name;
    }
    // Seventy contexts are refused whatever max_records allows.
    std::vector<std::pair<GuidBytes, std::uint32_t>> seventy;
    for (std::uint32_t i = 0; i < 70; ++i) seventy.emplace_back(GuidBytes{}, i);
    // With max_records at 500000 and unlimited work, only the fixed context cap can refuse these
    // seventy.
    std::uint64_t work = UINT64_MAX;
    EXPECT_EQ(parse_meta6_block(tk::meta6_block({{}, 0, seventy, 0}), 500000, work).error_text(),
              "Meta6 context budget");
}

}  // namespace
}  // namespace plenwick::rse

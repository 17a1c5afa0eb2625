/*
 * Checks a Meta6 block in one forward pass and keeps nothing. The block is a run of identifier
 * pages closed by an end page, then an allocator word, then contexts in strictly increasing index
 * order, then 6-byte terminal entries. The reader is finally handed to finish_structure. Pages
 * must move forward through the 16-bit identifier space without overlap. Each count is capped by
 * both a fixed limit and max_records, and charged to work.
 */
#include "storage/rse/meta6.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>

#include "base/struct_reader.hpp"
#include "storage/fail.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::rse {

namespace {

constexpr std::uint64_t kMaxPages = 4096;
constexpr std::uint64_t kMaxContexts = 64;
constexpr std::uint64_t kMaxTerminals = 4096;
constexpr std::uint32_t kIdentifierSpace = 65536;
constexpr std::uint32_t kPageSpan = 256;
constexpr std::uint32_t kBaseBits = 0xFF00;
constexpr std::uint64_t kTerminalBytes = 6;

enum PageKind : std::uint8_t { kEndPage = 0, kBitmapPage = 1, kRangePage = 2 };


// The second mask must be a subset of the first. Each set bit of the second is followed by one
// byte, which may be neither 0x00 nor 0xFF. Example: first 0b1011 with second 0b0011 reads two
// bytes, while second 0b0100 fails.
Status read_bitmap_page(StructReader& r) {
    PW_ASSIGN_OR_RETURN(std::uint32_t first, r.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint32_t second, r.read_u32());
    if ((second & ~first) != 0) return fail("invalid Meta6 bitmap masks");
    for (int i = std::popcount(second); i > 0; --i) {
        PW_ASSIGN_OR_RETURN(std::uint8_t b, r.read_u8());
        if (b == 0x00 || b == 0xFF) return fail("noncanonical Meta6 bitmap byte");
    }
    return Ok{};
}

Result<std::uint32_t> read_range_end(StructReader& r, std::uint32_t base) {
    PW_ASSIGN_OR_RETURN(std::uint16_t pad, r.read_u16());
    if (pad != 0) return fail("invalid Meta6 range short");
    PW_ASSIGN_OR_RETURN(std::uint32_t end, r.read_u32());
    // A range ends on a 256 boundary strictly above its base and at most 65536. Example: base
    // 0x0100 allows ends from 0x0200 up to 0x10000, and rejects 0x0180 and 0x0100.
    if ((end & 0xFF) != 0 || end <= base || end > kIdentifierSpace) return fail("invalid Meta6 range");
    return end;
}

Status read_pages(StructReader& r, std::uint64_t max_records, std::uint64_t& work) {
    // The end page returns before the budget test, so a block may hold page_limit pages plus its
    // end page.
    const std::uint64_t page_limit = std::min(max_records, kMaxPages);
    std::uint64_t pages = 0;
    std::uint32_t running_end = 0;
    for (;;) {
        PW_ASSIGN_OR_RETURN(std::uint8_t kind, r.read_u8());
        PW_ASSIGN_OR_RETURN(std::uint16_t pad, r.read_u16());
        if (pad != 0) return fail("invalid Meta6 bitmap short");
        if (kind == kEndPage) return Ok{};
        if (pages == page_limit) return fail("Meta6 bitmap page budget");
        PW_TRY(charge_work(work, 1));
        PW_ASSIGN_OR_RETURN(std::uint32_t base, r.read_u32());
        // A base may set only bits 8 to 15, so it is a multiple of 256 below 65536. It must not
        // start before the previous page's end. A bitmap page covers 256 identifiers, and a range
        // page covers up to its stated end. Example: after a range ending at 0x0400, a base of
        // 0x0300 fails.
        if ((base & ~kBaseBits) != 0 || base < running_end) return fail("invalid Meta6 bitmap extent");
        if (kind == kBitmapPage) {
            PW_TRY(read_bitmap_page(r));
            running_end = base + kPageSpan;
        } else if (kind == kRangePage) {
            PW_ASSIGN_OR_RETURN(running_end, read_range_end(r, base));
        } else {
            return fail("unknown Meta6 bitmap discriminator");
        }
        ++pages;
    }
}

Status read_contexts(StructReader& r, std::uint64_t max_records, std::uint64_t& work) {
    PW_ASSIGN_OR_RETURN(std::uint16_t count, r.read_u16());
    // The count is charged only after it passes min(max_records, 64).
    if (count > std::min(max_records, kMaxContexts)) return fail("Meta6 context budget");
    PW_TRY(charge_work(work, count));
    std::uint64_t previous = 0;
    // Each context is 16 skipped bytes and a u32 index, and the indexes must strictly increase.
    for (std::uint16_t i = 0; i < count; ++i) {
        PW_TRY(r.skip_bytes(16));
        PW_ASSIGN_OR_RETURN(std::uint32_t index, r.read_u32());
        if (i > 0 && index <= previous) return fail("unordered Meta6 contexts");
        previous = index;
    }
    return Ok{};
}

}  // namespace

Status parse_meta6_block(ByteView block, std::uint64_t max_records, std::uint64_t& work) {
    StructReader r(block);
    PW_TRY(read_pages(r, max_records, work));
    PW_ASSIGN_OR_RETURN(std::uint32_t allocator, r.read_u32());
    // The allocator may equal 65536, one past the largest 16-bit identifier.
    if (allocator > kIdentifierSpace) return fail("Meta6 allocator budget");
    PW_TRY(read_contexts(r, max_records, work));
    PW_ASSIGN_OR_RETURN(std::uint16_t terminals, r.read_u16());
    if (terminals > std::min(max_records, kMaxTerminals)) return fail("Meta6 terminal budget");
    PW_TRY(charge_work(work, terminals));
    // Terminal entries are skipped as 6 bytes each, so only their total size is checked.
    for (std::uint16_t i = 0; i < terminals; ++i) { PW_TRY(r.skip_bytes(kTerminalBytes)); }
    return r.finish_structure();
}

}  // namespace plenwick::rse

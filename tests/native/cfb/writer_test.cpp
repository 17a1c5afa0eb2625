/*
 * Tests the compound-file writer: its path and name checks, repeatable output, the shape of each
 * storage's sibling tree, where small streams are stored, how FAT sectors are listed for large
 * files, and its walk. Most tests build bytes with testkit::pack_cfb from a CfbLayout, read raw
 * header and directory fields through CfbPatch, and then reopen the bytes with CompoundFile::open
 * in strict mode. That way the writer's output is checked against the reader. In the first test
 * one Writer is shared by every failing case, so each case sees the storage and stream created
 * before the loop.
 */
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "cfb/compound_file.hpp"
#include "cfb/format.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick::cfb {
namespace {

using testkit::CfbPatch;
using testkit::CfbLayout;
using testkit::pattern_bytes;
namespace e = format::entry;
namespace h = format::header;

// The setup makes one storage /S and one stream /Abc, and the cases depend on them. /Abc/x fails
// because a stream cannot be a parent. /aBC and /s collide with existing names, which shows that
// name comparison ignores case.
TEST(Writer, RefusesBadPathsNamesAndDuplicates) {
    Writer w;
    ASSERT_TRUE(w.create_storage("/S").ok());
    ASSERT_TRUE(w.create_stream("/Abc", {1}).ok());
    // Each case pairs one call on the shared writer with the exact error text that call must
    // return.
    struct Case {
        std::function<Status(Writer&)> call;
        std::string error;
    } cases[] = {
        {[](Writer& x) { return x.create_stream("/Missing/x", {}); }, "parent storage does not exist: /Missing/x"},
        {[](Writer& x) { return x.create_stream("/Abc/x", {}); }, "parent storage does not exist: /Abc/x"},
        {[](Writer& x) { return x.create_stream("/aBC", {}); }, "entry already exists: /aBC"},
        {[](Writer& x) { return x.create_storage("/s"); }, "entry already exists: /s"},
        {[](Writer& x) { return x.create_stream("/", {}); }, "invalid path: /"},
        {[](Writer& x) { return x.create_stream("x", {}); }, "invalid path: x"},
        {[](Writer& x) { return x.create_stream("/S/", {}); }, "invalid path: /S/"},
        {[](Writer& x) { return x.create_stream("/" + std::string(32, 'n'), {}); },
         "invalid entry name: /nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
        {[](Writer& x) { return x.create_stream("/a:b", {}); }, "invalid entry name: /a:b"},
        {[](Writer& x) { return x.create_stream("/a!", {}); }, "invalid entry name: /a!"},
        {[](Writer& x) { return x.create_stream(std::string("/a\0b", 4), {}); }, std::string("invalid entry name: /a\0b", 24)},
        {[](Writer& x) { return x.create_stream("/\xff", {}); }, "invalid entry name: /\xff"},
        {[](Writer& x) { return x.set_clsid("/Nope", {}); }, "no such entry: /Nope"},
        {[](Writer& x) { return x.set_times("/S/Nope", 1, 2); }, "no such entry: /S/Nope"},
        {[](Writer& x) { return x.set_state_bits("S", 1); }, "invalid path: S"},
    };
    // Every case must fail. A case that succeeded would add an entry that later cases would then
    // see. The expected text is streamed into the failure message so the failing case is named,
    // and then the text itself is compared exactly.
    for (const Case& c : cases) {
        Status s = c.call(w);
        ASSERT_FALSE(s.ok()) << c.error;
        EXPECT_EQ(s.error_text(), c.error);
    }
    // 31 UTF-16 units is the longest name; a character outside the BMP takes two.
    EXPECT_TRUE(w.create_stream("/" + std::string(31, 'n'), {}).ok());
    // 29 ASCII units plus a four-byte UTF-8 sequence, which becomes a surrogate pair, make 31
    // UTF-16 units, so the name fits.
    EXPECT_TRUE(w.create_stream("/" + std::string(29, 'm') + "\xf0\x9f\x98\x80", {}).ok());
    // 30 ASCII units plus the pair make 32 units, one past the limit, so the name is refused.
    EXPECT_FALSE(w.create_stream("/" + std::string(30, 'm') + "\xf0\x9f\x98\x80", {}).ok());
}

// The same layout packed twice must give identical bytes, so nothing in the output may depend on
// the clock or on memory addresses. The layout mixes a nested stream large enough for regular
// sectors, a small stream, an empty stream and a root CLSID.
TEST(Writer, SameCallsGiveTheSameBytes) {
    CfbLayout layout;
    layout.streams = {{"/b/x", pattern_bytes(5000, 1)}, {"/a", pattern_bytes(30, 2)}, {"/c", {}}};
    layout.root_clsid = *parse_guid("e60f81e1-49b3-11d0-93c3-7e0706000000");
    EXPECT_EQ(testkit::pack_cfb(layout), testkit::pack_cfb(layout));
}

// Every storage's children must form a search tree in name order with no red
// entry above a red one and the same number of black entries on every path.
int black_height(const CfbPatch& p, std::uint32_t id, std::uint8_t parent_color) {
    // An absent child ends the path and counts as height 0.
    if (id == format::kNoStream) return 0;
    // The colour is read straight from the raw directory entry bytes, not through the reader.
    const std::uint8_t color = p.bytes()[p.entry_offset(id) + e::kColor];
    EXPECT_FALSE(color == format::kRed && parent_color == format::kRed) << "red under red at " << id;
    int left = black_height(p, p.entry_u32(id, e::kLeft), color);
    int right = black_height(p, p.entry_u32(id, e::kRight), color);
    EXPECT_EQ(left, right) << "black heights differ under " << id;
    // A node's black height is that of its subtrees plus one if the node is black. For example, a
    // black node with two absent children returns 1, and a red node above two such nodes also
    // returns 1.
    return left + (color == format::kBlack);
}

// The counts sit around 2^k - 1, where a balanced tree gains a level, with 100 added as a larger
// case.
TEST(Writer, SiblingTreesAreRedBlackForAnyCount) {
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 31, 100}) {
        CfbLayout layout;
        // Each name is s plus (i*37)%1000 in three digits. These are distinct for i below 1000
        // because 37 and 1000 share no factor. They also arrive out of sorted order once the
        // product wraps: i = 27 gives s999 and i = 28 gives s036.
        for (int i = 0; i < n; ++i) layout.streams.emplace_back(fmt::format("/s{:03}", (i * 37) % 1000), Bytes{1});
        CfbPatch p(testkit::pack_cfb(layout));
        // The walk starts at the root entry's child, the top of the root storage's tree. The
        // root's parent is passed as black so that a red top node is allowed.
        black_height(p, p.entry_u32(0, e::kChild), format::kBlack);
        // Strict mode checks the order and that every entry is linked once.
        auto opened = CompoundFile::open(p.bytes(), OpenMode::strict);
        EXPECT_TRUE(opened.ok()) << n << ": " << opened.error_text();
    }
}

// Small streams are rounded up to 64-byte mini sectors, so 1 byte gives a mini stream of 64 and 65
// bytes gives 128. At 4096 bytes and above the stream uses regular sectors and the mini stream
// stays empty, as it does for an empty stream.
TEST(Writer, StreamsBelowTheCutoffLiveInTheMiniStream) {
    struct Case {
        std::size_t size;
        std::uint64_t root_size;  // the mini stream's size
    } cases[] = {{0, 0}, {1, 64}, {64, 64}, {65, 128}, {4095, 4096}, {4096, 0}, {4097, 0}};
    for (const Case& c : cases) {
        CfbLayout layout;
        layout.streams = {{"/s", pattern_bytes(c.size, 9)}};
        CfbPatch p(testkit::pack_cfb(layout));
        // Entry 0 is the root, and its size field holds the mini stream's size.
        EXPECT_EQ(p.entry_u32(0, e::kSize), c.root_size) << c.size;
        auto opened = CompoundFile::open(p.bytes(), OpenMode::strict);
        ASSERT_TRUE(opened.ok()) << opened.error_text();
        // A limit of UINT64_MAX does not cap the read, so the whole stream must come back
        // unchanged whichever place it was stored.
        EXPECT_EQ(*opened->read_stream("/s", UINT64_MAX), layout.streams[0].second) << c.size;
    }
}

// The file should need exactly one DIFAT sector for the FAT sectors beyond the header's 109
// entries, and both streams must still read back in strict mode.
TEST(Writer, LargeFilesListFatSectorsInDifatSectors) {
    // 8 MiB needs more FAT sectors than the header's 109 entries hold.
    CfbLayout layout;
    // 8u << 20 is 8 MiB. The second, 100-byte stream lands in the mini stream alongside it.
    layout.streams = {{"/big", pattern_bytes(8u << 20, 5)}, {"/small", pattern_bytes(100, 6)}};
    Bytes file = testkit::pack_cfb(layout);
    CfbPatch p(file);
    EXPECT_GT(p.header_u32(h::kFatSectorCount), 109u);
    EXPECT_EQ(p.header_u32(h::kDifatCount), 1u);
    auto opened = CompoundFile::open(file, OpenMode::strict);
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    EXPECT_EQ(*opened->read_stream("/big", UINT64_MAX), layout.streams[0].second);
    EXPECT_EQ(*opened->read_stream("/small", UINT64_MAX), layout.streams[1].second);
}

// The writer is given a nested storage, a stream large enough for regular sectors, a small stream,
// an empty stream, a CLSID, state bits and times. describe turns each visited entry into one line
// of its fields, so the walk before finishing and the walk after can be compared as lists.
TEST(Writer, WalkMatchesTheReadersWalkOfTheFinishedFile) {
    Writer w(Version::v4);
    ASSERT_TRUE(w.create_storage("/Zeta").ok());
    ASSERT_TRUE(w.create_stream("/Zeta/b", pattern_bytes(10, 1)).ok());
    ASSERT_TRUE(w.create_stream("/Zeta/A", pattern_bytes(5000, 2)).ok());
    ASSERT_TRUE(w.create_stream("/yy", {}).ok());
    ASSERT_TRUE(w.set_clsid("/Zeta", *parse_guid("4d29b490-49b2-11d0-93c3-7e0706000000")).ok());
    ASSERT_TRUE(w.set_state_bits("/yy", 7).ok());
    ASSERT_TRUE(w.set_times("/Zeta", 11, 22).ok());
    // describe returns a visitor that holds its vector by reference, so each vector must outlive
    // the walk that fills it.
    auto describe = [](std::vector<std::string>& out) {
        return [&out](const Entry& en) -> Status {
            out.push_back(fmt::format("{} {} {} {} {} {} {}", en.path, static_cast<int>(en.type), en.size,
                                      format_guid(en.clsid), en.state_bits, en.creation_time, en.modification_time));
            return Ok{};
        };
    };
    std::vector<std::string> before, after;
    ASSERT_TRUE(w.walk(describe(before)).ok());
    // finish is called on the moved writer, so the writer's own walk has to be taken before it.
    auto bytes = std::move(w).finish();
    ASSERT_TRUE(bytes.ok());
    auto opened = CompoundFile::open(*bytes, OpenMode::strict);
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    ASSERT_TRUE(opened->walk(describe(after)).ok());
    before[0] = after[0];  // the root's size is the mini stream's, known only when finished
    EXPECT_EQ(before, after);
    // The walk visits /yy second, right after the root. It shows type value 1, size 0, a zero
    // CLSID, the state bits 7 that were set and zero times.
    EXPECT_EQ(after[1], "/yy 1 0 00000000-0000-0000-0000-000000000000 7 0 0");
}

}  // namespace
}  // namespace plenwick::cfb

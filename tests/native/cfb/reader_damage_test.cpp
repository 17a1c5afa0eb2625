// One damage per row to a valid file, and what the reader makes of it: open
// refused, a stream read refused, or tolerated in permissive mode only.
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cfb/compound_file.hpp"
#include "cfb/format.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick::cfb {
namespace {

using testkit::CfbPatch;
using testkit::CfbLayout;
using testkit::pattern_bytes;
namespace h = format::header;
namespace e = format::entry;

// A small v3 file whose layout the writer fixes: big streams first
// ("/Big1" in sectors 0-2, "/Big2" in 3-4), then the mini stream, the mini
// FAT, the directory and the FAT.
CfbLayout small_layout(Version version = Version::v3) {
    CfbLayout layout;
    layout.version = version;
    layout.streams = {{"/Big1", pattern_bytes(1100, 1)},
                    {"/Big2", pattern_bytes(1024, 2)},
                    {"/Dir/Mini", pattern_bytes(200, 3)},
                    {"/Tiny", pattern_bytes(10, 4)}};
    // Force the two big streams out of the mini stream.
    layout.streams[0].second.resize(4100);
    // In version 3, 4100 bytes fill nine 512-byte sectors (eight full and four bytes in the ninth)
    // and 4096 bytes fill exactly eight. The size field of /Big1 reads 0x1004, which the chain
    // rows below rely on. resize pads with zero bytes after the pattern.
    layout.streams[1].second.resize(4096);
    return layout;
}

// One damage case: how to corrupt the file and the error text expected at each stage, with
// $-placeholders that expand fills in.
struct Damage {
    const char* name;
    // Edits the packed bytes in place through the patch helpers before any open.
    std::function<void(CfbPatch&)> damage;
    // Permissive open: empty when it succeeds (then `read_path` names a
    // stream to read).
    std::string open_error;
    // Null means the case checks only the opens and reads nothing.
    const char* read_path = nullptr;
    std::string read_error = {};  // empty: the read succeeds
    // Strict open: empty when strict mode gives the same as permissive.
    std::string strict_error = {};
};

// Placeholders in expected texts: entry ids and sector numbers of the
// undamaged file.
std::string expand(std::string s, const CfbPatch& p) {
    // Replaces every occurrence of key. The digits put in never contain '$', so the search cannot
    // match its own output and the loop ends.
    auto put = [&](std::string_view key, std::uint64_t v) {
        for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), std::to_string(v));
    };
    // First directory sector, as the header states it.
    put("$DIR", p.header_u32(h::kDirStart));
    // First slot of the header's DIFAT array, that is, the number of the first FAT sector.
    put("$FAT0", p.header_u32(h::kDifat));
    put("$BIG1", p.entry_id("/Big1"));
    put("$BIG2", p.entry_id("/Big2"));
    put("$MINI", p.entry_id("/Dir/Mini"));
    put("$TINY", p.entry_id("/Tiny"));
    put("$STORAGE", p.entry_id("/Dir"));
    // Sectors after the header block: total bytes divided by the sector size, less one. This is
    // also the number of the first sector past the file's end.
    put("$SECTORS", p.bytes().size() / p.sector_size() - 1);
    // The root entry's size is the mini stream length; rounding it up to 64-byte mini sectors
    // gives their count. For example, 4100 bytes would give (4100 + 63) / 64 = 65.
    put("$PRESENT_MINI", (p.entry_u32(0, e::kSize) + 63) / 64);
    // Length after the 17 trailing bytes that its row appends.
    put("$LENGTH_PLUS_17", p.bytes().size() + 17);
    return s;
}

// Applies one damage to a fresh copy of the small file and checks the same bytes twice: a
// permissive open with an optional stream read, then a strict open.
void run(const Damage& d, Version version = Version::v3) {
    SCOPED_TRACE(d.name);
    CfbPatch patch(testkit::pack_cfb(small_layout(version)));
    // Copied before the damage, so placeholders expand from undamaged ids and sectors, and a
    // tolerated read can be compared with the undamaged stream.
    CfbPatch pristine = patch;
    d.damage(patch);
    auto opened = CompoundFile::open(patch.bytes(), OpenMode::permissive);
    if (!d.open_error.empty()) {
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error_text(), expand(d.open_error, pristine));
    } else {
        ASSERT_TRUE(opened.ok()) << opened.error_text();
        if (d.read_path) {
            // UINT64_MAX sets no caller cap, so the whole declared size is read.
            auto read = opened->read_stream(d.read_path, UINT64_MAX);
            if (!d.read_error.empty()) {
                ASSERT_FALSE(read.ok());
                EXPECT_EQ(read.error_text(), expand(d.read_error, pristine));
            } else {
                ASSERT_TRUE(read.ok()) << read.error_text();
                // Opening the undamaged copy in the default mode gives the reference bytes.
                auto expected = CompoundFile::open(pristine.bytes())->read_stream(d.read_path, UINT64_MAX);
                EXPECT_EQ(*read, *expected);
            }
        }
    }
    // An empty strict_error means strict mode must fail with the same text as permissive mode, or
    // succeed where permissive mode did.
    const std::string& strict = d.strict_error.empty() ? d.open_error : d.strict_error;
    auto strict_open = CompoundFile::open(patch.bytes(), OpenMode::strict);
    if (!strict.empty()) {
        ASSERT_FALSE(strict_open.ok());
        EXPECT_EQ(strict_open.error_text(), expand(strict, pristine));
    } else if (d.read_error.empty()) {
        EXPECT_TRUE(strict_open.ok()) << strict_open.error_text();
    }
}

// Rows with an empty open error and a strict error are faults that permissive mode tolerates and
// strict mode refuses. The other rows fail at open in both modes.
TEST(CompoundFileDamage, HeaderFields) {
    const Damage rows[] = {
        {"truncated below the header", [](CfbPatch& p) { p.bytes().resize(100); },
         "file of 100 bytes is shorter than a compound-file header"},
        {"empty input", [](CfbPatch& p) { p.bytes().clear(); },
         "file of 0 bytes is shorter than a compound-file header"},
        {"signature", [](CfbPatch& p) { p.bytes()[3] = 0; }, "not a compound file (bad signature)"},
        {"byte order", [](CfbPatch& p) { p.set_header_u16(h::kByteOrder, 0xFEFF); }, "bad byte order mark 0xfeff"},
        {"major version", [](CfbPatch& p) { p.set_header_u16(h::kMajor, 5); }, "unsupported major version 5"},
        {"sector shift", [](CfbPatch& p) { p.set_header_u16(h::kSectorShift, 12); },
         "sector shift 12 does not suit major version 3"},
        {"mini sector shift", [](CfbPatch& p) { p.set_header_u16(h::kMiniSectorShift, 7); },
         "unsupported mini sector shift 7"},
        {"mini stream cutoff", [](CfbPatch& p) { p.set_header_u32(h::kMiniCutoff, 8192); },
         "unsupported mini stream cutoff 8192"},
        {"minor version", [](CfbPatch& p) { p.set_header_u16(h::kMinor, 0x21); }, "", "/Big1", "",
         "unexpected minor version 0x0021"},
        {"header CLSID", [](CfbPatch& p) { p.bytes()[h::kClsid] = 1; }, "", "/Tiny", "",
         "header CLSID is not zero"},
        {"version 3 directory sector count", [](CfbPatch& p) { p.set_header_u32(h::kDirSectorCount, 1); },
         "", "/Tiny", "", "version 3 header declares 1 directory sectors"},
        {"bytes after the last whole sector",
         [](CfbPatch& p) { p.bytes().resize(p.bytes().size() + 17, 0xAB); }, "", "/Big2", "",
         "file length $LENGTH_PLUS_17 is not a whole number of 512-byte sectors"},
    };
    for (const Damage& d : rows) run(d);
}

// Damage to the header's table fields, the FAT and DIFAT chains, and the directory and mini stream
// chains they lead to.
TEST(CompoundFileDamage, AllocationTables) {
    const Damage rows[] = {
        {"FAT sector count beyond the file", [](CfbPatch& p) { p.set_header_u32(h::kFatSectorCount, 1000000); },
         "header declares 1000000 FAT sectors, the file holds $SECTORS sectors"},
        {"FAT sector number beyond the file", [](CfbPatch& p) { p.set_header_u32(h::kDifat, 99999); },
         "FAT sector 99999 lies outside the file"},
        {"FAT sectors past the header without a DIFAT", [](CfbPatch& p) {
             // 110 FAT sectors are more than the 109 that the header's DIFAT array lists, and no
             // DIFAT sector continues the list.
             p.set_header_u32(h::kFatSectorCount, 110);
             // 120 extra sectors make the declared count fit the file, so the count check passes
             // and the DIFAT check is reached.
             p.bytes().resize(p.bytes().size() + 512 * 120);
         }, "DIFAT chain ends after 109 of 110 FAT sectors"},
        {"DIFAT sector beyond the file", [](CfbPatch& p) {
             p.set_header_u32(h::kFatSectorCount, 110);
             // Same count, now with a DIFAT chain that starts outside the file.
             p.set_header_u32(h::kDifatStart, 77777);
             p.bytes().resize(p.bytes().size() + 512 * 120);
         }, "DIFAT sector 77777 lies outside the file"},
        {"directory start beyond the file", [](CfbPatch& p) { p.set_header_u32(h::kDirStart, 5000); },
         "directory: sector 5000 lies outside the file"},
        {"directory chain loops", [](CfbPatch& p) {
             std::uint32_t dir = p.header_u32(h::kDirStart);
             // The directory's first sector names itself as its successor.
             p.set_fat(dir, dir);
         }, "directory: sector chain loops at sector $DIR"},
        {"directory chain holds a marker", [](CfbPatch& p) { p.set_fat(p.header_u32(h::kDirStart), format::kFatSect); },
         "directory: sector chain holds marker 0xfffffffd"},
        {"directory chain ends on a free sector",
         [](CfbPatch& p) { p.set_fat(p.header_u32(h::kDirStart) + 1, format::kFreeSect); }, "", "/Dir/Mini",
         "", "directory: sector chain holds marker 0xffffffff"},
        {"FAT sector not marked", [](CfbPatch& p) { p.set_fat(p.header_u32(h::kDifat), format::kFreeSect); },
         "", "/Big1", "", "FAT sector $FAT0 is not marked as a FAT sector"},
        {"mini FAT longer than the file", [](CfbPatch& p) { p.set_header_u32(h::kMiniFatCount, 1000); },
         "mini FAT: needs 1000 sectors, more than the $SECTORS in the file"},
        {"mini stream beyond the file", [](CfbPatch& p) { p.set_entry_u32(0, e::kStart, 4444); },
         "mini stream: sector 4444 lies outside the file"},
    };
    for (const Damage& d : rows) run(d);
}

// Damage to entry fields and links: bad types, names, colours, tree links and sibling order.
TEST(CompoundFileDamage, DirectoryTree) {
    const Damage rows[] = {
        {"root entry of storage type", [](CfbPatch& p) { p.set_entry_u8(0, e::kType, format::kTypeStorage); },
         "directory entry 0 is not the root storage (type 1)"},
        {"child link beyond the directory", [](CfbPatch& p) { p.set_entry_u32(0, e::kChild, 500); },
         "directory link to entry 500 beyond the directory's 8 entries"},
        {"entry is its own sibling", [](CfbPatch& p) {
             std::uint32_t id = p.entry_id("/Tiny");
             // Tiny's left link points to Tiny, so the entry is reached a second time.
             p.set_entry_u32(id, e::kLeft, id);
         }, "directory entry $TINY is linked twice"},
        {"storage links back to its parent", [](CfbPatch& p) {
             // Mini, the child of /Dir, links back to /Dir, which the root already links.
             p.set_entry_u32(p.entry_id("/Dir/Mini"), e::kLeft, p.entry_id("/Dir"));
         }, "directory entry $STORAGE is linked twice"},
        {"entry of type 3", [](CfbPatch& p) { p.set_entry_u8(p.entry_id("/Tiny"), e::kType, 3); },
         "directory entry $TINY has type 3"},
        {"linked unused entry", [](CfbPatch& p) { p.set_entry_u8(p.entry_id("/Tiny"), e::kType, 0); },
         "directory entry $TINY has type 0"},
        {"unpaired surrogate in a name", [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Tiny"), e::kName, 0xD800); },
         "directory entry $TINY has an invalid UTF-16 name"},
        {"unlinked allocated entry", [](CfbPatch& p) { p.set_entry_u8(7, e::kType, format::kTypeStream); },
         "", "/Tiny", "", "directory entry 7 is not linked into the tree"},
        {"colour out of range", [](CfbPatch& p) { p.set_entry_u8(p.entry_id("/Tiny"), e::kColor, 7); },
         "", "/Tiny", "", "directory entry $TINY has colour 7"},
        {"name length without terminator",
         [](CfbPatch& p) { p.set_entry_u16(p.entry_id("/Tiny"), e::kNameLength, 8); }, "", "/Tiny", "",
         "directory entry $TINY has a malformed name"},
        {"stream with children", [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Tiny"), e::kChild, 7); },
         "", "/Tiny", "", "stream entry $TINY has children"},
        {"storage declaring a size", [](CfbPatch& p) { p.set_entry_u64(p.entry_id("/Dir"), e::kSize, 99); },
         "", "/Dir/Mini", "", "storage entry $STORAGE declares a start sector or size"},
        {"two siblings with one name", [](CfbPatch& p) {
             // Byte offset 6 is the fourth UTF-16 unit of the name Big2. Writing '1' there makes
             // it Big1, equal to its sibling, and equal names count as out of order.
             p.set_entry_u16(p.entry_id("/Big2"), e::kName + 6, u'1');
         }, "", "/Tiny", "", "directory entries $BIG1 and $BIG2 are out of order"},
        {"red root with a sibling link beyond the directory", [](CfbPatch& p) {
             // Permissive open succeeds even though the root's right link lies beyond the
             // directory's entries; only strict mode refuses a root that has siblings at all.
             p.set_entry_u8(0, e::kColor, format::kRed);
             p.set_entry_u32(0, e::kRight, 0x00FFFFFF);
         }, "", "/Tiny", "", "root entry has siblings"},
    };
    for (const Damage& d : rows) run(d);
}

// Damage to stream chains in the FAT and mini FAT: loops, short or overlong chains, shared sectors
// and starts past the end. Permissive mode opens every one and then either fails the stream read
// or tolerates it, while strict mode refuses every one at open.
TEST(CompoundFileDamage, StreamChains) {
    const Damage rows[] = {
        {"big stream chain loops", [](CfbPatch& p) { p.set_fat(1, 0); }, "", "/Big1",
         "stream entry $BIG1: sector chain loops at sector 0", "stream entry $BIG1: sector chain loops at sector 0"},
        {"big stream chain ends early", [](CfbPatch& p) { p.set_fat(0, format::kEndOfChain); }, "", "/Big1",
         "stream entry $BIG1: sector chain ends after 1 of 9 sectors",
         "stream entry $BIG1: sector chain ends after 1 of 9 sectors"},
        {"big stream starts beyond the file", [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Big2"), e::kStart, 9999); },
         "", "/Big2", "stream entry $BIG2: sector 9999 lies outside the file",
         "stream entry $BIG2: sector 9999 lies outside the file"},
        {"big stream chain runs on", [](CfbPatch& p) { p.set_fat(8, format::kFreeSect); }, "", "/Big1", "",
         "stream entry $BIG1: sector chain runs on past its 9 sectors"},
        {"two streams share sectors", [](CfbPatch& p) {
             // Big2 is pointed at Big1's first sector with Big1's size, so both chains cover the
             // same sectors, and permissive mode still reads /Big1 normally.
             p.set_entry_u32(p.entry_id("/Big2"), e::kStart, 0);
             p.set_entry_u64(p.entry_id("/Big2"), e::kSize, 4100);
         }, "", "/Big1", "", "sector 0 belongs to two chains"},
        {"mini chain loops", [](CfbPatch& p) {
             std::uint32_t start = p.entry_u32(p.entry_id("/Dir/Mini"), e::kStart);
             // The mini FAT entry of Mini's second mini sector points back to its first, which
             // closes a loop.
             p.set_minifat(start + 1, start);
         }, "", "/Dir/Mini", "stream entry $MINI: sector chain loops at sector 0",
         "stream entry $MINI: sector chain loops at sector 0"},
        // The first sector number past the end, not one further, is the
        // bound: the mini case would otherwise read the slack of the mini
        // stream's last big sector as stream bytes.
        {"big stream chain names the sector at the file's end",
         [](CfbPatch& p) { p.set_fat(0, static_cast<std::uint32_t>(p.bytes().size() / p.sector_size() - 1)); },
         "", "/Big1", "stream entry $BIG1: sector $SECTORS lies outside the file",
         "stream entry $BIG1: sector $SECTORS lies outside the file"},
        {"mini stream starts at the first sector past the mini stream",
         [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Tiny"), e::kStart, (p.entry_u32(0, e::kSize) + 63) / 64); },
         "", "/Tiny", "stream entry $TINY: sector $PRESENT_MINI lies outside the file",
         "stream entry $TINY: sector $PRESENT_MINI lies outside the file"},
        {"mini stream starts beyond the mini stream",
         [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Tiny"), e::kStart, 70); }, "", "/Tiny",
         "stream entry $TINY: sector 70 lies outside the file", "stream entry $TINY: sector 70 lies outside the file"},
        {"v3 size with a garbage high half",
         [](CfbPatch& p) { p.set_entry_u32(p.entry_id("/Big1"), e::kSize + 4, 0xDEADBEEF); }, "", "/Big1",
         "", "stream entry $BIG1 size 0xdeadbeef00001004 does not suit version 3"},
    };
    for (const Damage& d : rows) run(d);
}

// A declared size far beyond the file makes a whole read fail with the sector count it would need,
// yet a capped read still gets its prefix.
TEST(CompoundFileDamage, HugeDeclaredSizesReadOnlyWhatIsAskedFor) {
    // A version 4 size is 64 bits wide: 2^40 bytes claimed in a small file.
    CfbPatch p(testkit::pack_cfb(small_layout(Version::v4)));
    const std::uint32_t big = p.entry_id("/Big1");
    // 2^40 bytes in 4096-byte version 4 sectors needs 2^28 = 268435456 sectors, the count in the
    // expected text.
    p.set_entry_u64(big, e::kSize, std::uint64_t{1} << 40);
    auto opened = CompoundFile::open(p.bytes());
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    auto entry = opened->stream_entry("/Big1");
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->size, std::uint64_t{1} << 40);
    auto whole = opened->read_stream(*entry, UINT64_MAX);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error_text(), fmt::format("stream entry {}: needs 268435456 sectors, more than the {} in the file",
                                              big, p.bytes().size() / 4096 - 1));
    // A 100-byte cap needs only one sector, which the chain has, so the read succeeds despite the
    // claimed size.
    auto prefix = opened->read_stream(*entry, 100);
    ASSERT_TRUE(prefix.ok()) << prefix.error_text();
    // The version changes only the container and not the stream bytes, so the default layout gives
    // the bytes to compare.
    const CfbLayout layout = small_layout();
    const Bytes& big1 = layout.streams[0].second;
    EXPECT_EQ(*prefix, Bytes(big1.begin(), big1.begin() + 100));
}

TEST(CompoundFileDamage, MiniStreamSizeNearTwoTo64IsRefusedNotWrapped) {
    // Rounded up to whole sectors, this size wrapped to an empty chain and
    // left the mini streams sized by 2^58 mini sectors.
    CfbPatch p(testkit::pack_cfb(small_layout(Version::v4)));
    // 0xFFFFFFFFFFFFF940 in 4096-byte sectors is 0xFFFFFFFFFFFFF with remainder 0x940, which
    // rounds up to 2^52 = 4503599627370496 sectors. Adding 4095 first would instead wrap to 0x93F
    // and give zero.
    p.set_entry_u64(0, e::kSize, 0xFFFFFFFFFFFFF940u);
    const std::string expected = fmt::format("mini stream: needs 4503599627370496 sectors, more than the {} in the file",
                                             p.bytes().size() / 4096 - 1);
    // Both modes must refuse it at open with the same text.
    for (OpenMode mode : {OpenMode::permissive, OpenMode::strict}) {
        auto opened = CompoundFile::open(p.bytes(), mode);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error_text(), expected);
    }
}

TEST(CompoundFileDamage, EveryTruncationIsRefusedOrReadWithinTheInput) {
    // Any prefix of a valid file either fails to open or opens and then reads
    // each stream whole or with an error; nothing reads past the input (the
    // sanitizer build checks the last part).
    Bytes whole = testkit::pack_cfb(small_layout());
    // Lengths step by 97 from 0, so cuts fall inside the header, the tables and the stream data.
    // The full length itself is tried only if 97 divides it.
    for (std::size_t n = 0; n <= whole.size(); n += 97) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        auto opened = CompoundFile::open(cut);
        // A refused open is an accepted outcome.
        if (!opened.ok()) continue;
        for (const auto& [path, bytes] : small_layout().streams) {
            auto read = opened->read_stream(path, UINT64_MAX);
            // A read may fail, but a successful one must return exactly the original bytes.
            if (read.ok()) {
                EXPECT_EQ(*read, bytes) << n << " " << path;
            }
        }
    }
}

TEST(CompoundFileDamage, RandomByteDamageStaysBounded) {
    // Thousands of files with a few bytes changed in the header, the
    // directory and the allocation tables: every open, walk and read ends,
    // and every read returns no more than its maximum and the declared size
    // (the sanitizer build checks that nothing outside the input is touched).
    for (Version version : {Version::v3, Version::v4}) {
        const Bytes pristine = testkit::pack_cfb(small_layout(version));
        // Fixed seed for a 64-bit xorshift generator, so every run damages the same bytes and any
        // failure reproduces.
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        for (int round = 0; round < 1500; ++round) {
            Bytes file = pristine;
            // One to four bytes change in each round.
            for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k) {
                // Half the damage lands in the header, the rest anywhere.
                std::size_t at = next() % 2 ? next() % 512 : next() % file.size();
                file[at] = static_cast<std::uint8_t>(next());
            }
            for (OpenMode mode : {OpenMode::permissive, OpenMode::strict}) {
                auto opened = CompoundFile::open(file, mode);
                if (!opened.ok()) {
                    // Every refusal must carry a message.
                    EXPECT_FALSE(opened.error_text().empty());
                    continue;
                }
                std::vector<Entry> streams;
                Status walked = opened->walk([&](const Entry& en) -> Status {
                    if (en.type == EntryType::stream) streams.push_back(en);
                    return Ok{};
                });
                // Once open succeeds, the walk itself must not fail, whatever the damage.
                ASSERT_TRUE(walked.ok());
                // Each directory entry takes kDirEntryBytes, so more streams than the file has
                // room for would mean the walk repeated entries.
                EXPECT_LE(streams.size(), file.size() / format::kDirEntryBytes);
                for (const Entry& en : streams) {
                    // A small cap and no cap, to cover both short and full reads.
                    for (std::uint64_t max : {std::uint64_t{100}, UINT64_MAX}) {
                        auto read = opened->read_stream(en, max);
                        if (read.ok()) {
                            // A successful read returns exactly the smaller of the declared size
                            // and the cap, never a partial stream.
                            EXPECT_EQ(read->size(), std::min(en.size, max));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace plenwick::cfb

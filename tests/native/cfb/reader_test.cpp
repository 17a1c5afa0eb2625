/*
 * Tests the compound-file reader on files it should accept. A mixed document, packed as version 3
 * and as version 4, is opened in both modes, listed through walk, and read back both whole and
 * under caps. Smaller files check path look-up rules, sibling order, that the walk follows the
 * links as stored, that a visitor's error stops the walk, and that deep nesting works. Files come
 * from the test kit's packer and are patched in place where a layout must be bent.
 */
#include "cfb/compound_file.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "cfb/format.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick::cfb {
namespace {

using testkit::CfbPatch;
using testkit::CfbLayout;
using testkit::pattern_bytes;
namespace e = format::entry;

// One walked entry flattened to comparable fields, with the CLSID as text, so whole listings
// compare with == and print on failure.
struct Listed {
    std::string path;
    EntryType type;
    std::uint64_t size;
    std::string clsid;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.path << " " << static_cast<int>(l.type) << " " << l.size << " " << l.clsid;
}

// Collects every entry the walk visits, in visit order, and flags a failed walk without stopping
// the test.
std::vector<Listed> list(const CompoundFile& file) {
    std::vector<Listed> out;
    Status s = file.walk([&](const Entry& en) -> Status {
        out.push_back({en.path, en.type, en.size, format_guid(en.clsid)});
        return Ok{};
    });
    EXPECT_TRUE(s.ok()) << s.error_text();
    return out;
}

constexpr const char* kZero = "00000000-0000-0000-0000-000000000000";
// A non-zero CLSID set on the root and on /RSeStorage/V1; every other entry keeps the zero CLSID.
constexpr const char* kPart = "4d29b490-49b2-11d0-93c3-7e0706000000";

// Streams on both sides of the mini-stream cutoff and of sector boundaries,
// an empty one, nested and empty storages.
CfbLayout mixed_document(Version version) {
    CfbLayout layout;
    layout.version = version;
    // Listed by path only: a storage with no children, which the walk must still report.
    layout.storages = {"/RSeStorage/RSeEmbeddings"};
    layout.streams = {
        {"/RSeStorage/V1/RSeDb", pattern_bytes(56, 1)},
        {"/\x05SummaryInformation", pattern_bytes(4095, 2)},
        {"/RSeStorage/Bbig", pattern_bytes(4096, 3)},
        {"/RSeStorage/Mmeta", pattern_bytes(70000, 4)},
        {"/UFRxDoc", {}},
        {"/RSeStorage/RSeSegInfo", pattern_bytes(65, 5)},
    };
    layout.root_clsid = *parse_guid(kPart);
    layout.storage_clsids = {{"/RSeStorage/V1", *parse_guid(kPart)}};
    return layout;
}

// Each test runs once per file version.
class ValidFile : public ::testing::TestWithParam<Version> {};

TEST_P(ValidFile, WalkListsEveryEntryInTreeOrderAndStreamsReadBack) {
    CfbLayout layout = mixed_document(GetParam());
    Bytes file = testkit::pack_cfb(layout);
    for (OpenMode mode : {OpenMode::permissive, OpenMode::strict}) {
        auto opened = CompoundFile::open(file, mode);
        ASSERT_TRUE(opened.ok()) << opened.error_text();
        EXPECT_EQ(opened->major_version(), static_cast<std::uint16_t>(GetParam()));
        EXPECT_EQ(format_guid(opened->root_clsid()), kPart);
        // Pre-order, with each storage's children right after it and siblings ordered by name
        // length. Under the root, /UFRxDoc (7) therefore precedes /RSeStorage (10) and the summary
        // stream (19).
        std::vector<Listed> expected = {
            {"/", EntryType::root, 67 * 64, kPart},  // 1 + 64 + 2 mini sectors
            {"/UFRxDoc", EntryType::stream, 0, kZero},
            {"/RSeStorage", EntryType::storage, 0, kZero},
            {"/RSeStorage/V1", EntryType::storage, 0, kPart},
            {"/RSeStorage/V1/RSeDb", EntryType::stream, 56, kZero},
            {"/RSeStorage/Bbig", EntryType::stream, 4096, kZero},
            {"/RSeStorage/Mmeta", EntryType::stream, 70000, kZero},
            {"/RSeStorage/RSeSegInfo", EntryType::stream, 65, kZero},
            {"/RSeStorage/RSeEmbeddings", EntryType::storage, 0, kZero},
            {"/\x05SummaryInformation", EntryType::stream, 4095, kZero},
        };
        EXPECT_EQ(list(*opened), expected);
        for (const auto& [path, bytes] : layout.streams) {
            auto read = opened->read_stream(path, UINT64_MAX);
            ASSERT_TRUE(read.ok()) << path << ": " << read.error_text();
            EXPECT_EQ(*read, bytes) << path;
        }
    }
}

TEST_P(ValidFile, ReadsStopAtTheCallersMaximum) {
    CfbLayout layout = mixed_document(GetParam());
    Bytes file = testkit::pack_cfb(layout);
    auto opened = CompoundFile::open(file);
    ASSERT_TRUE(opened.ok());
    for (const auto& [path, bytes] : layout.streams) {
        // Caps on either side of a 64-byte mini sector, a 512-byte sector and the 4096-byte
        // cutoff.
        for (std::uint64_t max : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{63}, std::uint64_t{64},
                                  std::uint64_t{513}, std::uint64_t{4095}, std::uint64_t{4096}}) {
            auto read = opened->read_stream(path, max);
            ASSERT_TRUE(read.ok()) << path;
            // A read returns the smaller of the stream's length and the cap, so a cap of 0 gives
            // an empty result.
            std::size_t n = std::min<std::size_t>(bytes.size(), max);
            EXPECT_EQ(*read, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))) << path << " " << max;
        }
    }
}

// Names the instances v3 and v4 in test output.
INSTANTIATE_TEST_SUITE_P(Versions, ValidFile, ::testing::Values(Version::v3, Version::v4),
                         [](const auto& info) { return info.param == Version::v3 ? "v3" : "v4"; });

// Look-up compares names exactly, unlike sibling ordering, which upper-cases, so /rsestorage is
// not found. A path must start with '/' and have no empty part and no trailing '/'. A path below a
// stream is simply absent, and a storage or the root is found but is not a stream.
TEST(CompoundFileLookup, PathsAreExactAndStreamsOnly) {
    Bytes file = testkit::pack_cfb(mixed_document(Version::v3));
    auto opened = CompoundFile::open(file);
    ASSERT_TRUE(opened.ok());
    struct Case {
        const char* path;
        const char* error;  // nullptr: found
    } cases[] = {
        {"/RSeStorage/RSeSegInfo", nullptr},
        {"/rsestorage/RSeSegInfo", "no such entry"},
        {"/RSeStorage/Missing", "no such entry"},
        {"/UFRxDoc/below", "no such entry"},
        {"RSeStorage", "invalid path"},
        {"", "invalid path"},
        {"//RSeStorage", "invalid path"},
        {"/RSeStorage/", "invalid path"},
        {"/RSeStorage", "not a stream"},
        {"/", "not a stream"},
    };
    for (const Case& c : cases) {
        auto read = opened->read_stream(c.path, UINT64_MAX);
        if (c.error) {
            ASSERT_FALSE(read.ok()) << c.path;
            EXPECT_EQ(read.error_text(), c.error) << c.path;
        } else {
            EXPECT_TRUE(read.ok()) << c.path << ": " << read.error_text();
        }
    }
    // entry() returns storages as well; only reading one fails.
    auto storage = opened->entry("/RSeStorage/V1");
    ASSERT_TRUE(storage.ok());
    EXPECT_EQ(storage->type, EntryType::storage);
    EXPECT_EQ(opened->read_stream(*storage, 10).error_text(), "not a stream");
}

TEST(CompoundFileWalk, SiblingsComeInNameOrderLengthFirstThenUpperCased) {
    CfbLayout layout;
    for (const char* name : {"b", "A", "aa", "B0", "a_", "\xc3\xa4", "Z", "zz", "ab", "\xc3\x84x", "Aa0"})
        layout.streams.emplace_back(std::string("/") + name, Bytes{1});
    Bytes file = testkit::pack_cfb(layout);
    // Strict mode accepts the packer's order, so the packer and the reader agree on the rule.
    auto opened = CompoundFile::open(file, OpenMode::strict);
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    std::vector<std::string> paths;
    for (const Listed& l : list(*opened)) paths.push_back(l.path);
    // "_" (0x5F) sorts after upper-case letters; "ä" upper-cases to "Ä" (0xC4).
    std::vector<std::string> expected = {"/", "/A", "/b", "/Z", "/\xc3\xa4", "/aa", "/ab", "/a_",
                                         "/B0", "/zz", "/\xc3\x84x", "/Aa0"};
    // Names sort by UTF-16 length, then upper-cased, and "ä" is one unit though two UTF-8 bytes.
    // So A, b, Z, ä compare as 0x41, 0x42, 0x5A, 0xC4, then AA, AB, A_, B0, ZZ, ÄX, then Aa0 alone
    // at three units.
    EXPECT_EQ(paths, expected);
}

TEST(CompoundFileWalk, FollowsTheStoredTreeNotTheNames) {
    // Relink the root's three children as a right-leaning chain c -> a -> b:
    // the walk reports the stored in-order sequence, which strict mode refuses.
    CfbLayout layout;
    layout.streams = {{"/a", {1}}, {"/b", {2}}, {"/c", {3}}};
    CfbPatch patch(testkit::pack_cfb(layout));
    const std::uint32_t a = patch.entry_id("/a"), b = patch.entry_id("/b"), c = patch.entry_id("/c");
    for (std::uint32_t id : {a, b, c}) {
        // Clears all links and colours every entry black, so only the links set below shape the
        // tree.
        patch.set_entry_u32(id, e::kLeft, format::kNoStream);
        patch.set_entry_u32(id, e::kRight, format::kNoStream);
        patch.set_entry_u8(id, e::kColor, format::kBlack);
    }
    patch.set_entry_u32(0, e::kChild, c);
    patch.set_entry_u32(c, e::kRight, a);
    // In-order traversal of c, right to a, right to b yields c, a, b, although a and b sort before
    // c.
    patch.set_entry_u32(a, e::kRight, b);
    auto opened = CompoundFile::open(patch.bytes());
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    std::vector<std::string> paths;
    for (const Listed& l : list(*opened)) paths.push_back(l.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/c", "/a", "/b"}));
    // Look-up by path still finds /b in the reordered tree.
    EXPECT_EQ(*opened->read_stream("/b", 9), Bytes{2});
    auto strict = CompoundFile::open(patch.bytes(), OpenMode::strict);
    ASSERT_FALSE(strict.ok());
    // Strict mode names the first pair it finds out of order, c before a.
    EXPECT_EQ(strict.error_text(), fmt::format("directory entries {} and {} are out of order", c, a));
}

TEST(CompoundFileWalk, StopsAtTheVisitorsError) {
    Bytes file = testkit::pack_cfb(mixed_document(Version::v3));
    auto opened = CompoundFile::open(file);
    ASSERT_TRUE(opened.ok());
    int visited = 0;
    Status s = opened->walk([&](const Entry&) -> Status {
        // The third call returns an error; the walk must return it unchanged and make no fourth
        // call.
        return ++visited == 3 ? Status(Error("enough")) : Status{};
    });
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error_text(), "enough");
    EXPECT_EQ(visited, 3);
}

TEST(CompoundFileWalk, DeepStoragesNeedNoRecursion) {
    // 2000 nested storages: the walk and look-ups are iterative.
    CfbLayout layout;
    std::string path;
    for (int i = 0; i < 2000; ++i) path += "/s";
    layout.streams = {{path + "/x", {7}}};
    Bytes file = testkit::pack_cfb(layout);
    auto opened = CompoundFile::open(file, OpenMode::strict);
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    std::size_t count = 0;
    ASSERT_TRUE(opened->walk([&](const Entry&) -> Status { ++count; return Ok{}; }).ok());
    // 2000 storages, plus the stream and the root.
    EXPECT_EQ(count, 2002u);
    EXPECT_EQ(*opened->read_stream(path + "/x", 1), Bytes{7});
}

}  // namespace
}  // namespace plenwick::cfb

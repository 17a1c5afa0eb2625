/*
 * Checks that reading a compound-file stream under a byte limit refuses any stream whose declared
 * length exceeds the limit, and does so before reading a byte; otherwise it returns what the plain
 * reader returns. Reading by path and reading by a listed entry id with its size must agree on
 * both bytes and error texts. Errors from the sector reader pass through without the limit's path
 * prefix.
 */
#include "storage/stream_read.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cfb/format.hpp"
#include "support/cfb_builder.hpp"

namespace plenwick {
namespace {

using testkit::CfbPatch;
using testkit::CfbLayout;
using testkit::pattern_bytes;

// Two patterned streams under /RSeStorage, of 300 and 5000 bytes, and an empty stream at the root.
CfbLayout layout() {
    CfbLayout s;
    s.streams = {{"/RSeStorage/RSeSegInfo", pattern_bytes(300, 1)},
                 {"/RSeStorage/Mbody", pattern_bytes(5000, 2)},
                 {"/Empty", {}}};
    return s;
}

TEST(ReadStreamLimited, LimitIsTheDeclaredLengthInclusive) {
    Bytes file = testkit::pack_cfb(layout());
    auto cf = cfb::CompoundFile::open(file);
    ASSERT_TRUE(cf.ok());
    // A stream exactly at its limit passes and one byte under fails. Lookup errors keep their own
    // texts, so only the length test adds the stream byte limit prefix.
    struct Case {
        const char* path;
        std::uint64_t limit;
        std::string error;  // empty: the stream is returned whole
    } cases[] = {
        {"/RSeStorage/RSeSegInfo", 300, ""},
        {"/RSeStorage/RSeSegInfo", 299, "stream byte limit: /RSeStorage/RSeSegInfo"},
        {"/RSeStorage/Mbody", 5000, ""},
        {"/RSeStorage/Mbody", UINT64_MAX, ""},
        {"/RSeStorage/Mbody", 4999, "stream byte limit: /RSeStorage/Mbody"},
        {"/RSeStorage/Mbody", 0, "stream byte limit: /RSeStorage/Mbody"},
        {"/Empty", 0, ""},
        {"/RSeStorage/Missing", 10, "/RSeStorage/Missing: no such entry"},
        {"/RSeStorage", 10, "/RSeStorage: not a stream"},
        {"RSeStorage", 10, "RSeStorage: invalid path"},
    };
    for (const Case& c : cases) {
        auto read = read_stream_limited(*cf, c.path, c.limit);
        if (c.error.empty()) {
            ASSERT_TRUE(read.ok()) << c.path << ": " << read.error_text();
            EXPECT_EQ(*read, *cf->read_stream(c.path, UINT64_MAX)) << c.path;
        } else {
            ASSERT_FALSE(read.ok()) << c.path << " " << c.limit;
            EXPECT_EQ(read.error_text(), c.error);
        }
        // A listed stream read by its entry gives the same bytes and texts;
        // without an entry the path is looked up.
        auto listed = cf->stream_entry(c.path);
        // When the entry lookup fails, both passes use id 0 and size 0, so the listed reader must
        // reach the same lookup error through the path.
        for (std::uint32_t id : {listed.ok() ? listed->id : 0u, 0u}) {
            auto by_entry = read_listed_stream_limited(*cf, c.path, id, listed.ok() ? listed->size : 0, c.limit);
            EXPECT_EQ(by_entry.ok(), read.ok()) << c.path << " entry " << id;
            if (read.ok() && by_entry.ok()) {
                EXPECT_EQ(*by_entry, *read) << c.path;
            } else if (!read.ok() && !by_entry.ok()) {
                EXPECT_EQ(by_entry.error_text(), c.error) << c.path;
            }
        }
    }
}

TEST(ReadStreamLimited, ReadFailuresKeepTheReadersTextWithoutThePath) {
    CfbPatch patch(testkit::pack_cfb(layout()));
    const std::uint32_t id = patch.entry_id("/RSeStorage/Mbody");
    const std::uint32_t start = patch.entry_u32(id, cfb::format::entry::kStart);
    // Points the FAT entry of sector start + 1 back at start, closing a loop in the chain. The 1
    // MiB limit stays above the 5000 declared bytes, so the loop is the only failure.
    patch.set_fat(start + 1, start);
    auto cf = cfb::CompoundFile::open(patch.bytes());
    ASSERT_TRUE(cf.ok()) << cf.error_text();
    auto read = read_stream_limited(*cf, "/RSeStorage/Mbody", 1 << 20);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error_text(), fmt::format("stream entry {}: sector chain loops at sector {}", id, start));
    EXPECT_EQ(read_listed_stream_limited(*cf, "/RSeStorage/Mbody", id, 5000, 1 << 20).error_text(), read.error_text());
}

TEST(ReadStreamLimited, DeclaredLengthIsTestedBeforeAnyByteIsRead) {
    // The chain is broken, but the declared length alone already fails.
    CfbPatch patch(testkit::pack_cfb(layout()));
    const std::uint32_t id = patch.entry_id("/RSeStorage/Mbody");
    // Sector 99999 lies outside the file, yet with a 10-byte limit against 5000 declared bytes the
    // limit text is what comes back.
    patch.set_entry_u32(id, cfb::format::entry::kStart, 99999);
    auto cf = cfb::CompoundFile::open(patch.bytes());
    ASSERT_TRUE(cf.ok());
    EXPECT_EQ(read_stream_limited(*cf, "/RSeStorage/Mbody", 10).error_text(), "stream byte limit: /RSeStorage/Mbody");
}

}  // namespace
}  // namespace plenwick

#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "drawing/revisions.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

using testkit::ByteBuilder;

struct EntryLayout {
    std::uint8_t seed;
    std::uint16_t tag = 1;
    std::uint8_t selector = 0;
};

Bytes table(const std::vector<EntryLayout>& entries, std::uint32_t version = 3) {
    ByteBuilder b;
    b.u32(version).u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        b.raw(testkit::rse::guid_from_seed(e.seed)).u32(0x55).u16(e.tag);
        if (e.tag == 0xFFFF) b.u8(e.selector).zeros(e.selector == 0 ? 16 : 8);
    }
    return b.take();
}

Result<RevisionTable> read(const Bytes& bytes, std::uint64_t work = 100) {
    SpanEvidence source{make_origin("d.idw", "/RSeStorage/RSeDbRevisionInfo", kCfbStream), 0, bytes.size()};
    return read_revision_table(bytes, source, work);
}

TEST(RevisionTables, EntriesAreSizedByTheirTagAndSelector) {
    auto t = read(table({{1, 7}, {2, 0xFFFF, 1}, {3, 0xFFFF, 0}}));
    ASSERT_TRUE(t.ok()) << t.error_text();
    ASSERT_EQ(t->entries.size(), 3u);
    const std::uint64_t widths[] = {22, 31, 39};
    std::uint64_t start = 8;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t->entries[i].source.start_offset, start);
        EXPECT_EQ(t->entries[i].source.end_offset, start + widths[i]);
        start += widths[i];
    }
    EXPECT_EQ(t->entries[0].tag, 7u);
    EXPECT_EQ(t->entries[0].word, 0x55u);
    EXPECT_EQ(format_guid(t->entries[1].revision_id), format_guid(testkit::rse::guid_from_seed(2)));
    EXPECT_EQ(t->source.end_offset, start);
}

TEST(RevisionTables, MalformedTablesFailWithTheirTexts) {
    Bytes trailing = table({});
    trailing.push_back(0);
    struct Case {
        Bytes bytes;
        std::uint64_t work;
        const char* error;
    };
    const Case cases[] = {
        {table({}), 100, nullptr},
        {trailing, 100, "unconsumed structure suffix at 8 of 9"},
        {table({}, 2), 100, "unsupported drawing revision table version"},
        {Bytes{3, 0}, 100, "truncated structure at byte 0"},
        {table({{1}, {1}}), 100, "duplicate drawing revision identity"},
        {table({{1, 0xFFFF, 2}}), 100, "unsupported drawing revision payload selector"},
        {table({{1}, {2}}), 1, "RSe aggregate work limit exceeded"},
        {[] { ByteBuilder b; b.u32(3).u32(1000001); return b.take(); }(), 100, "count 1000001 exceeds 1000000 at 4"},
    };
    for (const Case& c : cases) {
        auto t = read(c.bytes, c.work);
        if (!c.error) {
            EXPECT_TRUE(t.ok()) << t.error_text();
        } else {
            ASSERT_FALSE(t.ok()) << c.error;
            EXPECT_EQ(t.error_text(), c.error);
        }
    }
}

}  // namespace
}  // namespace plenwick::drawing

/*
 * Tests read_revision_table and check_revision_ranges on synthetic bytes. table,
 * target_with_ranges and reference write the exact byte layouts, and read gives the bytes an
 * evidence span over the whole buffer. check hands a reference's three tables to
 * check_revision_ranges as one-element lists. The tests pin entry sizes and offsets, the exact
 * error text for each malformed table or reference, and the evidence spans a valid reference
 * returns. These spans differ between major 23 and other majors.
 */
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "drawing/inventory.hpp"
#include "drawing/revisions.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

using testkit::ByteBuilder;

// seed picks the revision GUID. Only tag 0xFFFF writes the selector byte and its padding.
struct EntryLayout {
    std::uint8_t seed;
    std::uint16_t tag = 1;
    std::uint8_t selector = 0;
};

Bytes table(const std::vector<EntryLayout>& entries, std::uint32_t version = 3) {
    ByteBuilder b;
    // The header is a u32 version and a u32 entry count, 8 bytes in all, so the first entry starts
    // at offset 8.
    b.u32(version).u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        b.raw(testkit::rse::guid_from_seed(e.seed)).u32(0x55).u16(e.tag);
        // The padding is 16 zero bytes for selector 0 and 8 for any other selector. The reader
        // refuses selectors other than 0 and 1.
        if (e.tag == 0xFFFF) b.u8(e.selector).zeros(e.selector == 0 ? 16 : 8);
    }
    return b.take();
}

Result<RevisionTable> read(const Bytes& bytes, std::uint64_t work = 100) {
    // The evidence covers the whole buffer, and the reader narrows it to the table's own span.
    SpanEvidence source{make_origin("d.idw", "/RSeStorage/RSeDbRevisionInfo", kCfbStream), 0, bytes.size()};
    return read_revision_table(bytes, source, work);
}

TEST(RevisionTables, EntriesAreSizedByTheirTagAndSelector) {
    auto t = read(table({{1, 7}, {2, 0xFFFF, 1}, {3, 0xFFFF, 0}}));
    ASSERT_TRUE(t.ok()) << t.error_text();
    ASSERT_EQ(t->entries.size(), 3u);
    // Each entry is a 16-byte GUID, a u32 and a u16, which is 22 bytes. Selector 1 adds 1 + 8 to
    // make 31, and selector 0 adds 1 + 16 to make 39.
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
    // The table ends after the last entry: 8 + 22 + 31 + 39 = 100.
    EXPECT_EQ(t->source.end_offset, start);
}

TEST(RevisionTables, MalformedTablesFailWithTheirTexts) {
    // An empty table is 8 bytes, so the one extra byte makes the suffix error at 8 of 9.
    Bytes trailing = table({});
    trailing.push_back(0);
    struct Case {
        Bytes bytes;
        std::uint64_t work;
        const char* error;
    };
    // A null error means the case must succeed.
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

// Revision ranges of a target segment: (revision index, key) per entry.
DrawingSegment target_with_ranges(std::uint8_t major, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& ranges) {
    DrawingSegment seg;
    seg.major = major;
    seg.meta.emplace();
    ByteBuilder b;
    for (const auto& [revision, key] : ranges)
        b.u32(revision).u32(static_cast<std::uint32_t>(key)).u16(static_cast<std::uint16_t>(key >> 32));
    MetaSectionEntry section;
    section.bytes = b.take();
    // The ranges start at offset 500, so range i spans 500 + 10i to 510 + 10i, and the assertions
    // below rely on this.
    section.source = {make_origin("d.idw", "/RSeStorage/Mtarget", kInflatedStream), 500, 500 + section.bytes.size()};
    // count must agree with the byte length, and bad_count breaks exactly this.
    section.count = ranges.size();
    // Tag 2 marks the table the checker looks for; another tag gives the missing-ranges error.
    section.tag = 2;
    seg.meta->sections.push_back(std::move(section));
    return seg;
}

struct Reference {
    Bytes table10, table8, table7;
};

// A display reference to object key flags * 65536 + id of revision `object`
// in context `context` (seeds of the revision identities).
Reference reference(std::uint32_t flags, std::uint16_t id, std::uint8_t object, std::uint8_t context) {
    ByteBuilder t10, t8, t7;
    // table10 is 8 bytes, table8 is 20 bytes (GUID plus u32), and table7 is 32 bytes (16 zeros
    // plus GUID). short_ref trims table7 by one to get the width error.
    t10.u16(0).u32(flags).u16(id);
    t8.raw(testkit::rse::guid_from_seed(object)).u32(0);
    t7.zeros(16).raw(testkit::rse::guid_from_seed(context));
    return {t10.take(), t8.take(), t7.take()};
}

Result<std::vector<SpanEvidence>> check(const std::optional<RevisionTable>& revisions, const DrawingSegment& target,
                                        const Reference& r, std::uint64_t work = 100) {
    return check_revision_ranges(revisions, target, {r.table10}, {r.table8}, {r.table7}, work);
}

TEST(RevisionRanges, AReferenceIsProvedByItsObjectAndContextRanges) {
    auto revisions = read(table({{1}, {2}, {3}}));  // seeds 1, 2, 3 at indices 0, 1, 2
    ASSERT_TRUE(revisions.ok());
    const std::optional<RevisionTable> table3 = *revisions;
    // 5 * 65536 + 7 = 327687, the key that reference(5, 7, ...) names.
    const std::uint64_t key = 5 * 65536 + 7;

    // One range whose key is the object's: object and context range at once.
    auto single = check(table3, target_with_ranges(28, {{1, key}}), reference(5, 7, 2, 2));
    ASSERT_TRUE(single.ok()) << single.error_text();
    // The first span is the single range at 500..510, and the second is the source of table entry
    // 1, the object's revision (seed 2).
    ASSERT_EQ(single->size(), 4u);
    EXPECT_EQ((*single)[0].start_offset, 500u);
    EXPECT_EQ((*single)[0].end_offset, 510u);
    EXPECT_EQ((*single)[1], table3->entries[1].source);

    // Major 23: the context is the last range of the context revision, which
    // is not the last range, so the last range is reported too.
    const auto ranges = target_with_ranges(23, {{0, key - 1}, {1, key}, {2, key + 10}});
    // A context revision met only before the object's range is refused.
    auto early = check(table3, ranges, reference(5, 7, 1, 1));
    // Context seed 1 is revision index 0, and its only range (key - 1) comes before the object's
    // range at index 1.
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error_text(), "missing or pre-creation target context");
    auto proved = check(table3, ranges, reference(5, 7, 2, 2));
    ASSERT_TRUE(proved.ok()) << proved.error_text();
    // The context's range is at 510 and the last range at 520, followed by the source of entry 2,
    // the context revision.
    ASSERT_EQ(proved->size(), 6u);
    EXPECT_EQ((*proved)[2].start_offset, 510u);
    EXPECT_EQ((*proved)[4].start_offset, 520u);
    EXPECT_EQ((*proved)[5], table3->entries[2].source);

    // Outside major 23 the context range is always the last one.
    auto last = check(table3, target_with_ranges(28, {{0, key - 1}, {1, key}, {2, key + 10}}), reference(5, 7, 2, 3));
    ASSERT_TRUE(last.ok()) << last.error_text();
    EXPECT_EQ(last->size(), 4u);
}

TEST(RevisionRanges, FailuresNameWhatIsMissingOrWrong) {
    auto revisions = read(table({{1}, {2}, {3}}));
    ASSERT_TRUE(revisions.ok());
    const std::optional<RevisionTable> table3 = *revisions;
    const std::uint64_t key = 5 * 65536 + 7;
    const Reference ok = reference(5, 7, 2, 2);
    DrawingSegment no_meta;
    no_meta.major = 28;
    DrawingSegment no_ranges = target_with_ranges(28, {{1, key}});
    // The only section is no longer tag 2, so no object ranges are found.
    no_ranges.meta->sections[0].tag = 8;
    DrawingSegment two_tables = target_with_ranges(28, {{1, key}});
    // A second tag-2 section is refused as invalid, not ignored.
    two_tables.meta->sections.push_back(two_tables.meta->sections[0]);
    DrawingSegment bad_count = target_with_ranges(28, {{1, key}});
    bad_count.meta->sections[0].count = 2;
    Reference short_ref = ok;
    short_ref.table7.pop_back();
    struct Case {
        const char* what;
        std::optional<RevisionTable> revisions;
        DrawingSegment target;
        Reference ref;
        const char* error;
    };
    // In order, the cases test range index 3 past the three entries, keys that must not decrease,
    // revisions that must not decrease, and every key below the object's. Then come a context
    // whose only range precedes the object, a context revision with no range at all, and an object
    // seed whose revision does not own the key's range.
    const Case cases[] = {
        {"widths", table3, target_with_ranges(28, {{1, key}}), short_ref, "invalid revision reference widths"},
        {"no revision table", std::nullopt, target_with_ranges(28, {{1, key}}), ok, "missing drawing revision table"},
        {"no Meta framing", table3, no_meta, ok, "missing target revision ranges"},
        {"no kind-2 table", table3, no_ranges, ok, "missing object revision ranges"},
        {"two kind-2 tables", table3, two_tables, ok, "invalid object revision ranges"},
        {"count and bytes disagree", table3, bad_count, ok, "invalid object revision ranges"},
        {"dangling revision", table3, target_with_ranges(28, {{3, key}}), ok, "unordered or dangling object revision range"},
        {"decreasing key", table3, target_with_ranges(28, {{0, key}, {1, key - 1}}), ok,
         "unordered or dangling object revision range"},
        {"decreasing revision", table3, target_with_ranges(28, {{1, key}, {0, key + 1}}), ok,
         "unordered or dangling object revision range"},
        {"keys below the object", table3, target_with_ranges(28, {{0, key - 2}, {1, key - 1}}), ok,
         "object key outside revision ranges"},
        {"context before creation", table3, target_with_ranges(23, {{0, key - 1}, {1, key}}), reference(5, 7, 2, 1),
         "missing or pre-creation target context"},
        {"no context at 23", table3, target_with_ranges(23, {{1, key}}), reference(5, 7, 2, 3),
         "missing or pre-creation target context"},
        {"wrong object revision", table3, target_with_ranges(28, {{1, key}}), reference(5, 7, 3, 2),
         "display revision/object identity mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = check(c.revisions, c.target, c.ref);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error_text(), c.error);
    }
    // A work budget of 1 runs out on the second range, so the limit error wins over any check of
    // the reference.
    std::uint64_t work = 1;
    auto spent = check_revision_ranges(table3, target_with_ranges(28, {{0, key}, {1, key}}), {ok.table10},
                                       {ok.table8}, {ok.table7}, work);
    EXPECT_EQ(spent.error_text(), "RSe aggregate work limit exceeded");
}

}  // namespace
}  // namespace plenwick::drawing

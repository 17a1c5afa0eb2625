// Producers of one segment's observations on parsed streams built here.
#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "part/segment_observations.hpp"
#include "storage/inflate.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::part {
namespace {

using testkit::ByteBuilder;
namespace build = testkit::rse;

// Shared origin for the meta stream. The bulk test below keeps its source id but swaps in the
// /RSeStorage/Bseg path, and the suffix test places its base span on it.
const StreamOrigin kOrigin{SharedText("doc.ipt"), SharedText("/RSeStorage/Mseg")};

TEST(TerminalSuffix, IndicesAndPairsWithinTheWorkBudget) {
    struct Case {
        const char* name;
        Bytes suffix;
        std::uint64_t work;
        std::string error;         // empty: accepted
        std::size_t observations;  // when accepted
    };
    // Builds a suffix as a u16 index count, four bytes per index, a u32 pair count, then six bytes
    // per pair; suffix(2, 3) is 2 + 8 + 4 + 18 = 32 bytes.
    auto suffix = [](std::uint16_t indices, std::uint32_t pairs) {
        ByteBuilder b;
        b.u16(indices).zeros(4u * indices).u32(pairs).zeros(6u * pairs);
        return b.take();
    };
    // Six zero bytes are just the two zero counts, so two observations. suffix(2, 3) yields two
    // counts, two indices and two observations per pair. With budget 3, one index leaves 2, so a
    // pair count of 3 fails at offset 6, where that count sits after 2 + 4 bytes. suffix(0, 2)
    // less one byte is 17 bytes; its second pair starts at 12, and the error names byte 16, inside
    // it.
    const std::vector<Case> cases{
        {"six zero bytes", Bytes(6, 0), 10, "", 2},
        {"seven bytes", Bytes(7, 0), 10, "unconsumed structure suffix at 6 of 7", 0},
        {"empty", {}, 10, "truncated structure at byte 0", 0},
        {"two indices, three pairs", suffix(2, 3), 10, "", 2 + 2 + 6},
        {"index count over the budget", suffix(3, 0), 2, "RSe aggregate work limit exceeded", 0},
        {"pair count over what the indices left", suffix(1, 3), 3, "count 3 exceeds 2 at 6", 0},
        {"pairs cut short", [&] { Bytes b = suffix(0, 2); b.resize(b.size() - 1); return b; }(), 10,
         "truncated structure at byte 16", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The suffix sits at 500 in the inflated stream, so observations are placed relative to
        // this base: the first starts at 500 and the last ends at 500 plus the suffix length.
        const ObservedSpan base = span_in(kOrigin.source_id, kOrigin.path, ByteDomain::inflated_stream, 500,
                                          500 + c.suffix.size());
        // A mutable copy, so each case starts from its own budget.
        std::uint64_t work = c.work;
        auto out = observe_terminal_suffix(c.suffix, base, work);
        if (!c.error.empty()) {
            ASSERT_FALSE(out.ok());
            EXPECT_EQ(out.error_text(), c.error);
            continue;
        }
        ASSERT_TRUE(out.ok()) << out.error_text();
        ASSERT_EQ(out->size(), c.observations);
        EXPECT_EQ(out->front().value.kind(), ValueKind::uint16);
        EXPECT_EQ(out->front().source.start_offset, 500u);
        EXPECT_EQ(out->back().source.end_offset, 500u + c.suffix.size());
    }
}

// Keeps the parsed meta beside its stored bytes because observe_meta_header compares the two, and
// keeps the bulk body beside its parsed records for framing.
struct BuiltSegment {
    rse::MetaStream meta;
    Bytes stored_meta;
    Bytes body;
    rse::BulkStream bulk;
};

// Builds a zstd meta stream whose record words come from the records and parses it back, then
// builds and parses the bulk body against it. One work counter feeds both parses, so the bulk
// parse spends what the meta parse left.
BuiltSegment built(const std::vector<build::BulkRecordLayout>& records, std::vector<build::TypeRecordLayout> types) {
    build::MetaHeaderLayout header;
    header.timestamps = {"2026-01-01T00:00:00", "2026-01-02T00:00:00"};
    build::MetaBodyLayout body;
    body.record_words = build::record_words_for(records);
    body.type_table = std::move(types);
    body.meta6_block = build::meta6_block({});
    BuiltSegment s;
    s.stored_meta = build::meta_stream(header, body, build::Codec::zstd);
    std::uint64_t inflation = 1u << 20, work = 1u << 20;
    s.meta = rse::parse_meta_stream(s.stored_meta, Limits::hard(), inflation, work,
                                    {.dc_section9 = true, .keep_raw_sections = true, .meta6 = true})
                 .value();
    // The 31 given here must match the one passed to parse_bulk_records.
    s.body = build::bulk_body(records, 31);
    s.bulk = rse::parse_bulk_records(s.body, s.meta, 31, work, true).value();
    return s;
}

TEST(MetaHeader, StoredHeaderAndParsedHeaderMustAgree) {
    const BuiltSegment s = built({}, {});
    auto ok = observe_meta_header(s.meta, s.stored_meta, kOrigin);
    ASSERT_TRUE(ok.ok()) << ok.error_text();
    // Index 18 + 7 = 25 is the last of the 26 observations.
    EXPECT_EQ((*ok)[18 + 7].name, "terminal_id");
    EXPECT_EQ(ok->size(), 26u);

    // Each altered copy disagrees with the stored bytes in one place, and each disagreement has
    // its own error text.
    rse::MetaStream other_stamp = s.meta;
    other_stamp.timestamps[1] = "2026-01-03T00:00:00";
    auto stamp = observe_meta_header(other_stamp, s.stored_meta, kOrigin);
    ASSERT_FALSE(stamp.ok());
    EXPECT_EQ(stamp.error_text(), "Meta timestamp observation mismatch");

    rse::MetaStream other_offset = s.meta;
    other_offset.body_offset += 1;
    auto offset = observe_meta_header(other_offset, s.stored_meta, kOrigin);
    ASSERT_FALSE(offset.ok());
    EXPECT_EQ(offset.error_text(), "Meta header span mismatch");

    // Forty bytes cut the stored header short; only the error prefix is fixed here.
    const Bytes cut(s.stored_meta.begin(), s.stored_meta.begin() + 40);
    auto truncated = observe_meta_header(s.meta, cut, kOrigin);
    ASSERT_FALSE(truncated.ok());
    EXPECT_TRUE(truncated.error_text().starts_with("truncated structure at byte ")) << truncated.error_text();
}

TEST(BulkRecords, FramingKeepsTypeWordsTrailersAndRecordWords) {
    std::vector<build::TypeRecordLayout> types(6);
    // Seeds 0, 16, ..., 80 for the six entries, so class_id is compared against entry 5's GUID.
    for (std::size_t i = 0; i < types.size(); ++i) types[i].guid = build::guid_from_seed(static_cast<std::uint8_t>(16 * i));
    std::vector<build::BulkRecordLayout> records(2);
    records[0].type_word = 261;  // 0x105: type-table entry 5
    records[0].payload = testkit::hex("01 02 03");
    records[0].trailer.flag = 0;
    records[1].type_word = 1;
    records[1].payload = testkit::hex("04");
    records[1].trailer.references = {{"parent", 1}, {"child", 0x80000001u}};
    const BuiltSegment s = built(records, types);
    const StreamOrigin bulk{kOrigin.source_id, SharedText("/RSeStorage/Bseg")};
    const auto framed = frame_bulk_records(s.bulk.records, s.body, s.meta, bulk);
    ASSERT_EQ(framed.size(), 2u);
    EXPECT_EQ(framed[0].type_index, 5u);
    EXPECT_EQ(framed[0].type_word, 261u);
    EXPECT_EQ(framed[0].class_id, format_guid(types[5].guid));
    EXPECT_EQ(framed[0].record_word, 0x80000003u);
    // The payload begins four bytes into the record, which starts at byte 0 of the body.
    EXPECT_EQ(framed[0].payload_source.start_offset, 4u);
    EXPECT_EQ(framed[0].record_source.start_offset, 0u);
    EXPECT_EQ(framed[0].trailing_bytes, testkit::hex("03 00 00 00 00"));  // trailing length, flag 0
    EXPECT_TRUE(framed[0].trailer_observations.empty());
    ASSERT_EQ(framed[1].trailer_observations.size(), 2u);
    EXPECT_EQ(framed[1].trailer_observations[1].name, "child");
    EXPECT_EQ(framed[1].trailer_observations[1].value, ObservedValue::uint32(0x80000001u));
    EXPECT_EQ(framed[1].trailer_observations[1].source.stream.view(), "/RSeStorage/Bseg");
    EXPECT_EQ(framed[1].layout_status, LayoutStatus::unsupported);

    const auto types_seen = observe_meta_types(s.meta, kOrigin);
    ASSERT_EQ(types_seen.size(), 6u);
    // Type-table entries are 28 bytes apart, so entry 5 begins 140 bytes past type_table_offset.
    EXPECT_EQ(types_seen[5].source.start_offset, s.meta.type_table_offset + 5 * 28);
}

}  // namespace
}  // namespace plenwick::part

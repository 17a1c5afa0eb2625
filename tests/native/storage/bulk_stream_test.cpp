/*
 * Tests the RSe bulk record parser and the streams around it. parse_bulk_records walks a
 * decompressed body using a MetaStream's record_words and type table. It yields each record's
 * ordinal, type word, type GUID, payload span and record end, and from major 19 on it also yields
 * trailer references. It stops at a terminal marker and charges a caller-owned work budget.
 * Bodies, trailers and whole segment databases come from the testkit rse builder. The last test
 * follows the full read path: registry entry, meta stream, envelope check, decompression, then
 * bulk parse.
 */
#include "storage/rse/bulk_stream.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "storage/inflate.hpp"
#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::rse {
namespace {

using testkit::ByteBuilder;
using testkit::hex;
namespace tk = testkit::rse;

// Type table entry i gets guid_from_seed(0x80 + i), so a resolved type can be checked by its seed.
// The default 6 entries make indices 0 to 5 the valid ones.
MetaStream meta_with(std::vector<std::uint32_t> record_words, std::size_t type_count = 6) {
    MetaStream m;
    m.record_words = std::move(record_words);
    for (std::size_t i = 0; i < type_count; ++i) {
        MetaTypeRecord t;
        t.guid = tk::guid_from_seed(static_cast<std::uint8_t>(0x80 + i));
        m.type_table.push_back(t);
    }
    return m;
}

// Each property is named "p" followed by its type, for example "p14".
tk::TrailerProperty prop(std::uint32_t type, Bytes value) { return {"p" + std::to_string(type), type, std::move(value)}; }

// Three records: a 3-byte payload with trailer flag 0; type word 261 with a 5-byte payload, seven
// properties and two references; and type 2 with a 1-byte payload and property_count 0x80000000.
std::vector<tk::BulkRecordLayout> sample_records() {
    tk::BulkRecordLayout plain{0, hex("aabbcc"), std::nullopt, {}};
    plain.trailer.flag = 0;
    tk::BulkRecordLayout typed{261, Bytes(5, 0x11), 0u, {}};
    typed.trailer.properties = {prop(1, Bytes(3)), prop(3, Bytes(4)), prop(7, Bytes(4)), prop(8, Bytes(6)),
                                prop(10, Bytes(6)), prop(11, Bytes(10)), prop(14, hex("0000 02000000 abcd"))};
    typed.trailer.references = {{"first", 7}, {"second", 9}};
    tk::BulkRecordLayout ended{2, Bytes(1, 0x22), std::nullopt, {}};
    ended.trailer.property_count = 0x80000000u;
    return {plain, typed, ended};
}

TEST(BulkStream, RecordsAboveAndBelowMajor19) {
    auto records = sample_records();
    for (std::uint8_t major : {std::uint8_t{18}, std::uint8_t{19}, std::uint8_t{31}}) {
        // A word without bytes sits between the first two records.
        std::vector<std::uint32_t> words = tk::record_words_for(records);
        // The extra word, which has no bytes in the body, is skipped but still counted. That is
        // why the records get ordinals 0, 2 and 3.
        words.insert(words.begin() + 1, 16);
        MetaStream meta = meta_with(words);
        Bytes body = tk::bulk_body(records, major);
        std::uint64_t work = 100;
        auto bulk = parse_bulk_records(body, meta, major, work, true);
        ASSERT_TRUE(bulk.ok()) << bulk.error_text();
        ASSERT_EQ(bulk->records.size(), 3u);
        const BulkRecord& a = bulk->records[0];
        const BulkRecord& b = bulk->records[1];
        EXPECT_EQ(a.ordinal, 0u);
        EXPECT_EQ(b.ordinal, 2u);
        EXPECT_EQ(bulk->records[2].ordinal, 3u);
        // The first record's 3-byte payload spans bytes 4 to 7, after its 4-byte type word.
        EXPECT_EQ(a.payload_start, 4u);
        EXPECT_EQ(a.payload_end, 7u);
        EXPECT_EQ(a.type_guid, tk::guid_from_seed(0x80));
        EXPECT_EQ(b.type_word, 261u);
        // Type word 261 is 0x105 and resolves to the entry seeded 0x85, table index 5.
        EXPECT_EQ(b.type_guid, tk::guid_from_seed(0x85));
        EXPECT_EQ(b.payload_end - b.payload_start, 5u);
        // The body ends in a 4-byte terminal marker. terminal_offset is where it begins, and
        // end_offset is the end of the body.
        EXPECT_EQ(bulk->terminal_offset, body.size() - 4);
        EXPECT_EQ(bulk->end_offset, body.size());
        if (major < 19) {
            EXPECT_EQ(a.record_end, 11u);  // no trailer byte
            // Below major 19 the budget falls by one per record word: 4 words, including the empty
            // one. From 19 on it also falls by one for each of the 7 properties and 2 references.
            EXPECT_EQ(work, 100u - 4u);
            EXPECT_TRUE(b.trailer_references.empty());
        } else {
            EXPECT_EQ(a.record_end, 12u);  // the flag byte 0
            EXPECT_EQ(work, 100u - 4u - 7u - 2u);
            ASSERT_EQ(b.trailer_references.size(), 2u);
            EXPECT_EQ(b.trailer_references[1].name, "second");
            EXPECT_EQ(b.trailer_references[1].value, 9u);
            // The 14 bytes counted for reference "second" are 4 + 6 + 4, with the 6 being the
            // length of the name "second".
            EXPECT_EQ(b.trailer_references[1].end_offset - b.trailer_references[1].start_offset, 4u + 6u + 4u);
            EXPECT_EQ(bulk->records[2].record_end, bulk->terminal_offset);
        }
        // The default variant still parses, but leaves trailer references empty.
        auto plain = parse_bulk_records_default(body, meta, major);
        ASSERT_TRUE(plain.ok());
        EXPECT_TRUE(plain->records[1].trailer_references.empty());
    }
}

TEST(BulkStream, EmptyTableAndEmptyReferences) {
    MetaStream none = meta_with({});
    EXPECT_TRUE(parse_bulk_records_default(hex("ffffffff"), none, 31).ok());
    // A body holding only the 0xffffffff marker parses with an empty table. A fully empty body
    // fails at byte 0, where the marker would be.
    EXPECT_EQ(parse_bulk_records_default({}, none, 31).error_text(), "truncated structure at byte 0");
    // Count 0 references: no filler follows.
    tk::BulkRecordLayout r{0, {}, std::nullopt, {}};
    Bytes body = tk::bulk_body({r}, 31);
    // With zero references the body goes straight from the reference fields to the marker, with no
    // filler between them.
    EXPECT_EQ(body, hex("00000000 00000000 01 00000000 0600 0030 00000000 ffffffff"));
    auto bulk = parse_bulk_records_default(body, meta_with({0x80000000u}), 31);
    ASSERT_TRUE(bulk.ok()) << bulk.error_text();
    // Bytes after the marker are not examined.
    body.push_back(0x42);
    EXPECT_TRUE(parse_bulk_records_default(body, meta_with({0x80000000u}), 31).ok());
}

// One failure row: a change to the sample records, the major to build with, and the error text's
// expected prefix. Only the prefix is compared, so the offsets that follow some texts are not
// pinned.
struct Row {
    const char* name;
    std::function<void(std::vector<tk::BulkRecordLayout>&)> mutate;
    std::uint8_t major;
    std::string error;
};

TEST(BulkStream, MutationsFailWithTheirTexts) {
    const Row rows[] = {
        {"type index 6", [](auto& r) { r[0].type_word = 6; }, 31, "absent RSe type index"},
        {"type index 0x106", [](auto& r) { r[0].type_word = 0x106; }, 18, "absent RSe type index"},
        {"trailing length", [](auto& r) { r[0].trailing_length = 2; }, 31, "RSe trailing record length mismatch"},
        {"property limit", [](auto& r) { r[1].trailer.property_count = 65537; }, 31, "trailer property limit"},
        {"property type 2", [](auto& r) { r[1].trailer.properties[0].type = 2; }, 31,
         "unsupported trailer property type 2"},
        {"property type 15", [](auto& r) { r[1].trailer.properties[6].type = 15; }, 31,
         "unsupported trailer property type 15"},
        {"blob too large", [](auto& r) { r[1].trailer.properties[6].value = hex("0000 01000004"); }, 31,
         "count 67108865 exceeds 67108864 at "},
        {"blob short", [](auto& r) { r[1].trailer.properties[6].value = hex("0000 00000004"); }, 31,
         "truncated structure at byte "},
        {"reference marker", [](auto& r) { r[1].trailer.marker1 = 0x3001; }, 31, "invalid trailer reference marker"},
        {"reference count", [](auto& r) { r[1].trailer.references.resize(65537); }, 31,
         "count 65537 exceeds 65536 at "},
        {"reference name UTF-8", [](auto& r) { r[1].trailer.references[0].name = "\xc3"; }, 31, "invalid UTF-8"},
        {"property name UTF-8", [](auto& r) { r[1].trailer.properties[0].name = "\x80"; }, 31, "invalid UTF-8"},
    };
    const auto base = sample_records();
    for (const Row& row : rows) {
        auto records = base;
        row.mutate(records);
        // The record words come from the unchanged records, so each row differs from a valid
        // stream only in its one change.
        MetaStream meta = meta_with(tk::record_words_for(base));
        auto bulk = parse_bulk_records_default(tk::bulk_body(records, row.major), meta, row.major);
        ASSERT_FALSE(bulk.ok()) << row.name;
        EXPECT_EQ(bulk.error_text().substr(0, row.error.size()), row.error) << row.name;
    }
    // The record's payload starts at byte 4 and runs past the 6-byte body, and the error names
    // byte 4.
    EXPECT_EQ(parse_bulk_records_default(hex("00000000 aabb"), meta_with({0x80000003u}), 18).error_text(),
              "truncated structure at byte 4");
    // Marker after the last record.
    Bytes body = tk::bulk_body(base, 31);
    // Changing the marker's last byte makes the stream end without a valid terminal.
    body[body.size() - 1] = 0xFE;
    EXPECT_EQ(parse_bulk_records_default(body, meta_with(tk::record_words_for(base)), 31).error_text(),
              "missing RSe bulk terminal marker");
}

// The sample body costs 3 words + 7 properties + 2 references = 12 units. Every budget below 12
// fails, and the counter then reads 0.
TEST(BulkStream, WorkBudgetCoversWordsPropertiesAndReferences) {
    auto records = sample_records();
    MetaStream meta = meta_with(tk::record_words_for(records));
    Bytes body = tk::bulk_body(records, 31);
    for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{9}, std::uint64_t{11}}) {
        std::uint64_t work = budget;
        EXPECT_EQ(parse_bulk_records(body, meta, 31, work, false).error_text(), "RSe aggregate work limit exceeded")
            << budget;
        EXPECT_EQ(work, 0u);
    }
    // A budget of exactly 12 succeeds and is used up completely.
    std::uint64_t work = 12;
    EXPECT_TRUE(parse_bulk_records(body, meta, 31, work, false).ok());
    EXPECT_EQ(work, 0u);
}

TEST(BulkStream, Major31Envelope) {
    auto records = sample_records();
    Bytes zstd = tk::bulk_stream(tk::major31_prefix(), records, 31, tk::Codec::zstd);
    EXPECT_TRUE(check_b_stream_envelope(zstd).ok());
    std::uint64_t budget = 1u << 20;
    // Decompression starts after the fixed kBulkPrefixBytes prefix.
    auto inflated = decompress_stream(ByteView(zstd).subspan(kBulkPrefixBytes), 1u << 20, budget);
    ASSERT_TRUE(inflated.ok());
    EXPECT_TRUE(parse_bulk_records_default(inflated->bytes, meta_with(tk::record_words_for(records)), 31).ok());

    auto refused = [](Bytes b) { return check_b_stream_envelope(b).error_text(); };
    const std::string text = "major31 B envelope/codec mismatch";
    // The envelope check needs at least 22 bytes: 21 are refused below and 22 are accepted at the
    // end. Flipping GUID byte 0, changing byte 16 to 0x05, or using a zlib body is also refused.
    EXPECT_EQ(refused(Bytes(zstd.begin(), zstd.begin() + 21)), text);
    Bytes wrong_guid = zstd;
    wrong_guid[0] ^= 1;
    EXPECT_EQ(refused(wrong_guid), text);
    Bytes wrong_form = zstd;
    wrong_form[16] = 0x05;
    EXPECT_EQ(refused(wrong_form), text);
    EXPECT_EQ(refused(tk::bulk_stream(tk::major31_prefix(), records, 31, tk::Codec::zlib)), text);
    EXPECT_TRUE(check_b_stream_envelope(Bytes(zstd.begin(), zstd.begin() + 22)).ok());
}

TEST(Segment, BuiltSegmentsReadBackThroughTheirPaths) {
    for (std::uint8_t major : {std::uint8_t{18}, std::uint8_t{25}, std::uint8_t{31}}) {
        for (tk::Codec codec : {tk::Codec::zlib, tk::Codec::zstd}) {
            tk::SegmentLayout layout;
            layout.segment_id = tk::guid_from_seed(0x70);
            layout.major = major;
            layout.codec = codec;
            layout.type_table = {{tk::guid_from_seed(1)}, {tk::guid_from_seed(2)}};
            layout.records = {{1, Bytes(100, 7), std::nullopt, {}}, {0, {}, std::nullopt, {}}};
            layout.records[0].trailer.references = {{"ref", 3}};
            auto db = tk::segment_database({layout});
            // A UINT64_MAX work budget leaves the meta and bulk parses no practical limit here.
            std::uint64_t work = UINT64_MAX;
            auto entries = parse_segment_registry_entries(db.at("/RSeStorage/RSeSegInfo"), work);
            ASSERT_TRUE(entries.ok()) << entries.error_text();
            ASSERT_EQ(entries->size(), 1u);
            const RegistryEntry& e = (*entries)[0];
            EXPECT_EQ(e.segment_major, major);
            const Bytes& meta_bytes = db.at(meta_stream_path(e.segment_id));
            const Bytes& bulk_bytes = db.at(bulk_stream_path(e.segment_id));
            MetaParseOptions options;
            // Major 31 meta streams are parsed with non-default options. The other majors use the
            // default MetaParseOptions.
            if (major == 31) options = {256, true, true, true};
            std::uint64_t inflation = 1u << 20;
            auto meta = parse_meta_stream(meta_bytes, Limits::hard(), inflation, work, options);
            ASSERT_TRUE(meta.ok()) << meta.error_text();
            EXPECT_EQ(meta->display_name, e.name);
            // The envelope names zstd: a major-31 zlib body is refused by it.
            EXPECT_EQ(check_b_stream_envelope(bulk_bytes).ok(), major == 31 && codec == tk::Codec::zstd);
            // Decompression runs even when the envelope check fails, so major-31 zlib bodies still
            // reach the bulk parser.
            auto body = decompress_stream(ByteView(bulk_bytes).subspan(kBulkPrefixBytes), 1u << 20, inflation);
            ASSERT_TRUE(body.ok()) << body.error_text();
            auto bulk = parse_bulk_records(body->bytes, *meta, major, work, true);
            ASSERT_TRUE(bulk.ok()) << bulk.error_text();
            ASSERT_EQ(bulk->records.size(), 2u);
            // The first record has type word 1, which resolves to table entry 1, the GUID seeded
            // 2.
            EXPECT_EQ(bulk->records[0].type_guid, tk::guid_from_seed(2));
            // The reference on record 0 is parsed only from major 19 on, so major 18 reports none.
            EXPECT_EQ(bulk->records[0].trailer_references.size(), major >= 19 ? 1u : 0u);
        }
    }
}

}  // namespace
}  // namespace plenwick::rse

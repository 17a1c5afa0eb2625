/*
 * Tests the layer that finds and reads one segment of a document's segment database.
 * SegmentStreamIndex pairs Meta and bulk stream paths by their storage-name token, and
 * RegistryIndex maps a segment GUID to the registry entries that own it. meta_options_for picks
 * Meta parse options from the reader kind, segment type and major, and read_segment chains the
 * bind, Meta and bulk stages under a SegmentBudget. The tests build in-memory databases with the
 * testkit builder and wrap them in Database, which supplies the paths, the registry entries and a
 * stream reader. They check both the results and the stage and text of each failure.
 */
#include "storage/rse/segment_reader.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/rse/registry.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::rse {
namespace {

namespace tk = testkit::rse;

TEST(SegmentStreamIndex, PairsMetaAndBulkStreamsByStorageName) {
    // Only paths directly under /RSeStorage that start with M or B and carry a token after that
    // letter are indexed; the trailing comments give the index of each kept path.
    const std::vector<std::string_view> paths = {
        "/RSeStorage/Mbeta",        // 0
        "/RSeStorage/Balpha",       // 1
        "/RSeStorage/Malpha",       // 2
        "/RSeStorage/M",            // no token
        "/RSeStorage/Mdeep/inner",  // not directly under the storage
        "/RSeStorage/Xgamma",       // neither letter
        "/Other/Mdelta",            // another storage
        "/RSeStorage/RSeSegInfo",   // the registry: 'R'
        "/RSeStorage/Bbeta",        // 8
        "/RSeStorage/Mbeta",        // 9: a later path replaces the earlier one
        "/RSeStorage/Blonely",      // 10
    };
    const SegmentStreamIndex index(paths);
    struct Pair {
        std::string_view token;
        std::size_t meta;
        std::size_t bulk;
    };
    constexpr std::size_t none = SegmentStreams::kAbsent;
    // Segments come back in the order alpha, beta, lonely, which is alphabetical by token and not
    // the order in which tokens first appear. Lonely has only a bulk stream, so its meta index is
    // kAbsent.
    const Pair expected[] = {{"alpha", 2, 1}, {"beta", 9, 8}, {"lonely", none, 10}};
    ASSERT_EQ(index.segments().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const SegmentStreams& s = index.segments()[i];
        EXPECT_EQ(s.token, expected[i].token);
        EXPECT_EQ(s.meta_index, expected[i].meta) << s.token;
        EXPECT_EQ(s.bulk_index, expected[i].bulk) << s.token;
        // An absent side leaves its path empty.
        EXPECT_EQ(s.meta_path, s.has_meta() ? paths[s.meta_index] : std::string_view{});
        EXPECT_EQ(s.bulk_path, s.has_bulk() ? paths[s.bulk_index] : std::string_view{});
    }
    EXPECT_EQ(index.find("beta"), &index.segments()[1]);
    EXPECT_EQ(index.find("gamma"), nullptr);

    // find also takes a GUID: a path built by meta_stream_path from the id is found again through
    // that id, and another id finds nothing.
    const GuidBytes id = tk::guid_from_seed(0x30);
    const std::string meta = meta_stream_path(id);
    const std::vector<std::string_view> named = {meta};
    const SegmentStreamIndex by_id(named);
    ASSERT_NE(by_id.find(id), nullptr);
    EXPECT_EQ(by_id.find(id)->meta_path, meta);
    EXPECT_EQ(by_id.find(tk::guid_from_seed(0x31)), nullptr);
}

TEST(RegistryIndex, OwnersAndBinding) {
    // Entries 0 and 2 share the seed-5 GUID, no entry owns seed 7, and only entry 3 owns seed 1.
    std::vector<RegistryEntry> entries(4);
    entries[0].segment_id = tk::guid_from_seed(5);
    entries[1].segment_id = tk::guid_from_seed(9);
    entries[2].segment_id = tk::guid_from_seed(5);
    entries[3].segment_id = tk::guid_from_seed(1);
    const RegistryIndex index(entries);

    // owners lists entry positions in registry order. bind succeeds only with exactly one owner
    // and then returns its position, and a default-built index owns nothing.
    const auto twice = index.owners(tk::guid_from_seed(5));
    EXPECT_EQ(std::vector<std::uint64_t>(twice.begin(), twice.end()), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(index.bind(tk::guid_from_seed(5)).error_text(), kAmbiguousRegistryOwner);
    EXPECT_EQ(index.bind(tk::guid_from_seed(7)).error_text(), kNoRegistryOwner);
    EXPECT_TRUE(index.owners(tk::guid_from_seed(7)).empty());
    auto once = index.bind(tk::guid_from_seed(1));
    ASSERT_TRUE(once.ok());
    EXPECT_EQ(*once, 3u);
    EXPECT_TRUE(RegistryIndex().owners(tk::guid_from_seed(1)).empty());
}

TEST(SegmentReader, MetaOptionsPerReaderAndSegmentType) {
    using enum SegmentReader;
    struct Row {
        SegmentReader reader;
        const char* type_name;
        std::uint8_t major;
        MetaParseOptions options;
    };
    // Part reading turns on dc_section9 and meta6 only at major 31, for both types shown, and
    // assembly gets defaults at both majors. Under drawing, DlDocDcSegmentType gets a 4096
    // type-table limit and dc_section9 at 28 and 31, and DlSheetDcSegmentType gets dc_section9
    // only. Other types get defaults, including a name one letter short. keep_raw_sections is off
    // in every row.
    const Row rows[] = {
        {part, "PmBrepSegmentType", 31, {256, true, false, true}},
        {part, "AppSegmentType", 31, {256, true, false, true}},
        {part, "PmBrepSegmentType", 28, {256, false, false, false}},
        {assembly, "AmDcSegmentType", 31, {256, false, false, false}},
        {assembly, "AmDcSegmentType", 19, {256, false, false, false}},
        {drawing, "DlDocDcSegmentType", 28, {4096, true, false, false}},
        {drawing, "DlDocDcSegmentType", 31, {4096, true, false, false}},
        {drawing, "DlSheetDcSegmentType", 31, {256, true, false, false}},
        {drawing, "DlSheetDlSegmentType", 31, {256, false, false, false}},
        {drawing, "AppSegmentType", 31, {256, false, false, false}},
        {drawing, "DlDocDcSegmentTyp", 28, {256, false, false, false}},
    };
    for (const Row& row : rows) {
        const MetaParseOptions got = meta_options_for(row.reader, row.type_name, row.major);
        SCOPED_TRACE(std::string(word(row.reader)) + " " + row.type_name + " " + std::to_string(row.major));
        EXPECT_EQ(got.type_table_limit, row.options.type_table_limit);
        EXPECT_EQ(got.dc_section9, row.options.dc_section9);
        EXPECT_EQ(got.keep_raw_sections, row.options.keep_raw_sections);
        EXPECT_EQ(got.meta6, row.options.meta6);
    }
}

// A document's segment database and what a reader is given of it.
struct Database {
    // Owns the stream bytes; paths are views of the map's keys, so they stay valid only as long as
    // this Database.
    std::map<std::string, Bytes> streams;
    std::vector<std::string_view> paths;
    std::vector<RegistryEntry> entries;

    explicit Database(std::map<std::string, Bytes> s) : streams(std::move(s)) {
        for (const auto& [path, bytes] : streams) paths.emplace_back(path);
        std::uint64_t work = UINT64_MAX;
        // Without a registry stream, entries stay empty, which the no-registry-entry failure row
        // relies on.
        if (auto it = streams.find(std::string(kSegmentRegistryPath)); it != streams.end())
            entries = parse_segment_registry_entries(it->second, work).value();
    }
    StreamBytes reader() const {
        // The returned reader captures this, so it must not outlive the Database; it returns a
        // copy of the stored bytes, or a no such stream error.
        return [this](std::string_view path) -> Result<Bytes> {
            auto it = streams.find(std::string(path));
            if (it == streams.end()) return Error("no such stream");
            return it->second;
        };
    }
};

// Builds a two-record segment named Segment plus the decimal seed, with a two-GUID type table
// (seeds 1 and 2), using zstd only at kEnvelopeMajor and zlib otherwise. The read test expects the
// first record's type GUID to be the seed-2 entry.
tk::SegmentLayout segment(std::uint8_t seed, std::string type_name = "PmBrepSegmentType", std::uint8_t major = 28) {
    tk::SegmentLayout layout;
    layout.name = "Segment" + std::to_string(seed);
    layout.type_name = std::move(type_name);
    layout.segment_id = tk::guid_from_seed(seed);
    layout.major = major;
    layout.codec = major == kEnvelopeMajor ? tk::Codec::zstd : tk::Codec::zlib;
    layout.type_table = {{tk::guid_from_seed(1)}, {tk::guid_from_seed(2)}};
    layout.records = {{1, Bytes(40, 7), std::nullopt, {}}, {0, Bytes(3, 1), std::nullopt, {}}};
    return layout;
}

TEST(SegmentReader, ReadsAWholeSegment) {
    // Runs at majors 18, 28 and kEnvelopeMajor, and only the last uses zstd.
    for (std::uint8_t major : {std::uint8_t{18}, std::uint8_t{28}, kEnvelopeMajor}) {
        SCOPED_TRACE(int(major));
        tk::SegmentLayout layout = segment(0x40, "PmBrepSegmentType", major);
        layout.records[0].trailer.references = {{"ref", 3}};
        // segment(0x20) comes first, so the segment under test is registry entry 1, as the
        // registry_index and owner checks expect.
        const Database db(tk::segment_database({segment(0x20), layout}));
        const SegmentStreamIndex streams(db.paths);
        const RegistryIndex registry(db.entries);
        SegmentBudget budget = SegmentBudget::from_limits(Limits::hard());
        const std::uint64_t inflation_before = budget.inflation;
        SegmentRead got;
        // Both flags are on, yet trailer references still appear only at majors from
        // kFirstTrailerMajor on.
        const SegmentReadOptions options{.check_envelope = true, .keep_trailer_references = true};
        const SegmentStatus status =
            read_segment(*streams.find(layout.segment_id), db.reader(), registry, budget, options, got);
        ASSERT_TRUE(status.ok()) << status.error().text;
        EXPECT_EQ(got.identity->display_name, layout.name);
        EXPECT_EQ(got.registry_index, 1u);
        EXPECT_EQ(got.owner, &db.entries[1]);
        EXPECT_EQ(got.body->codec, major == kEnvelopeMajor ? kCodecZstd : kCodecZlib);
        ASSERT_EQ(got.bulk->records.size(), 2u);
        EXPECT_EQ(got.bulk->records[0].type_guid, tk::guid_from_seed(2));
        EXPECT_EQ(got.bulk->records[0].trailer_references.size(), major >= kFirstTrailerMajor ? 1u : 0u);
        // Both bodies are charged to the running inflation budget.
        EXPECT_EQ(inflation_before - budget.inflation, got.meta->inflated_length + got.body->bytes.size());
    }
}

TEST(SegmentReader, FailuresNameTheirStepAndKeepWhatWasRead) {
    const tk::SegmentLayout layout = segment(0x40);
    const std::string meta_path = meta_stream_path(layout.segment_id);
    const std::string bulk_path = bulk_stream_path(layout.segment_id);
    struct Row {
        const char* name;
        std::function<void(std::map<std::string, Bytes>&)> damage;
        SegmentReadOptions options;
        SegmentStage stage;
        std::string text;
        bool meta_read;
    };
    // Each row damages one stream and names the stage that should fail, its text, and whether the
    // Meta was already read. Binding failures stop before any read, and a flipped bit in byte 4 of
    // the Meta stream fails the Meta stage. The three bulk rows fail after the Meta was kept, and
    // no row leaves a bulk result.
    const Row rows[] = {
        {"no registry entry", [](auto& s) { s.erase(std::string(kSegmentRegistryPath)); }, {}, SegmentStage::bind,
         std::string(kNoRegistryOwner), false},
        {"registry owns it twice", [&](auto& s) {
             // Two copies of the same entry make the GUID owned twice, so bind refuses it as
             // ambiguous.
             s[std::string(kSegmentRegistryPath)] = tk::registry_stream(
                 {tk::segment_streams(layout).entry, tk::segment_streams(layout).entry});
         }, {}, SegmentStage::bind, std::string(kAmbiguousRegistryOwner), false},
        {"Meta mark", [&](auto& s) { s[meta_path][4] ^= 1; }, {}, SegmentStage::meta,
         "unsupported RSe meta profile", false},
        {"no bulk stream", [&](auto& s) { s.erase(bulk_path); }, {}, SegmentStage::bulk,
         std::string(kNoPairedBulk), true},
        {"bulk prefix cut", [&](auto& s) { s[bulk_path].resize(kBulkPrefixBytes - 1); }, {}, SegmentStage::bulk,
         std::string(kTruncatedBulkPrefix), true},
        {"bulk body corrupt", [&](auto& s) { s[bulk_path].resize(kBulkPrefixBytes + 3); }, {}, SegmentStage::bulk,
         "incomplete zlib member", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto streams = tk::segment_database({layout});
        row.damage(streams);
        const Database db(std::move(streams));
        const SegmentStreamIndex index(db.paths);
        const RegistryIndex registry(db.entries);
        SegmentBudget budget = SegmentBudget::from_limits(Limits::hard());
        SegmentRead got;
        const SegmentStatus status =
            read_segment(*index.find(layout.segment_id), db.reader(), registry, budget, row.options, got);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(stage_word(status.error().stage), stage_word(row.stage));
        EXPECT_EQ(status.error().text, row.text);
        EXPECT_EQ(got.meta.has_value(), row.meta_read);
        EXPECT_FALSE(got.bulk.has_value());
    }
}

TEST(SegmentReader, EnvelopeIsCheckedOnlyWhenAsked) {
    tk::SegmentLayout layout = segment(0x40, "PmBrepSegmentType", kEnvelopeMajor);
    auto streams = tk::segment_database({layout});
    Bytes& bulk = streams[bulk_stream_path(layout.segment_id)];
    bulk[16] = 0x03;  // form word 0x0203
    const Database db(std::move(streams));
    const SegmentStreamIndex index(db.paths);
    const RegistryIndex registry(db.entries);
    // The same damaged stream is read twice: without check_envelope it succeeds, and with it the
    // mismatch is refused.
    for (bool check : {false, true}) {
        SegmentBudget budget = SegmentBudget::from_limits(Limits::hard());
        SegmentRead got;
        const SegmentStatus status = read_segment(*index.find(layout.segment_id), db.reader(), registry, budget,
                                                  {.check_envelope = check}, got);
        EXPECT_EQ(status.ok(), !check);
        if (check) {
            EXPECT_EQ(status.error().text, "major31 B envelope/codec mismatch");
        }
    }
}

TEST(SegmentReader, DrawingRulesReadTheDocumentSegmentsLargerTypeTable) {
    tk::SegmentLayout doc = segment(0x50, "DlDocDcSegmentType");
    tk::SegmentLayout other = segment(0x60, "DlSheetDlSegmentType");
    // 257 type-table entries is one past the 256 limit that the default options and the
    // DlSheetDlSegmentType drawing options use, and within the 4096 that drawing allows
    // DlDocDcSegmentType.
    doc.type_table.resize(257);
    other.type_table.resize(257);
    const Database db(tk::segment_database({doc, other}));
    const SegmentStreamIndex index(db.paths);
    const RegistryIndex registry(db.entries);
    // One budget is shared by all three reads.
    SegmentBudget budget = SegmentBudget::from_limits(Limits::hard());
    SegmentRead got_doc, got_other;
    const SegmentReadOptions drawing{.reader = SegmentReader::drawing};
    EXPECT_TRUE(read_segment(*index.find(doc.segment_id), db.reader(), registry, budget, drawing, got_doc).ok());
    EXPECT_EQ(got_doc.meta->type_table.size(), 257u);
    SegmentRead as_part;
    // Default options read the document segment with a 256 limit and refuse it.
    const SegmentStatus part_rules =
        read_segment(*index.find(doc.segment_id), db.reader(), registry, budget, {}, as_part);
    ASSERT_FALSE(part_rules.ok());
    EXPECT_EQ(part_rules.error().text, "RSe type table exceeds 256");
    const SegmentStatus refused =
        read_segment(*index.find(other.segment_id), db.reader(), registry, budget, drawing, got_other);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "RSe type table exceeds 256");
}

TEST(SegmentReader, SegmentsOfATypeInRegistryOrder) {
    const Database db(tk::segment_database(
        {segment(0x30, "AmDcSegmentType"), segment(0x10, "PmBrepSegmentType"), segment(0x20, "AmDcSegmentType")}));
    const SegmentStreamIndex index(db.paths);
    const RegistryIndex registry(db.entries);
    // Results point into index and follow registry order, 0x30 before 0x20, not seed order; the
    // type name must match exactly, so a prefix finds nothing.
    const auto found = segments_of_type(index, registry, "AmDcSegmentType");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], index.find(tk::guid_from_seed(0x30)));
    EXPECT_EQ(found[1], index.find(tk::guid_from_seed(0x20)));
    EXPECT_TRUE(segments_of_type(index, registry, "AmDcSegment").empty());
}

}  // namespace
}  // namespace plenwick::rse

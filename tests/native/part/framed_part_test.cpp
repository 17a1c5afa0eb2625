// The inventory of a valid schema-31 part: every database-wide stream and
// every segment framed, with exact spans on each observation.
#include <set>

#include <gtest/gtest.h>

#include "part_fixtures.hpp"

namespace plenwick::part {
namespace {

using namespace testkit::part;

// The suite builds the framed document and its inventory once and shares both across every test;
// the tests only read them.
class FramedPart : public ::testing::Test {
protected:
    // The inventory is computed from *doc_, so the document must be built first. Both objects live
    // on the heap behind static pointers until TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        doc_ = new Bytes(build_framed_part(framed_part()));
        inv_ = new PartGeometryInventory(inventory_of(*doc_));
    }
    static void TearDownTestSuite() {
        delete inv_;
        delete doc_;
    }
    // A linear search by name. A missing name throws, and the throw fails the calling test rather
    // than returning a dangling reference.
    static const SegmentFraming& segment(std::string_view name) {
        for (const auto& s : inv_->segments) {
            if (s.name == name) return s;
        }
        throw std::runtime_error("no segment " + std::string(name));
    }
    static Bytes* doc_;
    static PartGeometryInventory* inv_;
};

// Both pointers stay null until SetUpTestSuite runs.
Bytes* FramedPart::doc_ = nullptr;
PartGeometryInventory* FramedPart::inv_ = nullptr;

TEST_F(FramedPart, IsFramedUnderTheProfile) {
    const PartGeometryInventory& inv = *inv_;
    EXPECT_EQ(word(inv.status), "framed");
    EXPECT_EQ(inv.profile, "ipt-cfb3-rse31-meta8-major31-framing-v1");
    EXPECT_TRUE(inv.diagnostics.empty());
    EXPECT_EQ(inv.source_id, "part.ipt");
    EXPECT_EQ(inv.document_sha256, sha256_hex(*doc_));
    // header_prefix holds exactly the first 128 bytes of the document.
    EXPECT_EQ(inv.header_prefix, Bytes(doc_->begin(), doc_->begin() + 128));
    EXPECT_EQ(inv.root_clsid, "4d29b490-49b2-11d0-93c3-7e0706000000");
    std::vector<std::string> names;
    for (const auto& s : inv.segments) {
        names.push_back(s.name);
        EXPECT_EQ(s.status, SegmentStatus::framed) << s.name;
        EXPECT_TRUE(s.diagnostics.empty()) << s.name;
        // storage_name_matches is compared against true rather than just tested, since the member
        // may be an optional or a tri-state.
        EXPECT_EQ(s.storage_name_matches, true);
        EXPECT_EQ(s.meta_codec, "zstd");
        EXPECT_EQ(s.bulk_codec, "zstd");
        EXPECT_EQ(s.major, 31);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PmDCSegment", "PmGRxSegment", "PmBRxSegment", "PmAppSegment",
                                               "PmBRepSegment", "NotebookSegment", "PmResultSegment",
                                               "FWxDesignViewManager"}));
    EXPECT_GT(inv.work_consumed, 0u);
    // Every inflated byte of every Meta and bulk body, and nothing else.
    std::uint64_t inflated = 0;
    // terminal_id is the last observation of a Meta body and the suffix ends the bulk body. Each
    // end offset, taken in inflated coordinates, is therefore that body's whole inflated length.
    for (const auto& s : inv.segments) {
        inflated += observation(s.meta_observations, "terminal_id").source.end_offset;
        inflated += s.suffix_after_terminal->source.end_offset;
    }
    EXPECT_EQ(inv.inflated_bytes_consumed, inflated);
}

TEST_F(FramedPart, ListsEveryEntryAndOnlyTheUnframedStreams) {
    const PartGeometryInventory& inv = *inv_;
    ASSERT_FALSE(inv.entries.empty());
    // The first entry is the root storage, and it carries the root's class id.
    EXPECT_EQ(inv.entries[0].path, "/");
    EXPECT_EQ(word(inv.entries[0].kind), "storage");
    EXPECT_EQ(inv.entries[0].clsid, inv.root_clsid);
    std::size_t streams = 0;
    // The bool comparison adds 1 for each stream entry.
    for (const auto& e : inv.entries) streams += e.kind == EntryKind::stream;
    // Three property sets, the database header, the revision table, the registry, 8 Meta and 8 bulk streams.
    EXPECT_EQ(streams, 3u + 3u + 16u);
    std::set<std::string> unframed;
    for (const auto& s : inv.unframed_streams) {
        // Only the property set streams go unframed, and each one is observed as a whole stream
        // from offset 0.
        unframed.insert(s.stream.str());
        EXPECT_EQ(s.start_offset, 0u);
        EXPECT_GT(s.end_offset, 0u);
    }
    // The literal is split after each "\x05" because a hex escape would otherwise swallow the
    // hex-digit letters that follow it.
    EXPECT_EQ(unframed, (std::set<std::string>{"/\x05" "DesignTrackingProperties", "/\x05" "InventorSummaryInformation",
                                               "/\x05" "SummaryInformation"}));
}

TEST_F(FramedPart, ObservesTheDatabaseHeaderRevisionsAndRegistry) {
    const PartGeometryInventory& inv = *inv_;
    std::vector<std::string> names;
    for (const auto& o : inv.database_observations) names.push_back(o.name);
    // The database observations come in this stored order.
    EXPECT_EQ(names, (std::vector<std::string>{"database_id", "schema", "creation_version_tuple", "creation_filetime",
                                               "save_version_tuple", "save_filetime", "note"}));
    const auto& schema = observation(inv.database_observations, "schema");
    // schema is a 4-byte uint32, so its span runs from byte 16 to byte 20 of the RSeDb stream.
    EXPECT_EQ(schema.value, ObservedValue::uint32(31));
    EXPECT_EQ(schema.source.stream.view(), "/RSeStorage/V1/RSeDb");
    EXPECT_EQ(schema.source.start_offset, 16u);
    EXPECT_EQ(schema.source.end_offset, 20u);
    const auto& note = observation(inv.database_observations, "note");
    EXPECT_EQ(note.value, ObservedValue::utf16_text("Part1"));
    // The note occupies 14 bytes of the header, from offset 52 to offset 66.
    EXPECT_EQ(note.source.start_offset, 52u);
    EXPECT_EQ(note.source.end_offset, 66u);

    ASSERT_EQ(inv.revisions.size(), 2u);
    EXPECT_EQ(inv.revisions[0].revision_word, 7u);
    EXPECT_FALSE(inv.revisions[0].payload);
    // The first revision has no payload and spans 22 bytes, from 8 to 30.
    EXPECT_EQ(inv.revisions[0].source.start_offset, 8u);
    EXPECT_EQ(inv.revisions[0].source.end_offset, 30u);
    EXPECT_EQ(inv.revisions[1].revision_marker, 0xFFFF);
    ASSERT_TRUE(inv.revisions[1].payload);
    EXPECT_EQ(inv.revisions[1].payload->size(), 9u);  // selector 1 and 8 bytes
    // The second revision starts where the first ends and adds its 9-byte payload: 30 + 22 + 9 =
    // 61.
    EXPECT_EQ(inv.revisions[1].source.end_offset, 30u + 22u + 9u);
    EXPECT_EQ(inv.revisions[1].revision_id, format_guid(testkit::rse::guid_from_seed(0xC0)));

    ASSERT_EQ(inv.registry_observations.size(), 1u);  // the builder writes no class or context lists
    EXPECT_EQ(inv.registry_observations[0].name, "tail_word");

    const SegmentFraming& dc = segment("PmDCSegment");
    std::vector<std::string> fields;
    for (const auto& o : dc.registry_observations) fields.push_back(o.name);
    EXPECT_EQ(fields, (std::vector<std::string>{"display_name", "segment_id", "revision_id", "state", "object_count",
                                                "state_word_0", "state_word_1", "state_word_2", "state_word_3",
                                                "state_word_4", "state_word_5", "type_name", "type_word_0",
                                                "type_word_1", "version_tuple", "version_state"}));
    // The segment's registry observations tile its registry span, starting at the segment's first
    // byte and ending at its last.
    EXPECT_EQ(dc.registry_observations.front().source.start_offset, dc.source.start_offset);
    EXPECT_EQ(dc.registry_observations.back().source.end_offset, dc.source.end_offset);
    EXPECT_EQ(observation(dc.registry_observations, "version_tuple").value,
              ObservedValue::bytes(testkit::hex("00 00 1f 40 00 00 8c 3c")));
}

TEST_F(FramedPart, ObservesEachMetaStream) {
    const SegmentFraming& dc = segment("PmDCSegment");
    const auto& m = dc.meta_observations;
    // There are 26 Meta observations, made up of 18 stored header fields, then body fields, then
    // terminal_id.
    ASSERT_EQ(m.size(), 26u);
    EXPECT_EQ(m[0].name, "marker");
    EXPECT_EQ(m[0].value, ObservedValue::utf8_text("RSe Meta Stream Version 8"));
    EXPECT_EQ(m[0].source.start_offset, 0u);
    EXPECT_EQ(m[0].source.end_offset, 29u);
    EXPECT_EQ(m[1].value, ObservedValue::uint16(8));
    EXPECT_EQ(m[2].name, "header_word_0");
    EXPECT_EQ(m[10].name, "display_name");
    EXPECT_EQ(m[10].value, ObservedValue::utf16_text("PmDCSegment"));
    EXPECT_EQ(m[17].name, "body_form");
    EXPECT_EQ(m[17].value, ObservedValue::uint8(2));
    // Stored fields follow each other without a gap.
    for (std::size_t i = 1; i <= 17; ++i) EXPECT_EQ(m[i].source.start_offset, m[i - 1].source.end_offset) << m[i].name;
    EXPECT_EQ(m[18].name, "body_header_word_0");
    EXPECT_EQ(m[18].source.domain, ByteDomain::inflated_stream);
    EXPECT_EQ(m[24].source.start_offset, 12u);
    EXPECT_EQ(m[25].name, "terminal_id");
    EXPECT_EQ(m[25].source.end_offset - m[25].source.start_offset, 16u);
    for (const auto& o : m) EXPECT_EQ(o.source.stream.view(), meta_path_of(0x30));

    // The PmDc segment holds 11 distinct classes, one type record each.
    ASSERT_EQ(dc.meta_type_observations.size(), 11u);
    for (std::size_t i = 0; i < dc.meta_type_observations.size(); ++i) {
        const auto& t = dc.meta_type_observations[i];
        EXPECT_EQ(t.index, i);
        // Type records are 28 bytes each and contiguous: for example record 3 begins 84 bytes
        // after record 0.
        EXPECT_EQ(t.source.start_offset, dc.meta_type_observations[0].source.start_offset + 28 * i);
        EXPECT_EQ(t.source.end_offset - t.source.start_offset, 28u);
    }
    EXPECT_EQ(dc.meta_type_observations[0].class_id, kDocumentClass);

    std::vector<int> tags;
    for (const auto& s : dc.meta_section_observations) tags.push_back(s.tag);
    // Section tags run 1 to 4 and then 11 down to 5. The first section's count of 11 matches the
    // eleven type records.
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 11, 10, 9, 8, 7, 6, 5}));
    EXPECT_EQ(dc.meta_section_observations[0].count, 11u);  // the record words
}

TEST_F(FramedPart, FramesEachBulkRecordAndTheTerminalSuffix) {
    const SegmentFraming& dc = segment("PmDCSegment");
    ASSERT_EQ(dc.bulk_observations.size(), 2u);
    EXPECT_EQ(dc.bulk_observations[0].name, "prefix");
    EXPECT_EQ(dc.bulk_observations[0].value.byte_value().size(), 16u);
    EXPECT_EQ(dc.bulk_observations[1].value, ObservedValue::uint16(0x0204));
    // The 16-byte prefix fills bytes 0 to 15, so the next observation starts at 16.
    EXPECT_EQ(dc.bulk_observations[1].source.start_offset, 16u);

    ASSERT_EQ(dc.records.size(), 11u);
    std::vector<std::string> statuses;
    for (const auto& r : dc.records) statuses.push_back(std::string(word(r.layout_status)));
    // Of the eleven records, only record 1 (prefix only) and record 10 (unsupported) stop short of
    // a fully observed layout.
    EXPECT_EQ(statuses, (std::vector<std::string>{"observed_layout", "prefix_observed", "observed_layout",
                                                  "observed_layout", "observed_layout", "observed_layout",
                                                  "observed_layout", "observed_layout", "observed_layout",
                                                  "observed_layout", "unsupported"}));
    const PartRecordFraming& doc = dc.records[0];
    EXPECT_EQ(doc.class_id, kDocumentClass);
    EXPECT_EQ(doc.payload, document_payload());
    EXPECT_EQ(doc.payload_sha256, sha256_hex(document_payload()));
    // A 4-byte record word precedes each payload. That word is the payload size with the top bit
    // set.
    EXPECT_EQ(doc.record_source.start_offset + 4, doc.payload_source.start_offset);
    EXPECT_EQ(doc.record_word, 0x80000000u | doc.payload.size());
    EXPECT_EQ(observation(doc.observed_fields, "document_name").value, ObservedValue::utf16_text("Part1"));
    EXPECT_EQ(observation(doc.observed_fields, "result_segment_name").value,
              ObservedValue::utf16_text("PmResultSegment"));
    EXPECT_EQ(observation(doc.observed_fields, "document_scale_word").value, ObservedValue::float64(1.0));
    // Stored trailer references, by their own names.
    ASSERT_EQ(doc.trailer_observations.size(), 2u);
    EXPECT_EQ(doc.trailer_observations[0].name, "owner");
    EXPECT_EQ(doc.trailer_observations[1].value, ObservedValue::uint32(0xFFFFFFFFu));
    // Trailer references begin at or after the end of the payload.
    EXPECT_EQ(doc.trailer_observations[0].source.start_offset >= doc.payload_source.end_offset, true);
    EXPECT_EQ(dc.records[10].type_index, 10u);
    // Record 1's payload starts 4 bytes after record 0 ends, leaving room for its own record word.
    EXPECT_EQ(dc.records[1].payload_source.start_offset, doc.record_source.end_offset + 4);

    ASSERT_TRUE(dc.suffix_after_terminal);
    // The suffix is six zero bytes. The terminal observations split it into a uint16 at its start
    // and a uint32 two bytes later, so 2 + 4 = 6 bytes.
    EXPECT_EQ(dc.suffix_after_terminal->value, ObservedValue::bytes(Bytes(6, 0)));
    ASSERT_EQ(dc.terminal_observations.size(), 2u);
    EXPECT_EQ(dc.terminal_observations[0].value, ObservedValue::uint16(0));
    EXPECT_EQ(dc.terminal_observations[1].value, ObservedValue::uint32(0));
    EXPECT_EQ(dc.terminal_observations[1].source.start_offset, dc.suffix_after_terminal->source.start_offset + 2);

    const SegmentFraming& brep = segment("PmBRepSegment");
    ASSERT_EQ(brep.records.size(), 2u);
    // The B-rep segment's second record carries the parsed kernel. The first record's last
    // reference points at the carrier class.
    ASSERT_TRUE(brep.records[1].kernel);
    EXPECT_EQ(brep.records[1].kernel->type_counts.at("body"), 1u);
    EXPECT_EQ(brep.records[0].references.back().target_class, std::string(kCarrierClass));
}

TEST_F(FramedPart, EveryObservationCarriesTheWireCaveat) {
    // Every list of wire observations must carry the same semantics tag as its caveat.
    auto check = [](const std::vector<WireObservation>& list) {
        for (const auto& o : list) EXPECT_EQ(o.semantics, "wire_observation_not_write_semantics") << o.name;
    };
    check(inv_->database_observations);
    check(inv_->registry_observations);
    for (const auto& s : inv_->segments) {
        check(s.registry_observations);
        check(s.meta_observations);
        check(s.bulk_observations);
        check(s.terminal_observations);
        for (const auto& r : s.records) {
            check(r.observed_fields);
            check(r.trailer_observations);
        }
    }
}

// The caller's identifier may be megabytes long: every span of the framing
// holds the read's one copy of it, never a copy of its own.
TEST_F(FramedPart, EverySpanSharesOneCopyOfTheIdentifier) {
    const PartGeometryInventory& inv = *inv_;
    std::vector<const ObservedSpan*> spans;
    auto observations = [&](const std::vector<WireObservation>& list) {
        for (const auto& o : list) spans.push_back(&o.source);
    };
    observations(inv.database_observations);
    observations(inv.registry_observations);
    // Unframed stream spans are gathered alongside the observation spans, together with each
    // segment's and each record's own spans.
    for (const auto& u : inv.unframed_streams) spans.push_back(&u);
    for (const auto& s : inv.segments) {
        spans.push_back(&s.source);
        for (const auto* list : {&s.registry_observations, &s.meta_observations, &s.bulk_observations,
                                 &s.terminal_observations})
            observations(*list);
        for (const auto& r : s.records) {
            spans.push_back(&r.payload_source);
            spans.push_back(&r.record_source);
            observations(r.trailer_observations);
            observations(r.observed_fields);
        }
    }
    // Over 100 spans guards against a collector that silently skips lists.
    ASSERT_GT(spans.size(), 100u);
    const SharedText& first = spans.front()->source_id;
    EXPECT_EQ(first.view(), "part.ipt");
    std::size_t shared = 0;
    // Each span on the shared buffer adds 1 through the bool, so the total must equal the number
    // of spans.
    for (const ObservedSpan* span : spans) shared += span->source_id.same_buffer(first);
    EXPECT_EQ(shared, spans.size());
    // Each span holds a reference to the shared text, so the use count is at least the number of
    // spans.
    EXPECT_GE(static_cast<std::size_t>(first.use_count()), spans.size());
}

}  // namespace
}  // namespace plenwick::part

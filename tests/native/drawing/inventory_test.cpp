/*
 * Runs inventory_drawing over synthetic documents built by the testkit and checks the results:
 * status words, per-segment framing status and profile, diagnostics with their sources, Meta
 * stream bindings, uninterpreted and unframed spans, evidence origins, and the effect of work and
 * size limits. inventory_of and inventory_ok wrap the call with one fixture file name and hard
 * limits by default. The tests build documents in one of two ways. Some change the segment layouts
 * before building; others edit the assembled stream list by renaming, zeroing, dropping or adding
 * streams, then rebuild the document and compare the inventory against the change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "drawing/interpretation.hpp"
#include "drawing/inventory.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_records.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {
namespace {

namespace dk = testkit::drawing;

// Uses a fixed file name, and the hard Limits and DrawingLimits unless a test passes tighter ones.
Result<DrawingInventory> inventory_of(const Bytes& doc, Limits limits = Limits::hard(),
                                      DrawingLimits drawing = DrawingLimits::hard()) {
    return inventory_drawing(doc, "fixture.idw", limits, drawing);
}

// Reports a failed inventory as a non-fatal failure carrying its error text, so the calling test
// goes on to its own checks.
DrawingInventory inventory_ok(const Bytes& doc, Limits limits = Limits::hard(),
                              DrawingLimits drawing = DrawingLimits::hard()) {
    auto inv = inventory_of(doc, limits, drawing);
    if (!inv.ok()) ADD_FAILURE() << inv.error_text();
    return std::move(inv).value();
}

// Flattens diagnostics to their codes so one vector comparison checks both count and order.
std::vector<std::string> codes(const std::vector<Diagnostic>& diagnostics) {
    std::vector<std::string> out;
    for (const auto& d : diagnostics) out.push_back(d.code);
    return out;
}

// Counts spans of one reason through a projection onto UninterpretedSpan::reason.
std::size_t count_reason(const std::vector<UninterpretedSpan>& spans, SpanReason reason) {
    return static_cast<std::size_t>(std::ranges::count(spans, reason, &UninterpretedSpan::reason));
}

// Major 31 is the only one framed with zstd and profile v3; the other majors use zlib and v1
// profiles whose names carry the major.
TEST(DrawingInventory, SampleDrawingsFrameEverySegmentAtEverySupportedMajor) {
    for (std::uint8_t major : {23, 24, 26, 28, 29, 31}) {
        SCOPED_TRACE(int(major));
        const auto layouts = dk::sample_drawing(major);
        const DrawingInventory inv = inventory_ok(dk::build_drawing(layouts));
        EXPECT_EQ(word(inv.status), "framed_subset");
        EXPECT_TRUE(inv.diagnostics.empty()) << codes(inv.diagnostics).front();
        // A SHA-256 digest written as hex is 64 characters.
        EXPECT_EQ(inv.source_sha256.size(), 64u);
        ASSERT_EQ(inv.segments.size(), layouts.size());
        std::uint64_t expected_field_values = 0;
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            const DrawingSegment& seg = inv.segments[i];
            SCOPED_TRACE(seg.kind);
            EXPECT_EQ(seg.status, SegmentStatus::framed);
            EXPECT_EQ(seg.profile, major == 31 ? "idw-rse31-meta8-major31-zstd-framing-v3"
                                               : "idw-rse31-meta8-major" + std::to_string(major) + "-zlib-framing-v1");
            const std::size_t n = layouts[i].records.size();
            ASSERT_EQ(seg.observations.size(), n);
            // Each record leaves exactly one undecoded payload span and one undecoded trailer
            // span. Bulk bodies leave no suffix, and some Meta fields always stay uninterpreted.
            EXPECT_EQ(count_reason(seg.uninterpreted, SpanReason::drawing_payload_not_decoded), n);
            EXPECT_EQ(count_reason(seg.uninterpreted, SpanReason::trailer_semantics_not_decoded), n);
            EXPECT_EQ(count_reason(seg.uninterpreted, SpanReason::bulk_suffix_not_interpreted), 0u);
            EXPECT_GT(count_reason(seg.uninterpreted, SpanReason::meta_fields_not_interpreted), 0u);
            EXPECT_TRUE(seg.diagnostics.empty()) << (seg.diagnostics.empty() ? "" : seg.diagnostics.front().message);
            // Every interpreted sample decodes (the samples hold no view bitmaps).
            std::size_t interpreted = 0;
            // Uses the same interpretation table as the inventory, so decoded records are expected
            // only for classes that have a row.
            for (const auto& r : layouts[i].records)
                interpreted += find_interpretation(seg.kind, r.class_id, *get_drawing_field_profile(major)).has_value();
            EXPECT_EQ(seg.records.size(), interpreted);
            expected_field_values += interpreted;
            ASSERT_TRUE(seg.meta && seg.bulk);
            EXPECT_EQ(seg.bulk->codec, major == 31 ? "zstd" : "zlib");
            EXPECT_EQ(seg.meta->record_words.size(), n);
            // The terminal span ends at the inflated size, so the bulk body is read to its end.
            EXPECT_EQ(seg.bulk->terminal_source.end_offset, seg.bulk->inflated_bytes);
            // Observation spans lie in the inflated bulk body and follow each other.
            for (std::size_t k = 0; k < n; ++k) {
                const RecordObservation& o = seg.observations[k];
                EXPECT_EQ(o.ordinal, k);
                // Each record's type span ends exactly where its payload begins, and each record
                // word spans 4 bytes.
                EXPECT_EQ(o.type_source.end_offset, o.payload_source.start_offset);
                EXPECT_EQ(o.payload_source.end_offset - o.payload_source.start_offset, layouts[i].records[k].payload.size());
                EXPECT_EQ(o.class_id, layouts[i].records[k].class_id);
                EXPECT_EQ(o.record_word_source.end_offset - o.record_word_source.start_offset, 4u);
                EXPECT_EQ(o.payload_source.materialize().byte_domain, "inflated_stream");
            }
        }
        // At least one field value per decoded record; records may consume more.
        EXPECT_GE(inv.field_values_consumed, expected_field_values);
        EXPECT_GT(inv.records_consumed, 0u);
        EXPECT_GT(inv.inflated_bytes_consumed, 0u);
        EXPECT_TRUE(inv.unframed_streams.empty());
        // In an unaltered drawing each Meta stream has exactly one owning segment.
        for (const auto& m : inv.meta_streams) EXPECT_EQ(word(m.binding), "unique_owner");
    }
}

TEST(DrawingInventory, OtherDocumentKindsStopAtTheKindGate) {
    // A default DocumentLayout builds a part document, which must stop before any RSe segment is
    // read.
    const Bytes part = testkit::build_document(testkit::DocumentLayout{});
    const DrawingInventory inv = inventory_ok(part);
    EXPECT_EQ(word(inv.status), "identity_only");
    EXPECT_EQ(codes(inv.diagnostics), std::vector<std::string>{"drawing.document_kind"});
    EXPECT_EQ(inv.diagnostics[0].message, "identified IDW document required");
    EXPECT_TRUE(inv.segments.empty());
    EXPECT_EQ(inv.document.identification.kind, inspect::DocumentKind::part);
}

TEST(DrawingInventory, WithoutOneDrawingDatabaseEveryStreamIsListedUnowned) {
    // Both database layouts replace the sample's: a single database given 30 where the other
    // layout gives 31 and an empty name, and two named databases at 31. The expectations show that
    // neither leaves one owning database.
    for (std::vector<testkit::DatabaseLayout> databases :
         {std::vector<testkit::DatabaseLayout>{{"/RSeStorage/V1/RSeDb", 30, u""}},
          std::vector<testkit::DatabaseLayout>{{"/RSeStorage/V1/RSeDb", 31, u"A"}, {"/RSeStorage/V2/RSeDb", 31, u"B"}}}) {
        auto layout = dk::drawing_document(dk::sample_drawing(28));
        layout.databases = databases;
        const DrawingInventory inv = inventory_ok(testkit::build_document(layout));
        EXPECT_EQ(word(inv.status), "identity_only");
        ASSERT_EQ(codes(inv.diagnostics), std::vector<std::string>{"drawing.ambiguous_owner"});
        // The ambiguity concerns the whole document, so the diagnostic points at no stream.
        EXPECT_FALSE(inv.diagnostics[0].source.has_value());
        EXPECT_TRUE(inv.segments.empty());
        EXPECT_FALSE(inv.unframed_streams.empty());
        for (const auto& span : inv.unframed_streams) EXPECT_EQ(span.reason, SpanReason::database_owner_unresolved);
    }
}

TEST(DrawingInventory, SegmentsThatCannotBeFramedSayWhy) {
    auto layouts = dk::sample_drawing(28);
    // An attribute segment with no records, and a copy of segment 0 under a new id and name at
    // major 25, which has no framing profile.
    dk::DrawingSegmentLayout attribute{"FBAttributeSegment", "FBAttributeSegment", testkit::rse::guid_from_seed(0xD0),
                                       23, {}, {}, {}};
    dk::DrawingSegmentLayout old_major = layouts[0];
    old_major.name = "Old";
    old_major.segment_id = testkit::rse::guid_from_seed(0xE0);
    old_major.major = 25;
    std::vector<testkit::rse::SegmentStreams> built;
    // The sample's six segments come first, so the attribute and old-major segments land at
    // indices 6 and 7.
    for (const auto& l : layouts) built.push_back(dk::segment_streams(l));
    built.push_back(dk::segment_streams(attribute));
    built.push_back(dk::segment_streams(old_major));
    // Segments 1, 2 and 3 each get one fault: a registry name that disagrees with Meta, a zeroed
    // bulk header, and (below) a removed bulk stream.
    built[1].entry.name = "Renamed";          // name differs from the Meta display name
    built[2].bulk = Bytes(built[2].bulk.size(), 0);  // no drawing bulk header
    auto streams = dk::assemble(built);
    std::erase_if(streams, [&](const auto& s) { return s.first == built[3].bulk_path; });  // missing bulk

    const DrawingInventory inv = inventory_ok(testkit::build_document(dk::drawing_document(streams)));
    // Per-segment faults lower the status to partial without adding document-level diagnostics.
    EXPECT_EQ(word(inv.status), "partial");
    EXPECT_TRUE(inv.diagnostics.empty());
    struct Expected {
        std::size_t segment;
        SegmentStatus status;
        std::string code;
        std::string message;
    };
    const Expected expected[] = {
        {1, SegmentStatus::ambiguous_owner, "drawing.ambiguous_owner", "registry and metadata name/scope disagree"},
        {2, SegmentStatus::unavailable, "drawing.bulk_framing_unavailable",
         "unsupported drawing B-stream header for major 28"},
        {3, SegmentStatus::missing_bulk, "drawing.missing_bulk", "matched metadata has no B stream in its own namespace"},
        {6, SegmentStatus::unsupported_profile, "drawing.unsupported_profile",
         "no framing profile for FBAttributeSegment / major 23"},
        {7, SegmentStatus::unsupported_profile, "drawing.unsupported_profile",
         "no framing profile for DlDocDcSegmentType / major 25"},
    };
    for (const Expected& e : expected) {
        const DrawingSegment& seg = inv.segments[e.segment];
        SCOPED_TRACE(seg.name);
        EXPECT_EQ(seg.status, e.status);
        ASSERT_EQ(seg.diagnostics.size(), 1u);
        EXPECT_EQ(seg.diagnostics[0].code, e.code);
        EXPECT_EQ(seg.diagnostics[0].message, e.message);
        EXPECT_EQ(seg.diagnostics[0].severity, "warning");
    }
    // The registry entry is the source until the Meta stream is parsed, the
    // bulk stream after.
    EXPECT_EQ(inv.segments[1].diagnostics[0].source->stream, "/RSeStorage/RSeSegInfo");
    EXPECT_EQ(inv.segments[2].diagnostics[0].source->stream, built[2].bulk_path);
    EXPECT_EQ(inv.segments[0].status, SegmentStatus::framed);
    // A segment with no framing profile reports an empty profile name.
    EXPECT_EQ(inv.segments[6].profile, "");
    // The renamed segment's Meta stream stays identified; the attribute
    // segment's is its unique owner's.
    auto binding_of = [&](const std::string& path) {
        auto it = std::ranges::find_if(inv.meta_streams, [&](const auto& m) { return m.source.stream() == path; });
        return word(it->binding);
    };
    EXPECT_EQ(binding_of(built[1].meta_path), "identified");
    EXPECT_EQ(binding_of(built[6].meta_path), "unique_owner");
    // Streams of segments not framed are listed as such.
    const std::size_t unframed = count_reason(inv.unframed_streams, SpanReason::stream_not_framed);
    EXPECT_EQ(unframed, 2u * 4 + 1);  // four segments' Meta and bulk streams less the missing bulk, plus one
}

// Every span of one stream points at the one origin made for it, however
// the inventory reached the stream (by its place in the stream list or by
// its path from the registry or a Meta stream): origins made per stream and
// byte domain stay at one, beside any number of Meta/bulk pairs no segment owns.
TEST(DrawingInventory, EachStreamHasOneOriginWhateverReachesIt) {
    // 300 Meta/bulk pairs no registry entry names, with empty content, plus one non-empty template
    // pair.
    auto streams = dk::drawing_streams(dk::sample_drawing(28));
    for (int i = 0; i < 300; ++i)
        for (const char* kind : {"M", "B"}) streams.emplace_back(fmt::format("/RSeStorage/Other/{}x{:04d}", kind, i), Bytes{});
    streams.emplace_back("/RSeStorage/Templates/Mabc", Bytes{1});
    streams.emplace_back("/RSeStorage/Templates/Babc", Bytes{2});
    const DrawingInventory inv = inventory_ok(testkit::build_document(dk::drawing_document(streams)));

    // Maps each stream and byte domain to the distinct origin pointers seen for it, so a second
    // origin for one stream shows up as a second set entry.
    std::map<std::pair<std::string, std::string>, std::set<const EvidenceOrigin*>> origins;
    auto note = [&](const SpanEvidence& span) {
        ASSERT_TRUE(span.origin);
        origins[{span.origin->stream, std::string(span.origin->byte_domain)}].insert(span.origin.get());
    };
    for (const auto& seg : inv.segments) {
        note(seg.source);
        if (seg.meta) {
            note(seg.meta->source);
            note(seg.meta->record_words_source);
        }
        if (seg.bulk) {
            note(seg.bulk->source);
            note(seg.bulk->terminal_source);
        }
        for (const auto& span : seg.uninterpreted) note(span.source);
    }
    for (const auto& meta : inv.meta_streams) {
        note(meta.source);
        if (meta.bulk_source) note(*meta.bulk_source);
    }
    for (const auto& span : inv.unframed_streams) note(span.source);

    // One Meta entry for each unowned pair, one for the template, and one for each segment.
    EXPECT_EQ(inv.meta_streams.size(), 300u + 1 + inv.segments.size());
    // Each of the 300 unowned pairs lists both streams as not framed: 600 spans.
    EXPECT_EQ(count_reason(inv.unframed_streams, SpanReason::stream_not_framed), 600u);
    EXPECT_TRUE(inv.diagnostics.empty());
    EXPECT_TRUE(std::ranges::all_of(inv.segments, [](const auto& seg) { return seg.status == SegmentStatus::framed; }));
    // Registry, segments' Meta and bulk streams in both domains, the unowned pairs and the template pair.
    EXPECT_GE(origins.size(), 1 + 3 * inv.segments.size() + 600 + 2);
    for (const auto& [key, made] : origins) EXPECT_EQ(made.size(), 1u) << key.first << " " << key.second;
}

TEST(DrawingInventory, IdentityProblemsMakeOwnersAmbiguous) {
    auto layouts = dk::sample_drawing(28);
    std::vector<testkit::rse::SegmentStreams> built;
    for (const auto& l : layouts) built.push_back(dk::segment_streams(l));

    // One segment id held twice: by two registry entries over one Meta
    // stream, or by two document Meta streams under one registry entry.
    struct Case {
        const char* name;
        std::vector<testkit::rse::SegmentStreams> registered;  // assembled with their registry entries
        std::vector<std::pair<std::string, Bytes>> unregistered;
        std::size_t registry_entries_per_meta;
    };
    // A second registry entry for segment 0, with its own Meta and bulk paths.
    auto twice = built;
    twice.push_back(built[0]);
    twice.back().meta_path = "/RSeStorage/Mzzzz";
    twice.back().bulk_path = "/RSeStorage/Bzzzz";
    const Case cases[] = {
        {"two registry entries", twice, {}, 2},
        {"two Meta streams", built, {{"/RSeStorage/Mzzzz", built[0].meta}, {"/RSeStorage/Bzzzz", built[0].bulk}}, 1},
    };
    DrawingInventory inv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto streams = dk::assemble(c.registered);
        // In the first case, dropping these streams leaves two registry entries over segment 0's
        // one Meta stream. The second case adds them back without a registry entry, so two Meta
        // streams carry one id.
        std::erase_if(streams, [](const auto& s) { return s.first == "/RSeStorage/Mzzzz" || s.first == "/RSeStorage/Bzzzz"; });
        streams.insert(streams.end(), c.unregistered.begin(), c.unregistered.end());
        inv = inventory_ok(testkit::build_document(dk::drawing_document(streams)));
        ASSERT_EQ(inv.segments.size(), c.registered.size());
        EXPECT_EQ(inv.segments[0].status, SegmentStatus::ambiguous_owner);
        // In the first case the last segment is the duplicate entry and is ambiguous too; in the
        // second it is the sample's last segment and frames normally.
        EXPECT_EQ(inv.segments.back().status,
                  c.registered.size() > built.size() ? SegmentStatus::ambiguous_owner : SegmentStatus::framed);
        ASSERT_EQ(codes(inv.segments[0].diagnostics), std::vector<std::string>{"drawing.ambiguous_owner"});
        EXPECT_EQ(inv.segments[0].diagnostics[0].message,
                  "registry/Meta identity is not unique or identity inventory is incomplete");
        EXPECT_EQ(inv.segments[1].status, SegmentStatus::framed);
        // Every Meta stream carrying the id stays identified, owned by none.
        std::size_t carriers = 0;
        for (const MetaStreamEntry& m : inv.meta_streams) {
            if (m.source.stream() != built[0].meta_path && m.source.stream() != "/RSeStorage/Mzzzz") continue;
            ++carriers;
            EXPECT_EQ(m.registry_indices.size(), c.registry_entries_per_meta) << m.source.stream();
            EXPECT_EQ(m.binding, MetaBinding::identified) << m.source.stream();
        }
        // Only the second case puts a second carrier, Mzzzz, in the document.
        EXPECT_EQ(carriers, c.unregistered.empty() ? 1u : 2u);
    }

    // An unreadable Meta header leaves the identity inventory incomplete.
    auto broken = built;
    // One unreadable Meta header makes every segment ambiguous, not only segment 2, because
    // uniqueness can no longer be checked.
    broken[2].meta = Bytes{1, 2, 3};
    inv = inventory_ok(testkit::build_document(dk::drawing_document(dk::assemble(broken))));
    EXPECT_EQ(codes(inv.diagnostics), std::vector<std::string>{"drawing.meta_identity_unavailable"});
    for (const auto& seg : inv.segments) EXPECT_EQ(seg.status, SegmentStatus::ambiguous_owner);
    EXPECT_EQ(word(inv.status), "identity_only");
}

TEST(DrawingInventory, TemplatesAreNotReadAndRevisionTablesAreKept) {
    auto streams = dk::drawing_streams(dk::sample_drawing(26));
    streams.emplace_back("/RSeStorage/Templates/Mabc", Bytes{1, 2, 3});
    streams.emplace_back("/RSeStorage/Templates/Babc", Bytes{4});
    testkit::ByteBuilder revisions;
    // The table is 30 bytes (4 + 4 + 16 + 4 + 2), the length the suffix message below reports
    // after one more byte is added.
    revisions.u32(3).u32(1).raw(testkit::rse::guid_from_seed(9)).u32(1).u16(2);
    streams.emplace_back("/RSeStorage/RSeDbRevisionInfo", revisions.take());
    const DrawingInventory inv = inventory_ok(testkit::build_document(dk::drawing_document(streams)));
    EXPECT_EQ(word(inv.status), "framed_subset");
    ASSERT_TRUE(inv.revisions.has_value());
    EXPECT_EQ(inv.revisions->entries.size(), 1u);
    auto templ = std::ranges::find_if(inv.meta_streams, [](const auto& m) { return m.namespace_ == MetaNamespace::template_; });
    ASSERT_NE(templ, inv.meta_streams.end());
    // The template Meta stream is paired with its bulk stream but bound to no segment, and neither
    // stream is read.
    EXPECT_EQ(templ->binding, MetaBinding::opaque_namespace);
    ASSERT_TRUE(templ->bulk_source.has_value());
    EXPECT_EQ(count_reason(inv.unframed_streams, SpanReason::template_not_admitted), 2u);
    EXPECT_EQ(count_reason(inv.unframed_streams, SpanReason::stream_not_framed), 1u);
    // The revision table is listed as the last unframed stream and is the only one not framed.
    EXPECT_EQ(inv.unframed_streams.back().source.stream(), "/RSeStorage/RSeDbRevisionInfo");

    // One trailing byte after the 30 parsed bytes fails the revision table alone; segments still
    // frame, so the status is partial.
    streams.back().second.push_back(0);
    const DrawingInventory failed = inventory_ok(testkit::build_document(dk::drawing_document(streams)));
    EXPECT_EQ(word(failed.status), "partial");
    ASSERT_EQ(codes(failed.diagnostics), std::vector<std::string>{"drawing.revisions_unavailable"});
    EXPECT_EQ(failed.diagnostics[0].message, "unconsumed structure suffix at 30 of 31");
    EXPECT_FALSE(failed.revisions.has_value());
}

TEST(DrawingInventory, BudgetsRunningOutAreRecordedNotRaised) {
    const Bytes doc = dk::build_drawing(dk::sample_drawing(28));

    DrawingLimits no_fields = DrawingLimits::hard();
    // With no field values allowed, every segment still frames but decodes no records. Each
    // interpretable record adds a fields_unavailable warning whose source is in the inflated
    // stream.
    no_fields.max_field_values = 0;
    DrawingInventory inv = inventory_ok(doc, Limits::hard(), no_fields);
    std::size_t failures = 0;
    for (const auto& seg : inv.segments) {
        EXPECT_EQ(seg.status, SegmentStatus::framed);
        EXPECT_TRUE(seg.records.empty());
        for (const auto& d : seg.diagnostics) {
            EXPECT_EQ(d.code, "drawing.fields_unavailable");
            EXPECT_EQ(d.message, "RSe aggregate work limit exceeded");
            EXPECT_EQ(d.source->byte_domain, "inflated_stream");
            ++failures;
        }
    }
    EXPECT_GT(failures, 10u);
    EXPECT_EQ(inv.field_values_consumed, 0u);

    Limits few_records = Limits::hard();
    // The record budget stops the whole inventory at exactly 3 records, leaving identity only.
    few_records.max_records = 3;
    inv = inventory_ok(doc, few_records);
    ASSERT_EQ(codes(inv.diagnostics), std::vector<std::string>{"drawing.inventory_unavailable"});
    EXPECT_EQ(inv.diagnostics[0].message, "RSe aggregate work limit exceeded");
    EXPECT_EQ(word(inv.status), "identity_only");
    EXPECT_EQ(inv.records_consumed, 3u);

    // The largest segment-database stream over the stream limit stops the inventory.
    std::uint64_t largest = 0;
    std::string largest_path;
    for (const auto& [path, bytes] : dk::drawing_streams(dk::sample_drawing(28)))
        if (bytes.size() > largest) largest = bytes.size(), largest_path = path;
    Limits small_streams = Limits::hard();
    // One byte under the largest segment-database stream, so exactly that stream trips the limit
    // and is named in the message.
    small_streams.max_stream_bytes = largest - 1;
    auto limited = inventory_of(doc, small_streams);
    ASSERT_TRUE(limited.ok()) << limited.error_text();
    ASSERT_EQ(codes(limited->diagnostics), std::vector<std::string>{"drawing.inventory_unavailable"});
    EXPECT_EQ(limited->diagnostics[0].message, "drawing RSe stream byte limit exceeded: " + largest_path);
    EXPECT_TRUE(limited->segments.empty());

    // An embedded picture file over the stream limit is left to the image
    // reader: the inventory reads on, counting its size. The same stream
    // elsewhere under the storage still stops it.
    for (const std::string_view path : {"/RSeStorage/RefdFiles/RefdFile_1", "/RSeStorage/RefdFile_1"}) {
        auto streams = dk::drawing_streams(dk::sample_drawing(28));
        streams.emplace_back(std::string(path), Bytes(largest + 1, 0x5A));
        const Bytes with_picture = testkit::build_document(dk::drawing_document(std::move(streams)));
        Limits limits = Limits::hard();
        limits.max_stream_bytes = largest;
        auto read = inventory_of(with_picture, limits);
        ASSERT_TRUE(read.ok()) << read.error_text();
        // Under RefdFiles the oversized stream is skipped without a diagnostic; directly under
        // RSeStorage it stops the inventory as before.
        if (path.starts_with("/RSeStorage/RefdFiles/")) {
            EXPECT_EQ(word(read->status), "framed_subset") << path;
            EXPECT_TRUE(read->diagnostics.empty()) << path << " " << read->diagnostics[0].message;
        } else {
            ASSERT_EQ(codes(read->diagnostics), std::vector<std::string>{"drawing.inventory_unavailable"});
            EXPECT_EQ(read->diagnostics[0].message, "drawing RSe stream byte limit exceeded: " + std::string(path));
        }
    }
}

TEST(DrawingInventory, InvalidDrawingLimitsFailTheCall) {
    DrawingLimits bad = DrawingLimits::hard();
    // A limit above its hard bound fails the call itself instead of adding a diagnostic.
    bad.max_sheets = 257;
    auto inv = inventory_of(dk::build_drawing(dk::sample_drawing(28)), Limits::hard(), bad);
    ASSERT_FALSE(inv.ok());
    EXPECT_EQ(inv.error_text(), "drawing max_sheets exceeds hard limit 256");
}

}  // namespace
}  // namespace plenwick::drawing

// The valid framed part with one change at a time: where each change ends
// (the whole framing, one segment, or admission) and with which text.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "inspect/read_document.hpp"
#include "part_fixtures.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::part {
namespace {

using namespace testkit::part;
using testkit::ByteBuilder;

// Positions in the fixture's segment list. The test loop compares inv.segments[i] with
// layout.segments[i], so the same index also selects the matching segment of the inventory.
constexpr std::size_t kDc = 0, kGrx = 1, kBrx = 2, kApp = 3, kBrep = 4;

// Expected end of one segment, named by its index: its status and the message of its single
// warning.
struct SegmentOutcome {
    std::size_t index;
    SegmentStatus status;
    std::string message;
};

// One mutation case. The change is applied to a fresh framed_part() layout. The case then gives
// the inventory status it must reach, the text of the inventory's warning, and how many segments
// the inventory must hold. That count is 8 when framing reaches the segments and 0 when the result
// stays identity-only. The case also lists the segments that must end unavailable.
struct InventoryCase {
    const char* name;
    std::function<void(FramedPartLayout&)> mutate;
    InventoryStatus status;
    std::string diagnostic;  // the inventory's one warning; empty for none
    // Eight is the segment count of the unchanged fixture. Identity-only cases set 0 because those
    // inventories carry no segments at all.
    std::size_t segments = 8;
    std::vector<SegmentOutcome> outcomes;  // segments not listed are framed
};

// Builds the bytes that follow a terminal marker: a u16 index count, then one u32 per index (100,
// 101, ...). Next comes a u32 pair count, then each pair as a u32 word (200, 201, ...) and a u16
// small value equal to its position. Last come extra zero bytes. For after_terminal(2, 1) that is
// 2 + 8 + 4 + 6 = 20 bytes.
Bytes after_terminal(std::uint16_t indices, std::uint32_t pairs, std::size_t extra = 0) {
    ByteBuilder b;
    b.u16(indices);
    for (std::uint16_t i = 0; i < indices; ++i) b.u32(100 + i);
    b.u32(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i) b.u32(200 + i).u16(static_cast<std::uint16_t>(i));
    b.zeros(extra);
    return b.take();
}

std::vector<InventoryCase> cases() {
    // The shared text for the two cases where the segment's major or type name is refused.
    const std::string unsupported(kUnsupportedSegment);
    // Segment-level changes end as partial with eight segments, and only the listed ones are
    // unavailable. Admission-level changes, such as the Mx stream and the revision table ones, end
    // as identity_only with one warning and no segments. The seven-byte case shows the suffix
    // arithmetic. Seven zero bytes read as an index count of 0 (2 bytes) and a pair count of 0 (4
    // bytes), leaving one byte at offset 6. A registry without entries is identity_only with no
    // warning.
    return {
        {"segment of major 30", [](auto& s) { s.segments[kGrx].major = 30; }, InventoryStatus::partial, "", 8,
         {{kGrx, SegmentStatus::unavailable, unsupported}}},
        {"segment type outside the eight", [](auto& s) { s.segments[kApp].type_name = "PmOtherSegmentType"; },
         InventoryStatus::partial, "", 8, {{kApp, SegmentStatus::unavailable, unsupported}}},
        {"two entries with one identity", [](auto& s) { s.segments[kBrx].id_seed = s.segments[kGrx].id_seed; },
         InventoryStatus::partial, "", 8,
         {{kGrx, SegmentStatus::unavailable, "duplicate registry identity"},
          {kBrx, SegmentStatus::unavailable, "duplicate registry identity"}}},
        {"no Meta stream", [](auto& s) { s.document.omitted_streams.push_back(meta_path_of(0x40)); },
         InventoryStatus::partial, "", 8, {{kGrx, SegmentStatus::unavailable, "Meta owner is missing or ambiguous"}}},
        {"two Meta streams of one segment",
         [](auto& s) { s.document.extra_streams.emplace_back("/RSeStorage/Mcopy", segment_streams(s.segments[kGrx]).meta); },
         InventoryStatus::partial, "", 8, {{kGrx, SegmentStatus::unavailable, "Meta owner is missing or ambiguous"}}},
        {"Meta display name of another segment",
         [](auto& s) {
             // The Meta body is built from a copy of the GRx segment with only its display name
             // changed. It then replaces the real Meta stream at seed 0x40, so the registry and
             // the Meta stream name different segments.
             PartSegmentLayout renamed = s.segments[kGrx];
             renamed.name = "PmGRxSegment2";
             replace_stream(s, meta_path_of(0x40), segment_streams(renamed).meta);
         },
         InventoryStatus::partial, "", 8, {{kGrx, SegmentStatus::unavailable, "Meta/registry display names disagree"}}},
        {"no bulk stream", [](auto& s) { s.document.omitted_streams.push_back(bulk_path_of(0x40)); },
         InventoryStatus::partial, "", 8, {{kGrx, SegmentStatus::unavailable, "Missing paired B stream"}}},
        {"zlib Meta body", [](auto& s) { s.segments[kBrx].meta_codec = testkit::rse::Codec::zlib; },
         InventoryStatus::partial, "", 8,
         {{kBrx, SegmentStatus::unavailable, "major31 Meta body form/codec mismatch"}}},
        {"zlib bulk body", [](auto& s) { s.segments[kBrx].bulk_codec = testkit::rse::Codec::zlib; },
         InventoryStatus::partial, "", 8, {{kBrx, SegmentStatus::unavailable, "major31 B envelope/codec mismatch"}}},
        {"no bytes after the terminal marker", [](auto& s) { s.segments[kApp].after_terminal.clear(); },
         InventoryStatus::partial, "", 8, {{kApp, SegmentStatus::unavailable, "truncated structure at byte 0"}}},
        {"seven bytes after the terminal marker", [](auto& s) { s.segments[kApp].after_terminal = Bytes(7, 0); },
         InventoryStatus::partial, "", 8,
         {{kApp, SegmentStatus::unavailable, "unconsumed structure suffix at 6 of 7"}}},
        {"indices and pairs after the terminal marker",
         [](auto& s) { s.segments[kApp].after_terminal = after_terminal(2, 3); }, InventoryStatus::framed, "", 8, {}},
        {"kernel of ASM 22700",
         [](auto& s) {
             // Gives the second record of the B-rep segment a carrier whose SAB data has save
             // version 22700. That version fails the kernel profile check, and the failure
             // surfaces as the segment's warning.
             testkit::CarrierLayout c = carrier_layout();
             c.sab = testkit::small_solid_sab(testkit::SabSignatureKind::Asm4, 22700);
             s.segments[kBrep].records[1].payload = testkit::carrier_payload(c, 31);
         },
         InventoryStatus::partial, "", 8,
         {{kBrep, SegmentStatus::unavailable, "part source kernel profile mismatch"}}},
        {"property record Boolean 2",
         [](auto& s) { s.segments[kDc].records[5].payload = property_payload(1.0, 2); }, InventoryStatus::partial, "",
         8, {{kDc, SegmentStatus::unavailable, "invalid part property Boolean"}}},
        {"streams that are no Meta candidates",
         [](auto& s) {
             // "/RSeStorage/M" has nothing after the M, and the second path lies in a sub-storage.
             // Neither counts as a Meta candidate, so their one-byte bodies leave the part framed.
             s.document.extra_streams.emplace_back("/RSeStorage/M", Bytes{1});
             s.document.extra_streams.emplace_back("/RSeStorage/Sub/M1", Bytes{1});
         },
         InventoryStatus::framed, "", 8, {}},
        {"a stream /RSeStorage/Mx that is no Meta stream",
         [](auto& s) { s.document.extra_streams.emplace_back("/RSeStorage/Mx", testkit::hex("00 00 00 00")); },
         InventoryStatus::identity_only, "unsupported RSe meta profile", 0, {}},
        {"no revision table", [](auto& s) { s.revisions.reset(); }, InventoryStatus::identity_only,
         "/RSeStorage/RSeDbRevisionInfo: no such entry", 0, {}},
        {"revision table of version 2",
         [](auto& s) {
             // The version-2 table is built from *s.revisions before reset() empties the optional.
             // The document then holds exactly one revision table, and it has the unsupported
             // version.
             s.document.extra_streams.emplace_back("/RSeStorage/RSeDbRevisionInfo", revision_table(*s.revisions, 2));
             s.revisions.reset();
         },
         InventoryStatus::identity_only, "unsupported part revision table version", 0, {}},
        {"two revisions of one identity", [](auto& s) { (*s.revisions)[1].id = (*s.revisions)[0].id; },
         InventoryStatus::identity_only, "duplicate part revision identity", 0, {}},
        {"revision payload selector 2", [](auto& s) { (*s.revisions)[1].selector = 2; },
         InventoryStatus::identity_only, "unsupported revision payload selector", 0, {}},
        {"registry without entries", [](auto& s) { s.segments.clear(); }, InventoryStatus::identity_only, "", 0, {}},
    };
}

// Each case starts from a fresh framed_part(), so no mutation carries over into the next. The
// checks run from the inventory's status down to each segment's warning.
TEST(PartInventory, EachChangeEndsWhereItsTextSays) {
    for (const InventoryCase& c : cases()) {
        SCOPED_TRACE(c.name);
        FramedPartLayout layout = framed_part();
        c.mutate(layout);
        const PartGeometryInventory inv = inventory_of(layout);
        EXPECT_EQ(word(inv.status), word(c.status));
        if (c.diagnostic.empty()) {
            // The message after << is evaluated only when the expectation fails, that is when
            // diagnostics is non-empty. So front() is never called on an empty vector.
            EXPECT_TRUE(inv.diagnostics.empty()) << inv.diagnostics.front().message;
        } else {
            // An inventory-level warning is always exactly one, with the fixed code and severity
            // and no source evidence.
            ASSERT_EQ(inv.diagnostics.size(), 1u);
            EXPECT_EQ(inv.diagnostics[0].code, "part.inventory_unavailable");
            EXPECT_EQ(inv.diagnostics[0].severity, "warning");
            EXPECT_EQ(inv.diagnostics[0].message, c.diagnostic);
            EXPECT_FALSE(inv.diagnostics[0].source);
        }
        // A profile is present exactly when segments were framed. Identity-only results have
        // neither.
        EXPECT_EQ(inv.profile.has_value(), !inv.segments.empty());
        ASSERT_EQ(inv.segments.size(), c.segments);
        for (std::size_t i = 0; i < inv.segments.size(); ++i) {
            const SegmentFraming& seg = inv.segments[i];
            // Finds the expected outcome by projecting each SegmentOutcome onto its index.
            // Segments absent from the list must be framed.
            auto it = std::ranges::find(c.outcomes, i, &SegmentOutcome::index);
            if (it == c.outcomes.end()) {
                // A framed segment's Meta stream is taken into the framing, so it must not appear
                // among the unframed streams.
                EXPECT_FALSE(lists_stream(inv, meta_path_of(layout.segments[i].id_seed))) << seg.name;
                EXPECT_EQ(seg.status, SegmentStatus::framed) << seg.name << ": "
                                                             << (seg.diagnostics.empty() ? "" : seg.diagnostics[0].message);
                continue;
            }
            EXPECT_EQ(seg.status, it->status) << seg.name;
            ASSERT_EQ(seg.diagnostics.size(), 1u) << seg.name;
            EXPECT_EQ(seg.diagnostics[0].code, "part.segment_unavailable");
            EXPECT_EQ(seg.diagnostics[0].message, it->message) << seg.name;
            // A segment's warning points at the segment's own source evidence, unlike the
            // inventory warning, which has none.
            EXPECT_EQ(seg.diagnostics[0].source, seg.source.evidence());
            EXPECT_FALSE(seg.registry_observations.empty());
            // An unframed segment's Meta stream, where there is one, stays outside the framing.
            const std::string meta = meta_path_of(layout.segments[i].id_seed);
            // The two checks must agree. If the Meta stream exists in the document, the unframed
            // segment lists it. If the mutation removed it, as in the no-Meta case, it is in
            // neither list.
            EXPECT_EQ(lists_stream(inv, meta), has_entry(inv, meta)) << seg.name;
        }
    }
}

TEST(PartInventory, AnUnframedSegmentKeepsWhatItGatheredAndLeavesItsStreamsUnframed) {
    FramedPartLayout layout = framed_part();
    layout.segments[kBrep].records[1].payload = property_payload(1.0, 0);  // no carrier layout fits
    // A carrier with terminator 0 fails record observation with "invalid part carrier terminal".
    // That record warning is also the segment's warning.
    testkit::CarrierLayout c = carrier_layout();
    c.terminator = 0;
    layout.segments[kBrep].records[1].payload = testkit::carrier_payload(c, 31);
    const PartGeometryInventory inv = inventory_of(layout);
    EXPECT_EQ(inv.status, InventoryStatus::partial);
    const SegmentFraming& brep = inv.segments[kBrep];
    EXPECT_EQ(brep.status, SegmentStatus::unavailable);
    EXPECT_EQ(brep.diagnostics.at(0).message, "invalid part carrier terminal");
    // Records and their own warning stay; the later steps did not run.
    ASSERT_EQ(brep.records.size(), 2u);
    EXPECT_EQ(brep.records[1].layout_status, LayoutStatus::unavailable);
    EXPECT_EQ(brep.records[1].diagnostics.at(0).code, "part.record_observation_unavailable");
    EXPECT_EQ(brep.records[0].layout_status, LayoutStatus::observed_layout);
    EXPECT_FALSE(brep.suffix_after_terminal);
    EXPECT_TRUE(brep.terminal_observations.empty());
    // The Meta observations gathered before the record step stay in place: 26 for this fixture's
    // segment.
    EXPECT_EQ(brep.meta_observations.size(), 26u);
    // Streams at seed 0x10 are listed as unframed and those at seed 0x30 are not. Only the failed
    // segment leaves its streams outside the framing.
    EXPECT_TRUE(lists_stream(inv, meta_path_of(0x10)));
    EXPECT_TRUE(lists_stream(inv, bulk_path_of(0x10)));
    EXPECT_FALSE(lists_stream(inv, meta_path_of(0x30)));

    // A segment of major 30 keeps its registry observations and nothing else.
    FramedPartLayout old = framed_part();
    // A major of 30 stops the segment right after its registry entry is read.
    old.segments[kGrx].major = 30;
    const PartGeometryInventory inv30 = inventory_of(old);
    const SegmentFraming& grx = inv30.segments[kGrx];
    EXPECT_EQ(grx.major, 30);
    // Sixteen registry observations, and none added by a later step.
    EXPECT_EQ(grx.registry_observations.size(), 16u + 0u);
    EXPECT_TRUE(grx.meta_observations.empty());
    EXPECT_FALSE(grx.storage_name);
    // Both streams of the stopped segment, at seed 0x40, are left unframed.
    EXPECT_TRUE(lists_stream(inv30, meta_path_of(0x40)));
    EXPECT_TRUE(lists_stream(inv30, bulk_path_of(0x40)));
}

// The framing called on its own, with a database header that admission
// would have refused.
TEST(PartFraming, DatabaseHeaderIsReadWhole) {
    // The standard header plus one trailing byte. The reader consumes 66 bytes and reports the
    // 67th as an unconsumed suffix.
    Bytes long_header = testkit::database_header({});
    long_header.push_back(0);
    // Forty zero bytes give the schema text even though they are shorter than the 66-byte header.
    // Ten zero bytes give the truncation text at byte 0.
    const std::vector<std::pair<Bytes, std::string>> cases{
        {testkit::database_header({.schema = 30}), "unsupported part database schema"},
        {long_header, "unconsumed structure suffix at 66 of 67"},
        {Bytes(40, 0), "unsupported part database schema"},
        {Bytes(10, 0), "truncated structure at byte 0"},
    };
    for (const auto& [header, text] : cases) {
        SCOPED_TRACE(text);
        FramedPartLayout layout = framed_part();
        // The test header is added as an extra stream and named directly as the only database
        // entry. Admission is never run, so headers it would refuse reach the framing.
        layout.document.extra_streams.emplace_back("/RSeStorage/Header", header);
        const Bytes doc = build_framed_part(layout);
        // The read is needed only for its stream list, which the framing context takes as
        // read->streams.
        auto read = inspect::read_document(doc, "part.ipt", Limits::hard(), false, false, {});
        ASSERT_TRUE(read.ok());
        auto file = cfb::CompoundFile::open(doc);
        ASSERT_TRUE(file.ok());
        std::vector<inspect::DatabaseEntry> databases(1);
        databases[0].stream = "/RSeStorage/Header";
        PartGeometryInventory out;
        // Budgets large enough that a single header never runs out of work or inflation.
        std::uint64_t work = 1000, inflated = 1u << 20;
        const Limits limits = Limits::hard();
        PartFramingContext cx{databases, out.database_observations, out.revisions, out.registry_observations,
                              out.segments, out.unframed_streams, *file, limits, SharedText("part.ipt"), work,
                              read->streams, inflated};
        // frame_part_database is called directly on the context. Its results land in the fields of
        // out that were passed in.
        Status st = frame_part_database(cx);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error_text(), text);
        // A refused header leaves no database observations and no segments behind.
        EXPECT_TRUE(out.database_observations.empty());
        EXPECT_TRUE(out.segments.empty());
    }
}

TEST(PartInventory, StorageNamesAreRecordedNotRequired) {
    FramedPartLayout layout = framed_part();
    const auto streams = segment_streams(layout.segments[kGrx]);
    // The GRx streams lose their seed-derived names and reappear as Mcustomname and Bcustomname.
    // The part still frames, and "customname" is recorded as the storage name, flagged as not
    // matching. The DC segment keeps its standard name and matches.
    layout.document.omitted_streams = {streams.meta_path, streams.bulk_path};
    layout.document.extra_streams.emplace_back("/RSeStorage/Mcustomname", streams.meta);
    layout.document.extra_streams.emplace_back("/RSeStorage/Bcustomname", streams.bulk);
    const PartGeometryInventory inv = inventory_of(layout);
    EXPECT_EQ(inv.status, InventoryStatus::framed);
    EXPECT_EQ(inv.segments[kGrx].storage_name, "customname");
    EXPECT_EQ(inv.segments[kGrx].storage_name_matches, false);
    EXPECT_EQ(inv.segments[kDc].storage_name_matches, true);
}

TEST(PartInventory, TerminalIndicesAndPairsAreObservedInOrder) {
    FramedPartLayout layout = framed_part();
    // Two indices and one pair give the six observations below, in the byte order the builder
    // wrote them.
    layout.segments[kApp].after_terminal = after_terminal(2, 1);
    const PartGeometryInventory inv = inventory_of(layout);
    std::vector<std::string> names;
    for (const auto& o : inv.segments[kApp].terminal_observations) names.push_back(o.name);
    EXPECT_EQ(names, (std::vector<std::string>{"index_count", "index_0", "index_1", "pair_count", "pair_0_word",
                                               "pair_0_small"}));
    // Element 2 is index_1, which the builder wrote as 100 + 1.
    EXPECT_EQ(inv.segments[kApp].terminal_observations[2].value, ObservedValue::uint32(101));
}

TEST(PartInventory, DocumentsOutsideTheProfileAreIdentityOnly) {
    const std::vector<std::pair<const char*, std::function<void(FramedPartLayout&)>>> changes{
        {"assembly", [](auto& s) { s.document.kind = testkit::DocumentKind::assembly; }},
        {"two database headers",
         [](auto& s) { s.document.databases.push_back({"/RSeStorage/V2/RSeDb", 31, u"Part1"}); }},
        {"database schema 30", [](auto& s) { s.document.databases[0].schema = 30; }},
        {"compound file version 4", [](auto& s) { s.document.cfb_version = cfb::Version::v4; }},
        {"root class of no document kind", [](auto& s) { s.document.root_clsid = GuidBytes{}; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        FramedPartLayout layout = framed_part();
        change(layout);
        Bytes doc = build_framed_part(layout);
        // For the assembly case the framed bytes are discarded, and a plain assembly document is
        // built from a default layout instead.
        if (std::string_view(name) == "assembly") {
            testkit::DocumentLayout assembly;
            assembly.kind = testkit::DocumentKind::assembly;
            doc = testkit::build_document(assembly);
        }
        const PartGeometryInventory inv = inventory_of(doc);
        // Every change fails admission the same way: one profile warning without source evidence.
        // The entries are listed, nothing is framed, and no work is spent.
        EXPECT_EQ(inv.status, InventoryStatus::identity_only);
        EXPECT_FALSE(inv.profile);
        EXPECT_FALSE(inv.entries.empty());
        EXPECT_TRUE(inv.segments.empty());
        EXPECT_TRUE(inv.database_observations.empty());
        EXPECT_TRUE(inv.unframed_streams.empty());
        ASSERT_EQ(inv.diagnostics.size(), 1u);
        EXPECT_EQ(inv.diagnostics[0].code, "part.profile_unavailable");
        EXPECT_EQ(inv.diagnostics[0].message, "Unique CFB3/schema31 part database required");
        EXPECT_FALSE(inv.diagnostics[0].source);
        EXPECT_EQ(inv.work_consumed, 0u);
    }
}

TEST(PartInventory, EveryEntryCountsTowardTheEntryLimit) {
    const Bytes doc = build_framed_part(framed_part());
    const std::size_t entries = inventory_of(doc).entries.size();
    Limits limits = Limits::hard();
    // With the limit equal to the entry count, the call succeeds.
    limits.max_streams = entries;
    EXPECT_TRUE(inventory_part_geometry(doc, "part.ipt", limits).ok());
    // Entries count toward the limit, not just streams, so one less than the entry count is
    // refused as a hierarchy limit.
    limits.max_streams = entries - 1;  // still above the stream count
    auto refused = inventory_part_geometry(doc, "part.ipt", limits);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_text(), "part hierarchy entry limit exceeded");
}

TEST(PartInventory, ReadErrorsEndTheCall) {
    const Bytes doc = build_framed_part(framed_part());
    // An empty identifier and non-CFB bytes fail the call itself, with no inventory at all.
    auto empty_id = inventory_part_geometry(doc, "", Limits::hard());
    ASSERT_FALSE(empty_id.ok());
    EXPECT_EQ(empty_id.error_text(), "source identifier is empty");
    auto not_cfb = inventory_part_geometry(testkit::hex("00 01 02"), "x", Limits::hard());
    ASSERT_FALSE(not_cfb.ok());
    // Only the "CFB: " prefix is fixed; the rest of the text comes from the compound file reader.
    EXPECT_TRUE(not_cfb.error_text().starts_with("CFB: ")) << not_cfb.error_text();
}

TEST(PartInventory, BudgetsSpentByTheFramingEndItOrItsSegments) {
    const Bytes doc = build_framed_part(framed_part());
    const PartGeometryInventory full = inventory_of(doc);
    // The framed part takes 230 units of work: 18 before its segments (two
    // revisions, eight registry entries and one for each of the eight Meta
    // streams scanned), the rest in the segments. The record observations
    // need a unit left over, so it is framed from 231 on.
    constexpr std::uint64_t kWork = 230, kBeforeSegments = 18;
    // The unchanged part spends exactly 230 units under the hard limits.
    EXPECT_EQ(full.work_consumed, kWork);
    struct Case {
        const char* name;
        std::uint64_t budget;
        InventoryStatus status;
        std::string last_segment;  // the last segment's warning; empty for none
    };
    // A budget of 230 lets the segments finish their work, but record observation finds none left
    // and the last segment warns. A budget of 229 fails in the aggregate RSe budget instead. A
    // budget of 18 covers the scan before the segments, and a budget of 17 ends the whole framing
    // at identity.
    const Case cases[] = {
        {"a unit to spare", kWork + 1, InventoryStatus::framed, ""},
        {"the exact total", kWork, InventoryStatus::partial, "part observation work limit exhausted"},
        {"one less", kWork - 1, InventoryStatus::partial, "RSe aggregate work limit exceeded"},
        {"the Meta scan and nothing more", kBeforeSegments, InventoryStatus::partial,
         "RSe aggregate work limit exceeded"},
        {"one less: the Meta scan ends the framing", kBeforeSegments - 1, InventoryStatus::identity_only, ""},
        {"one: the two revisions end the framing", 1, InventoryStatus::identity_only, ""},
    };
    Limits limits = Limits::hard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // max_records serves as the work budget for the whole framing.
        limits.max_records = c.budget;
        const PartGeometryInventory inv = inventory_of(doc, limits);
        EXPECT_EQ(word(inv.status), word(c.status));
        // Consumed work never exceeds the budget: a short budget is spent down to its last unit.
        EXPECT_EQ(inv.work_consumed, std::min(c.budget, kWork));
        if (c.status == InventoryStatus::identity_only) {
            EXPECT_TRUE(inv.segments.empty());
            ASSERT_EQ(inv.diagnostics.size(), 1u);
            EXPECT_EQ(inv.diagnostics[0].message, "RSe aggregate work limit exceeded");
            // Even when the framing ends at identity, the seven database observations read before
            // the budget ran out remain.
            EXPECT_EQ(inv.database_observations.size(), 7u);
            continue;
        }
        ASSERT_EQ(inv.segments.size(), 8u);
        // Only the last segment's warning is compared, because earlier segments may have framed
        // before the budget ran out.
        const auto& warnings = inv.segments.back().diagnostics;
        EXPECT_EQ(warnings.empty() ? std::string() : warnings.front().message, c.last_segment);
    }
    // Inflation for all but the last body: the last segment fails with the budget's text.
    limits = Limits::hard();
    // One byte short of the inflated total. The decompression of the last body is what crosses the
    // limit.
    limits.max_total_inflated_bytes = full.inflated_bytes_consumed - 1;
    const PartGeometryInventory short_inflation = inventory_of(doc, limits);
    EXPECT_EQ(short_inflation.status, InventoryStatus::partial);
    EXPECT_EQ(short_inflation.segments.back().status, SegmentStatus::unavailable);
    EXPECT_EQ(short_inflation.segments.back().diagnostics.at(0).message, "decompression byte limit exceeded");
}

}  // namespace
}  // namespace plenwick::part

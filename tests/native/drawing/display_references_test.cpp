/*
 * Tests resolve_display_reference against ReferenceDrawing, where a reference number in the
 * referring segment is followed through that segment's tables 10, 8 and 7 to a target segment, and
 * then by object key to one record. Each resolution reports the source spans it read and whether a
 * revision check verified it. Results, failures included, are memoised in a DisplayReferenceCache
 * that persists across calls. The tests fix the exact visit cost of fresh lookups and memo hits,
 * one error text for each broken link, and how a revision check that fails or passes changes the
 * outcome by segment type.
 */
#include <gtest/gtest.h>

#include <functional>

#include "drawing/display_references.hpp"
#include "display_support.hpp"

namespace plenwick::drawing {
namespace {

using testkit::ByteBuilder;
using testkit::rse::guid_from_seed;

// Pairs a resolution result with the visits it used, worked out as the counter before the call
// minus the counter after it.
struct Resolution {
    Result<ResolvedDisplayObject> result;
    std::uint64_t used;
};

// Always resolves from segments[0], the referring segment, with 1000 visits unless the caller
// passes fewer.
Resolution resolve(const ReferenceDrawing& d, std::uint32_t reference, std::string_view type,
                   DisplayReferenceCache& cache, std::uint64_t visits = 1000) {
    const std::uint64_t before = visits;
    auto r = resolve_display_reference(d.inventory, d.inventory.segments[0], reference, type, visits, cache);
    return {std::move(r), before - visits};
}

std::string error_or_empty(const Result<ResolvedDisplayObject>& r) { return r ? std::string() : r.error_text(); }

TEST(DisplayReferences, AReferenceFollowsItsThreeTablesToOneRecord) {
    ReferenceDrawing d;
    DisplayReferenceCache cache;
    Resolution first = resolve(d, 1, "DlSheetDlSegmentType", cache);
    ASSERT_TRUE(first.result) << first.result.error_text();
    EXPECT_EQ(first.result->segment, &d.target());
    EXPECT_EQ(first.result->record, &d.target().records[0]);
    // Equal revision ids and no revision table: no check ran.
    EXPECT_FALSE(first.result->revision_verified);
    // One span each for the table 10 entry (8 bytes: u16, u32, u16), the table 8 entry (a 16-byte
    // guid and two u16s), the table 7 entry (two guids) and the target record, in that order.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> spans{{100, 108}, {200, 220}, {300, 332}, {1000, 1008}};
    ASSERT_EQ(first.result->sources.size(), spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(first.result->sources[i].start_offset, spans[i].first);
        EXPECT_EQ(first.result->sources[i].end_offset, spans[i].second);
    }
    // One call, two segments searched, five records indexed.
    EXPECT_EQ(first.used, 1u + 2u + 5u);

    // A memo hit costs one visit plus one per source; with too few left it
    // fails and empties the counter.
    EXPECT_EQ(resolve(d, 1, "DlSheetDlSegmentType", cache, 10).used, 5u);
    // Four visits is one short of the five that a memo hit with four sources needs.
    std::uint64_t short_visits = 4;
    auto starved = resolve_display_reference(d.inventory, d.referring(), 1, "DlSheetDlSegmentType", short_visits, cache);
    EXPECT_EQ(error_or_empty(starved), "RSe aggregate work limit exceeded");
    EXPECT_EQ(short_visits, 0u);

    // Another key of the same target reuses its object index: 1 + 2 visits.
    EXPECT_EQ(resolve(d, 2, "DlSheetDlSegmentType", cache).used, 3u);
}

TEST(DisplayReferences, FailuresAreMemoisedAndCostOneVisitAgain) {
    ReferenceDrawing d;
    DisplayReferenceCache cache;
    // Reference 0 is refused with its own text, and that failure is memoised under the cache.
    EXPECT_EQ(error_or_empty(resolve(d, 0, "DlSheetDlSegmentType", cache).result), "null display binding");
    Resolution again = resolve(d, 0, "DlSheetDlSegmentType", cache);
    EXPECT_EQ(error_or_empty(again.result), "null display binding");
    EXPECT_EQ(again.used, 1u);
    // Reference 1 is new to this cache, so with no visits left it cannot even be looked up, and
    // nothing is stored for it.
    std::uint64_t none = 0;
    EXPECT_EQ(error_or_empty(resolve_display_reference(d.inventory, d.referring(), 1, "DlSheetDlSegmentType", none, cache)),
              "RSe aggregate work limit exceeded");
    EXPECT_TRUE(cache.resolutions.size() == 1);  // a refused first visit memoises nothing
}

TEST(DisplayReferences, EachBrokenLinkHasItsText) {
    struct Case {
        const char* what;
        std::function<void(ReferenceDrawing&)> mutate;
        std::uint32_t reference;
        const char* text;
    };
    // Each case mutates a fresh drawing and uses a fresh cache, so no memo left by an earlier case
    // can hide a failure.
    const std::vector<Case> cases{
        {"no Meta framing", [](ReferenceDrawing& d) { d.referring().meta.reset(); }, 1, "missing placement metadata"},
        {"no table 8", [](ReferenceDrawing& d) { d.referring().meta->sections[1].tag = 9; }, 1,
         "missing display reference table"},
        {"reference past table 10", [](ReferenceDrawing&) {}, 4, "invalid display reference table/index"},
        {"table 7 entry out of range",
         [](ReferenceDrawing& d) { d.referring().meta->sections[1].bytes[16] = 1; }, 1,
         "invalid display reference table/index"},
        {"no such segment", [](ReferenceDrawing& d) { d.target().id = guid_from_seed(9); }, 1,
         "missing display segment"},
        {"two segments of the id",
         [](ReferenceDrawing& d) {
             // The twin keeps the target's id but changes its kind, so that id now matches two
             // segments.
             DrawingSegment twin = d.target();
             twin.kind = "AppSegmentType";
             d.inventory.segments.push_back(std::move(twin));
         },
         1, "ambiguous or unsupported display segment"},
        {"target not framed", [](ReferenceDrawing& d) { d.target().status = SegmentStatus::unavailable; }, 1,
         "ambiguous or unsupported display segment"},
        {"target of another major", [](ReferenceDrawing& d) { d.target().major = 29; }, 1,
         "ambiguous or unsupported display segment"},
        {"referring major without profile",
         [](ReferenceDrawing& d) { d.referring().major = d.target().major = 21; }, 1,
         "ambiguous or unsupported display segment"},
        {"target of another type", [](ReferenceDrawing& d) { d.target().kind = "AppSegmentType"; }, 1,
         "ambiguous or unsupported display segment"},
        {"key held by three records", [](ReferenceDrawing&) {}, 2, "ambiguous display object key"},
        {"object id not a u16", [](ReferenceDrawing&) {}, 3, "display object key is not decoded"},
        {"object id missing", [](ReferenceDrawing& d) { d.target().records[0].fields.pop_back(); }, 1,
         "display object key is not decoded"},
    };
    for (const Case& c : cases) {
        ReferenceDrawing d;
        c.mutate(d);
        DisplayReferenceCache cache;
        EXPECT_EQ(error_or_empty(resolve(d, c.reference, "DlSheetDlSegmentType", cache).result), c.text) << c.what;
    }
}

TEST(DisplayReferences, AFailedRevisionCheckOnlyUnverifiesLayerTargets) {
    // Different revision ids and no revision table: the check runs and fails.
    ReferenceDrawing layers("AppSegmentType", kOtherRevision, kSameRevision);
    DisplayReferenceCache cache;
    // For an AppSegmentType target the failed check only leaves revision_verified false; the four
    // sources match those of a lookup with no check.
    Resolution layer = resolve(layers, 1, "AppSegmentType", cache);
    ASSERT_TRUE(layer.result) << layer.result.error_text();
    EXPECT_FALSE(layer.result->revision_verified);
    EXPECT_EQ(layer.result->sources.size(), 4u);

    // The same mismatch on a DlSheetDlSegmentType target makes the whole resolution fail instead.
    ReferenceDrawing roots("DlSheetDlSegmentType", kOtherRevision, kSameRevision);
    EXPECT_EQ(error_or_empty(resolve(roots, 1, "DlSheetDlSegmentType", cache).result), "missing drawing revision table");
}

TEST(DisplayReferences, APassedRevisionCheckVerifiesAndAddsItsEvidence) {
    // Both tables name revision 41, and this time the inventory carries a revision table.
    ReferenceDrawing d("DlSheetDlSegmentType", kOtherRevision, kOtherRevision);
    RevisionTable revisions;
    // Entries are pushed for seeds 40 and then 41, each with its own span: 48 to 70 and 49 to 71.
    for (std::uint8_t seed : {kSameRevision, kOtherRevision}) {
        RevisionEntry e;
        e.revision_id = guid_from_seed(seed);
        e.source = {make_origin("d.idw", "/RSeStorage/RSeDbRevisionInfo", kCfbStream), std::uint64_t{8} + seed, std::uint64_t{30} + seed};
        revisions.entries.push_back(e);
    }
    d.inventory.revisions = revisions;
    // One kind-2 range: revision 1, key 5 * 65536 + 7.
    ByteBuilder ranges;
    // 5 * 65536 + 7 puts 5 in the high 16 bits and 7 in the low 16 bits, the same pair as record
    // 0's header flags and object id, which reference 1 resolves to.
    ranges.u32(1).u32(5 * 65536 + 7).u16(0);
    d.target().meta.emplace();
    // The range goes on the target segment as a tag-2 section with count 1, starting at offset
    // 500.
    d.target().meta->sections.push_back(section(2, 1, ranges.take(), 500));
    DisplayReferenceCache cache;
    Resolution r = resolve(d, 1, "DlSheetDlSegmentType", cache);
    ASSERT_TRUE(r.result) << r.result.error_text();
    EXPECT_TRUE(r.result->revision_verified);
    // The four added sources sit between the three table spans and the record, so index 3 is the
    // range section at 500 and index 7 is the record at 1000.
    ASSERT_EQ(r.result->sources.size(), 3u + 4u + 1u);
    EXPECT_EQ(r.result->sources[3].start_offset, 500u);
    EXPECT_EQ(r.result->sources[7].start_offset, 1000u);
}

}  // namespace
}  // namespace plenwick::drawing

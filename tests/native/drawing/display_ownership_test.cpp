/*
 * Tests build_display_ownership and index_display_observations on segments put together by hand.
 * SegmentBuilder adds records that may carry an owner word, a child list or both. Each built
 * result is checked for its record index, its stored ordinals and its cross-segment groups, and
 * each failure must give its exact error text. The shared visits counter must drop by one for each
 * record, stored observation, child word and owner-chain step, and must read zero after a budget
 * runs out.
 */
#include <gtest/gtest.h>

#include <limits>

#include "display_support.hpp"
#include "drawing/display_ownership.hpp"

namespace plenwick::drawing {
namespace {

using Words = std::vector<std::uint32_t>;

// A display segment built record by record: groups list children, every
// record may carry an owner word; `stored` adds undecoded stored records.
struct SegmentBuilder {
    DrawingSegment segment;

    SegmentBuilder& major(std::uint8_t m) {
        segment.major = m;
        return *this;
    }
    // Adds only an observation, so the ordinal counts as stored without any decoded record;
    // record() calls this first, so every decoded record is also stored.
    SegmentBuilder& stored(std::uint64_t ordinal) {
        RecordObservation o;
        o.ordinal = ordinal;
        segment.observations.push_back(o);
        return *this;
    }
    // With children the record becomes a display group that carries a child list; without them it
    // gets a plain interpretation. A missing owner leaves out the owner field entirely, while an
    // owner of 0 writes a zero word, and the cases below treat those two differently.
    SegmentBuilder& record(std::uint64_t ordinal, std::optional<std::uint32_t> owner, std::optional<Words> children = {}) {
        stored(ordinal);
        DrawingRecord r;
        r.ordinal = ordinal;
        r.interpretation = children ? kDisplayGroupInterpretation : std::string_view("stored_line_candidate");
        if (children) r.fields.push_back({"child_references_unresolved", *children, 0, 0});
        if (owner) r.fields.push_back({"owner_reference", Words{*owner}, 0, 0});
        segment.records.push_back(std::move(r));
        return *this;
    }
    SegmentBuilder& group(std::uint64_t ordinal, std::uint32_t owner, Words children) {
        return record(ordinal, owner, std::move(children));
    }
};

// Runs the builder with a large visit budget so that only structural errors show, and returns an
// empty string on success, which the expected texts below compare against.
std::string build_error(const DrawingSegment& s, std::uint64_t depth = 16) {
    std::uint64_t visits = 1000;
    Result<DisplayOwnership> built = build_display_ownership(s, visits, depth);
    return built ? std::string() : built.error_text();
}

TEST(DisplayOwnership, AMatchingTreeIndexesRecordsAndStoredOrdinals) {
    // Root group 0 lists 1 (a group) and 3 (stored only); group 1 lists 2.
    SegmentBuilder b;
    // Group 0 uses owner word 0, the root form here. Its zero child word is skipped but still
    // charged a visit, and record 4 has no owner field at all yet still passes.
    b.group(0, 0, {tag(1), 0, tag(3)}).group(1, tag(0), {tag(2)}).record(2, tag(1)).stored(3).record(4, {});
    std::uint64_t visits = 1000;
    Result<DisplayOwnership> built = build_display_ownership(b.segment, visits, 16);
    ASSERT_TRUE(built) << built.error_text();
    // Only decoded records are indexed, so stored-only ordinal 3 is missing here but present in
    // stored_ordinals.
    EXPECT_EQ(built->records.size(), 4u);
    EXPECT_EQ(built->records.at(2), &b.segment.records[2]);
    EXPECT_EQ(built->stored_ordinals, (std::set<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(built->cross_segment_groups.empty());
    // 4 records + 5 stored + 4 child words (the zero too) + chain steps
    // (0: none, 1: one, 2: two, 4: none).
    EXPECT_EQ(1000 - visits, 4u + 5u + 4u + 3u);
}

TEST(DisplayOwnership, EachBrokenLinkFailsTheWholeSegment) {
    struct Case {
        const char* name;
        SegmentBuilder segment;
        const char* text;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, SegmentBuilder s, const char* text) { cases.push_back({name, std::move(s), text}); };
    // Each case builds a fresh segment and compares the full error text; an empty text means the
    // segment is accepted.
    add("duplicate ordinal", SegmentBuilder{}.record(1, 0).record(1, 0), "ambiguous display observation");
    add("child owner zero", SegmentBuilder{}.group(0, 0, {tag(4)}).record(4, 0), "display owner backlink mismatch");
    // 0x80000005 is tag(4) written out, so this literal child word names record 4, whose owner
    // word points back to group 0.
    add("child owner matches", SegmentBuilder{}.group(0, 0, {0x80000005u}).record(4, tag(0)), "");
    add("child owner missing", SegmentBuilder{}.group(0, 0, {tag(4)}).record(4, {}), "missing display field");
    // A child that names an ordinal which was only stored, never decoded, is accepted with no
    // backlink check.
    add("stored child", SegmentBuilder{}.group(0, 0, {tag(4)}).stored(4), "");
    add("dangling child", SegmentBuilder{}.group(0, 0, {tag(4)}), "dangling display child");
    add("owner not listing", SegmentBuilder{}.group(0, 0, {}).record(4, tag(0)),
        "display owner lacks matching forward reference");
    add("owner is another group", SegmentBuilder{}.group(0, 0, {tag(4)}).group(1, 0, {}).record(4, tag(1)),
        "display owner backlink mismatch");
    add("two parents", SegmentBuilder{}.group(0, 0, {tag(4)}).group(1, 0, {tag(4)}).record(4, tag(0)),
        "duplicate/multiple display parents");
    add("no owner field", SegmentBuilder{}.record(4, {}), "");
    // An untagged child word is refused at major 26; compare
    // ChildrenInAnotherSegmentOnlyAtMajor23.
    add("cross-segment word at 26", SegmentBuilder{}.major(26).group(0, 0, {7}),
        "unsupported local display reference tag");
    add("zero tag child", SegmentBuilder{}.group(0, 0, {0x80000000u}), "zero tagged display reference");
    add("untagged owner", SegmentBuilder{}.record(4, 3), "unsupported local display reference tag");
    add("zero tagged owner", SegmentBuilder{}.record(4, 0x80000000u), "zero tagged display reference");
    // A cycle gives the same text as an owner chain that goes past the depth limit.
    add("two groups listing each other", SegmentBuilder{}.group(0, tag(1), {tag(1)}).group(1, tag(0), {tag(0)}),
        "cyclic/deep display ownership");
    add("self-owned group", SegmentBuilder{}.group(2, tag(2), {tag(2)}), "cyclic/deep display ownership");

    SegmentBuilder words_not_list;
    words_not_list.group(0, 0, {});
    // Swaps the child-list field's word list for a single u16 value, so the field holds another
    // value kind.
    words_not_list.segment.records[0].fields[0].value = std::uint16_t{1};
    add("child list of another kind", words_not_list, "invalid display references");

    for (const Case& c : cases) EXPECT_EQ(build_error(c.segment.segment), c.text) << c.name;
}

TEST(DisplayOwnership, ChildrenInAnotherSegmentOnlyAtMajor23) {
    SegmentBuilder b;
    // At major 23 the untagged word 7 is taken as a reference into another segment and marks group
    // 0. Group 2's zero word does not mark it, and tag(1) still needs record 1's backlink.
    b.major(23).group(0, 0, {7, tag(1)}).record(1, tag(0)).group(2, 0, {0});
    std::uint64_t visits = 1000;
    Result<DisplayOwnership> built = build_display_ownership(b.segment, visits, 16);
    ASSERT_TRUE(built) << built.error_text();
    EXPECT_EQ(built->cross_segment_groups, (std::set<std::uint64_t>{0}));
}

TEST(DisplayOwnership, OwnerChainsStopAtTheNestingLimit) {
    // Root 0 > 1 > 2 > 3: record 3 has three ancestors.
    SegmentBuilder deep;
    deep.group(0, 0, {tag(1)}).group(1, tag(0), {tag(2)}).group(2, tag(1), {tag(3)}).record(3, tag(2));
    // The limit counts ancestors: record 3 has three, so a depth of 2 fails and a depth of 3
    // passes, while record 2 in the shallow chain has two and passes at 2.
    EXPECT_EQ(build_error(deep.segment, 2), "cyclic/deep display ownership");
    EXPECT_EQ(build_error(deep.segment, 3), "");
    SegmentBuilder shallow;
    shallow.group(0, 0, {tag(1)}).group(1, tag(0), {tag(2)}).record(2, tag(1));
    EXPECT_EQ(build_error(shallow.segment, 2), "");
}

TEST(DisplayOwnership, VisitsRunOutAtEveryChargePoint) {
    SegmentBuilder b;
    // Record 1 is the only record with an owner, which gives the single chain step; stored ordinal
    // 2 has no record.
    b.group(0, 0, {tag(1), 0}).record(1, tag(0)).stored(2);
    // 2 records, 3 stored, 2 child words, 1 chain step: 8 in all.
    for (std::uint64_t budget = 0; budget <= 8; ++budget) {
        std::uint64_t visits = budget;
        Result<DisplayOwnership> built = build_display_ownership(b.segment, visits, 16);
        // Every budget below the exact cost fails with the same text and leaves visits at zero,
        // wherever the run stops.
        EXPECT_EQ(built.ok(), budget == 8) << budget;
        if (!built) {
            EXPECT_EQ(built.error_text(), "RSe aggregate work limit exceeded");
            EXPECT_EQ(visits, 0u);
        }
    }
    // Indexing alone charges one visit per record, so two records use exactly 2; an empty list
    // succeeds even with no visits left.
    std::uint64_t exact = 2;
    EXPECT_TRUE(index_display_observations(b.segment.records, exact));
    EXPECT_EQ(exact, 0u);
    EXPECT_TRUE(index_display_observations({}, exact));
}

}  // namespace
}  // namespace plenwick::drawing

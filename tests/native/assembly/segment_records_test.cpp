/*
 * Tests the readers of the two fixed-layout assembly records and of the compact placement
 * transform inside them. Payloads come from layout structs in the test builder. Each test either
 * reads an unchanged layout and checks every decoded field, or changes one field and checks the
 * error text, by prefix for identity records and exactly for placement records. Record readers
 * receive an AssemblyRecordSource describing where the payload sits in its stream, so spans they
 * return are stream offsets. The last test checks which segment type names and record classes
 * count as identity or placement records.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "assembly/segment_records.hpp"
#include "support/assembly_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::assembly {
namespace {

using namespace testkit::assembly;

// Places the payload at stream offset 100, so a span ending n bytes before the payload's end is
// [100 + size - n, 100 + size). The segment is shared by pointer between the source and anything
// read from it.
AssemblyRecordSource source_for(std::size_t length) {
    auto segment = std::make_shared<AssemblySegmentSource>();
    segment->source_id = "doc.iam";
    segment->bulk_stream = "/RSeStorage/Bname";
    return {segment, 3, identity_class(), {100, 100 + length}};
}

TEST(IdentityRecord, SmallestRecordAndRelatedReferences) {
    IdentityRecordLayout layout;
    layout.occurrence_id = 9;
    layout.state = {4, 5};
    Bytes payload = identity_record(layout);
    // The default layout, with no optional related data, is 76 bytes. The one-extra-byte mutation
    // below is measured against this size.
    ASSERT_EQ(payload.size(), 76u);
    // The third argument is max_records; 500000 is far above any count read here.
    auto rec = read_occurrence_identity(payload, source_for(payload.size()), 500000);
    ASSERT_TRUE(rec.ok()) << rec.error_text();
    EXPECT_EQ(rec->occurrence_id, 9u);
    EXPECT_EQ(rec->state, (std::array<std::uint32_t, 2>{4, 5}));
    EXPECT_EQ(rec->related_metadata, std::nullopt);
    EXPECT_TRUE(rec->related_references.empty());

    // Filling the optional parts makes related_metadata present, fills the reference list and sets
    // the child reference.
    layout.related_metadata = {11, 12};
    layout.related_references = {21, 22, 23};
    layout.child_reference = 31;
    payload = identity_record(layout);
    rec = read_occurrence_identity(payload, source_for(payload.size()), 500000);
    ASSERT_TRUE(rec.ok()) << rec.error_text();
    EXPECT_EQ(rec->related_metadata, (std::array<std::uint32_t, 2>{11, 12}));
    EXPECT_EQ(rec->related_references, (std::vector<std::uint32_t>{21, 22, 23}));
    EXPECT_EQ(rec->child_reference, 31u);
}

TEST(IdentityRecord, MutationsGiveTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(IdentityRecordLayout&)> mutate;
        std::uint64_t max_records;
        std::string error;
    };
    // The reader requires the whole payload to be consumed, so 77 bytes with 76 read fails. The
    // related count at byte 50 is capped by the smaller of 65536 and max_records. A count of 65537
    // breaks the first cap; a count of 4 against max_records 3 breaks the second.
    const Case cases[] = {
        {"one byte more", [](IdentityRecordLayout& s) { s.extra = {0}; }, 500000, "unconsumed structure suffix at 76 of 77"},
        {"first marker", [](IdentityRecordLayout& s) { s.constants[0] = 1; }, 500000, "expected 0x30000002, got 0x1"},
        {"zero word", [](IdentityRecordLayout& s) { s.constants[1] = 5; }, 500000, "expected 0x0, got 0x5"},
        {"second marker", [](IdentityRecordLayout& s) { s.constants[2] = 0x30000003; }, 500000,
         "expected 0x30000002, got 0x30000003"},
        {"trailer word", [](IdentityRecordLayout& s) { s.trailer_word = 0x0201; }, 500000, "expected 0x200, got 0x201"},
        {"final word", [](IdentityRecordLayout& s) { s.final_word = 2; }, 500000, "expected 0x1, got 0x2"},
        {"label case", [](IdentityRecordLayout& s) { s.label = u"DcX"; }, 500000, "invalid occurrence identity label"},
        {"label of four", [](IdentityRecordLayout& s) { s.label = u"DCxA"; }, 500000, "invalid occurrence identity label"},
        {"related count over 65536", [](IdentityRecordLayout& s) { s.related_count = 65537; }, 500000,
         "count 65537 exceeds 65536 at 50"},
        {"related count over max_records", [](IdentityRecordLayout& s) { s.related_count = 4; }, 3,
         "count 4 exceeds 3 at 50"},
        {"related references missing",
         [](IdentityRecordLayout& s) {
             // 60000 is under both caps, so the count itself passes. The read fails only when the
             // single stored reference runs out.
             s.related_count = 60000;
             s.related_references = {1};
         },
         500000, "truncated structure at byte"},
    };
    // Each case starts from the default layout and changes one thing. Only the leading part of the
    // error is compared, so the trailing byte offset of the truncation case need not match.
    for (const Case& c : cases) {
        IdentityRecordLayout layout;
        c.mutate(layout);
        Bytes payload = identity_record(layout);
        auto rec = read_occurrence_identity(payload, source_for(payload.size()), c.max_records);
        ASSERT_FALSE(rec.ok()) << c.name;
        EXPECT_EQ(rec.error_text().substr(0, c.error.size()), c.error) << c.name;
    }
}

TEST(CompactTransform, MasksChooseUnitZeroAndStoredSlots) {
    // The identity with no stored double at all, with and without the prefix.
    for (bool prefix : {false, true}) {
        // With no stored doubles the transform is just two 16-bit masks, 4 bytes. With the prefix,
        // 4 more bytes come first, which moves the masks to offsets 4 and 6.
        CompactTransformLayout layout;
        layout.prefix = prefix;
        Bytes stored = compact_transform(layout);
        ASSERT_EQ(stored.size(), prefix ? 8u : 4u);
        EXPECT_EQ(load_u16le(stored.data() + (prefix ? 4 : 0)), 0x8421);
        EXPECT_EQ(load_u16le(stored.data() + (prefix ? 6 : 2)), 0x7bde);
        StructReader r(stored);
        auto t = read_compact_transform(r);
        ASSERT_TRUE(t.ok()) << t.error_text();
        EXPECT_EQ(t->prefix, prefix);
        EXPECT_EQ(t->matrix, PlacementMatrix::identity());
        // The reader stops exactly at the end of what was written, with nothing left over or
        // over-read.
        EXPECT_EQ(r.pos(), stored.size());
    }
    // -1 from both bits, stored doubles in slot order.
    PlacementMatrix m = PlacementMatrix::identity();
    m.at(0, 0) = -1.0;
    m.at(0, 3) = 2.5;
    m.at(2, 3) = -0.125;
    CompactTransformLayout layout;
    layout.matrix = m;
    // Of the changed entries only 2.5 and -0.125 are neither 0 nor ±1, so two doubles follow the
    // masks: 4 + 16 bytes.
    Bytes stored = compact_transform(layout);
    EXPECT_EQ(stored.size(), 4u + 16u);
    StructReader r(stored);
    auto t = read_compact_transform(r);
    ASSERT_TRUE(t.ok()) << t.error_text();
    EXPECT_EQ(t->matrix, m);
}

TEST(CompactTransform, StoredFourthRowMustBeExact) {
    CompactTransformLayout layout;
    layout.unit_mask = 0x0421;  // (3,3) neither unit nor zero: stored
    layout.sign_zero_mask = 0x7bde;
    // Either way the record is 12 bytes: 4 of masks plus the one stored double for (3,3). The
    // reader accepts exactly 1.0 there and refuses even the next double above it.
    for (double corner : {1.0, std::nextafter(1.0, 2.0)}) {
        layout.matrix.at(3, 3) = corner;
        Bytes stored = compact_transform(layout);
        EXPECT_EQ(stored.size(), 12u);
        StructReader r(stored);
        auto t = read_compact_transform(r);
        EXPECT_EQ(t.ok(), corner == 1.0);
        if (!t.ok()) {
            EXPECT_EQ(t.error_text(), "placement is not a finite affine matrix");
        }
    }
    // Three bytes cannot hold the two 16-bit masks. The error names byte 0, where the failed read
    // began.
    Bytes short_input = {3, 2, 0};
    StructReader r(short_input);
    EXPECT_EQ(read_compact_transform(r).error_text(), "truncated structure at byte 0");
}

TEST(PlacementRecord, ReadsItsFieldsAndKeepsTheSuffix) {
    PlacementRecordLayout layout;
    layout.occurrence_id = 7;
    layout.transform.prefix = true;
    layout.transform.matrix.at(0, 3) = 1.5;
    layout.graphics_index = 4;
    layout.suffix = {1, 2, 3};
    Bytes payload = placement_record(layout);
    // The record is read whole. The three bytes after its known fields are not decoded but
    // returned as a span.
    auto rec = read_placement_record(payload, source_for(payload.size()));
    ASSERT_TRUE(rec.ok()) << rec.error_text();
    EXPECT_EQ(rec->occurrence_id, 7u);
    EXPECT_TRUE(rec->transform_prefix);
    // The second mask reads 0x7bd6 rather than the identity's 0x7bde, because (0,3) now holds 1.5.
    EXPECT_EQ(rec->encoding, (std::array<std::uint16_t, 2>{0x8421, 0x7bd6}));
    EXPECT_EQ(rec->transform_cm.at(0, 3), 1.5);
    EXPECT_EQ(rec->graphics_index, 4u);
    // The record starts at 100, so the 3-byte suffix spans [100 + size - 3, 100 + size).
    EXPECT_EQ(rec->suffix, (StreamSpan{100 + payload.size() - 3, 100 + payload.size()}));
}

TEST(PlacementRecord, MutationsGiveTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(PlacementRecordLayout&)> mutate;
        std::string error;
    };
    const Case cases[] = {
        {"first word", [](PlacementRecordLayout& s) { s.first_word = 5; }, "expected 0x0, got 0x5"},
        {"label", [](PlacementRecordLayout& s) { s.label = u"GRX"; }, "invalid placement identity label"},
        {"final word", [](PlacementRecordLayout& s) { s.final_word = 0; }, "expected 0x1, got 0x0"},
        {"repeated occurrence id",
         [](PlacementRecordLayout& s) {
             // The occurrence id is written twice, and the second copy must equal the first.
             s.occurrence_id = 7;
             s.repeated_occurrence_id = 8;
         },
         "expected 0x7, got 0x8"},
        {"infinite translation",
         [](PlacementRecordLayout& s) { s.transform.matrix.at(1, 3) = std::numeric_limits<double>::infinity(); },
         "placement is not a finite affine matrix"},
    };
    // Unlike the identity record cases, these compare the whole error text.
    for (const Case& c : cases) {
        PlacementRecordLayout layout;
        c.mutate(layout);
        Bytes payload = placement_record(layout);
        auto rec = read_placement_record(payload, source_for(payload.size()));
        ASSERT_FALSE(rec.ok()) << c.name;
        EXPECT_EQ(rec.error_text(), c.error) << c.name;
    }
}

TEST(RecordClasses, CountOnlyInTheirOwnSegmentType) {
    const auto id = AssemblySegmentKind::identity;
    const auto placement = AssemblySegmentKind::placement;
    // Segment kinds come from the segment type name. A record kind needs both a matching segment
    // kind and a matching class, so a class found inside the other kind's segment counts as none.
    // Both placement classes are accepted.
    EXPECT_EQ(assembly_segment_kind("AmDcSegmentType"), id);
    EXPECT_EQ(assembly_segment_kind("AmGRxSegmentType"), placement);
    EXPECT_EQ(assembly_segment_kind("PmDcSegmentType"), AssemblySegmentKind::other);
    EXPECT_EQ(assembly_record_kind(id, identity_class()), AssemblyRecordKind::identity);
    EXPECT_EQ(assembly_record_kind(placement, placement_class()), AssemblyRecordKind::placement);
    EXPECT_EQ(assembly_record_kind(placement, placement_class_alt()), AssemblyRecordKind::placement);
    EXPECT_EQ(assembly_record_kind(id, placement_class()), AssemblyRecordKind::none);
    EXPECT_EQ(assembly_record_kind(placement, identity_class()), AssemblyRecordKind::none);
}

}  // namespace
}  // namespace plenwick::assembly

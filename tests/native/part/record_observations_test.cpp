// Typed observations of single records, each in a segment built by hand:
// one valid payload per layout, then single changes with the outcome they give.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "part/record_observations.hpp"
#include "support/kernel_builder.hpp"
#include "support/part_builder.hpp"
#include "support/sab_encoder.hpp"
#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::part {
namespace {

using namespace testkit::part;
using testkit::ByteBuilder;
using testkit::hex;

// Offset of the first payload in the synthetic stream. Every span check in this file adds it.
constexpr std::uint64_t kPayloadBase = 100;

// Builds a segment without parsing anything. Each record gets its class id, its payload, an
// ordinal equal to its position and a span in the inflated stream. The spans are laid out from
// offset 100 with 16 bytes between payloads. With payloads of 1 and 30 bytes, the second starts at
// 100 + 1 + 16 = 117.
SegmentFraming segment_of(std::string_view type_name, std::vector<std::pair<std::string_view, Bytes>> records) {
    SegmentFraming s;
    s.type_name = std::string(type_name);
    const SharedText source("doc.ipt");
    const SharedText stream("/RSeStorage/Bsegment");
    std::uint64_t offset = kPayloadBase;
    for (std::size_t i = 0; i < records.size(); ++i) {
        PartRecordFraming r;
        r.class_id = std::string(records[i].first);
        r.payload = std::move(records[i].second);
        r.payload_source = span_in(source, stream, ByteDomain::inflated_stream, offset, offset + r.payload.size());
        r.ordinal = i;
        offset += r.payload.size() + 16;
        s.records.push_back(std::move(r));
    }
    return s;
}

SegmentFraming one_record(std::string_view type_name, std::string_view class_id, Bytes payload) {
    return segment_of(type_name, {{class_id, std::move(payload)}});
}

// The default budget of a million units keeps work from limiting any single case.
Status observe(SegmentFraming& s, std::uint64_t work = 1000000) {
    return observe_part_records(s, Limits::hard(), work);
}

// Overwrites four bytes at offset at in little-endian order. at + 4 must not exceed the payload
// size.
Bytes with_u32(Bytes b, std::size_t at, std::uint32_t v) {
    store_u32le(b.data() + at, v);
    return b;
}

Bytes carrier(testkit::CarrierLayout layout) { return testkit::carrier_payload(layout, 31); }

// Keeps the fixture's carrier layout and swaps in a small solid whose SAB signature carries the
// given save version.
Bytes carrier_with_sab_version(std::int64_t version) {
    testkit::CarrierLayout layout = carrier_layout();
    layout.sab = testkit::small_solid_sab(testkit::SabSignatureKind::Asm4, version);
    return carrier(layout);
}

// A minimal SAB: the given units scale in the header, an asmheader and one body record whose four
// references are all -1.
Bytes carrier_with_units(double units) {
    testkit::SabHeaderFields header;
    header.units_scale = units;
    testkit::SabEncoder e;
    e.header(header).asmheader().record("body").ref(-1).ref(-1).ref(-1).ref(-1).end();
    testkit::CarrierLayout layout = carrier_layout();
    layout.sab = e.end_marker().take();
    return carrier(layout);
}

// Expected result of observing one record of one class in a segment of one type.
struct LayoutCase {
    const char* name;
    std::string_view type_name;
    std::string_view class_id;
    Bytes payload;
    LayoutStatus status;
    std::string message = {};     // of the record's warning, when unavailable
    std::size_t fields = 0;       // observations, when observed
    std::string last_field = {};  // name of the last observation, when observed
};

std::vector<LayoutCase> layout_cases() {
    const std::string_view dc = "PmDcSegmentType";
    const std::string_view brep = "PmBrepSegmentType";
    // Thirty bytes of end record plus one extra byte, reported as a suffix at 30 of 31.
    Bytes end31 = end_payload();
    end31.push_back(0);
    // Cut to 20 bytes, the end record fails at byte 18. The u32 context_reference starting there
    // needs bytes 18 to 21.
    Bytes truncated_end = end_payload();
    truncated_end.resize(20);
    // The 4096-reference case has 15 - 1 + 4096 fields because one reference field becomes 4096. A
    // count of 4097 exceeds the limit. A 31-byte carrier is refused as truncated, and a 32-byte
    // one passes that check and fails on the SAB signature. That matches the 14 bytes before and
    // 18 after the SAB data.
    return {
        {"document", dc, kDocumentClass, document_payload(), LayoutStatus::observed_layout, "", 31,
         "document_tail_word"},
        {"context with suffix", dc, kContextClass, context_payload({3, 4}, hex("aa bb cc")),
         LayoutStatus::prefix_observed, "", 13, "unknown_suffix"},
        {"context without suffix", dc, kContextClass, context_payload({3}, {}), LayoutStatus::prefix_observed, "", 12,
         "unknown_suffix"},
        {"feature", dc, kFeatureClass, feature_payload(), LayoutStatus::observed_layout, "", 15, "feature_tail_word"},
        {"body", dc, kBodyClass, body_payload(0xC20, 5), LayoutStatus::observed_layout, "", 10, "body_word_34"},
        {"end of 30 bytes", dc, kEndClass, end_payload(), LayoutStatus::observed_layout, "", 8, "end_word"},
        {"end of 31 bytes", dc, kEndClass, end31, LayoutStatus::unavailable, "unconsumed structure suffix at 30 of 31"},
        {"end cut inside the header", dc, kEndClass, truncated_end, LayoutStatus::unavailable,
         "truncated structure at byte 18"},
        {"end in a B-rep segment", brep, kEndClass, end_payload(), LayoutStatus::unsupported, ""},
        {"end in another segment type", "PmGRxSegmentType", kEndClass, end_payload(), LayoutStatus::unsupported, ""},
        {"property", dc, kPropertyClass, property_payload(2.5, 1), LayoutStatus::observed_layout, "", 11,
         "property_bool"},
        {"property number NaN", dc, kPropertyClass, property_payload(std::nan(""), 0), LayoutStatus::unavailable,
         "nonfinite part record number"},
        {"property number infinite", dc, kPropertyClass,
         property_payload(std::numeric_limits<double>::infinity(), 0), LayoutStatus::unavailable,
         "nonfinite part record number"},
        {"property Boolean 2", dc, kPropertyClass, property_payload(1.0, 2), LayoutStatus::unavailable,
         "invalid part property Boolean"},
        {"label binding", dc, kLabelBindingClass, label_binding_payload(1), LayoutStatus::observed_layout, "", 8,
         "label_reference"},
        {"feature label", dc, kFeatureLabelClass, feature_label_payload(), LayoutStatus::observed_layout, "", 10,
         "feature_label_byte_34"},
        {"label", dc, kLabelClass, label_payload("Sketch1"), LayoutStatus::observed_layout, "", 18, "label_class"},
        {"geometry in a PmDc segment", dc, kGeometryClass, geometry_payload(1), LayoutStatus::observed_layout, "", 7,
         "schema"},
        {"geometry in a B-rep segment", brep, kGeometryClass, geometry_payload(1), LayoutStatus::observed_layout, "",
         7, "schema"},
        {"geometry schema 43", brep, kGeometryClass, geometry_payload(1, 43), LayoutStatus::unavailable,
         "part geometry record schema mismatch"},
        {"list marker 0x30000001", dc, kFeatureClass, with_u32(feature_payload(), 34, 0x30000001u),
         LayoutStatus::unavailable, "unsupported part reference list marker"},
        {"list count 4097", dc, kFeatureClass, with_u32(feature_payload(), 38, 4097), LayoutStatus::unavailable,
         "part record reference list limit exceeded"},
        // The feature's one reference becomes 4096.
        {"list of 4096 references", dc, kFeatureClass, feature_payload(std::vector<std::uint32_t>(4096, 6)),
         LayoutStatus::observed_layout, "", 15 - 1 + 4096, "feature_tail_word"},
        {"class id of another length", dc, "90874d16-11d0-d1f8-0008-cabc0663dc0", document_payload(),
         LayoutStatus::unsupported, ""},
        {"unknown class", dc, kOpaqueClass, hex("01"), LayoutStatus::unsupported, ""},
        {"kernel carrier", brep, kCarrierClass, carrier(carrier_layout()), LayoutStatus::observed_layout, "", 10,
         "carrier_terminal"},
        {"kernel carrier schema 43",
         brep, kCarrierClass, with_u32(carrier(carrier_layout()), 10, 43), LayoutStatus::unavailable,
         "part carrier record schema mismatch"},
        {"kernel carrier of 31 bytes", brep, kCarrierClass, with_u32(Bytes(31, 0), 10, 44), LayoutStatus::unavailable,
         "truncated part kernel carrier"},
        {"kernel carrier of 32 bytes", brep, kCarrierClass, with_u32(Bytes(32, 0), 10, 44), LayoutStatus::unavailable,
         "SAB byte 0: unrecognized binary signature"},
        {"kernel carrier Boolean 2", brep, kCarrierClass,
         [] { auto s = carrier_layout(); s.enabled = 2; return carrier(s); }(), LayoutStatus::unavailable,
         "invalid part carrier Boolean"},
        {"kernel carrier padding 1", brep, kCarrierClass,
         [] { auto s = carrier_layout(); s.padding = 1; return carrier(s); }(), LayoutStatus::unavailable,
         "invalid part carrier padding"},
        {"kernel carrier terminal 0", brep, kCarrierClass,
         [] { auto s = carrier_layout(); s.terminator = 0; return carrier(s); }(), LayoutStatus::unavailable,
         "invalid part carrier terminal"},
        {"kernel of ASM 22700", brep, kCarrierClass, carrier_with_sab_version(22700), LayoutStatus::unavailable,
         "part source kernel profile mismatch"},
        {"kernel in units of 1.0", brep, kCarrierClass, carrier_with_units(1.0), LayoutStatus::unavailable,
         "part source kernel profile mismatch"},
    };
}

TEST(PartRecords, EachLayoutIsObservedWhollyOrNotAtAll) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        SegmentFraming s = one_record(c.type_name, c.class_id, c.payload);
        ASSERT_TRUE(observe(s).ok());
        const PartRecordFraming& r = s.records.front();
        EXPECT_EQ(word(r.layout_status), word(c.status));
        // An unavailable record keeps nothing partial: no fields, no references and no kernel,
        // only one warning spanning its payload.
        if (c.status == LayoutStatus::unavailable) {
            EXPECT_TRUE(r.observed_fields.empty());
            EXPECT_TRUE(r.references.empty());
            EXPECT_FALSE(r.kernel);
            ASSERT_EQ(r.diagnostics.size(), 1u);
            EXPECT_EQ(r.diagnostics[0].code, "part.record_observation_unavailable");
            EXPECT_EQ(r.diagnostics[0].severity, "warning");
            EXPECT_EQ(r.diagnostics[0].message, c.message);
            EXPECT_EQ(r.diagnostics[0].source, r.payload_source.evidence());
        } else if (c.status == LayoutStatus::unsupported) {
            EXPECT_TRUE(r.observed_fields.empty());
            EXPECT_TRUE(r.diagnostics.empty());
        } else {
            EXPECT_TRUE(r.diagnostics.empty());
            ASSERT_EQ(r.observed_fields.size(), c.fields);
            EXPECT_EQ(r.observed_fields.back().name, c.last_field);
            // Every payload byte outside a kernel's SAB data lies in exactly one field, in order.
            std::uint64_t at = kPayloadBase;
            for (const WireObservation& o : r.observed_fields) {
                EXPECT_EQ(o.semantics, "wire_observation_not_write_semantics");
                EXPECT_EQ(o.source.domain, ByteDomain::inflated_stream);
                if (r.kernel && o.name == "carrier_self_reference") at = r.kernel->kernel_source.end_offset;
                EXPECT_EQ(o.source.start_offset, at) << o.name;
                at = o.source.end_offset;
            }
            // The last field ends at the payload's end, so no byte is left uncovered.
            EXPECT_EQ(at, kPayloadBase + c.payload.size());
        }
    }
}

TEST(PartRecords, EndRecordFieldsHaveTheirKindsAndSpans) {
    SegmentFraming s = one_record("PmDcSegmentType", kEndClass, end_payload());
    ASSERT_TRUE(observe(s).ok());
    const auto& f = s.records[0].observed_fields;
    // Each tuple gives name, kind, value and payload offset. The header ends at 26, and end_word
    // fills 26 to 30.
    const std::vector<std::tuple<std::string, ValueKind, std::uint64_t, std::uint64_t>> expected{
        {"header_state", ValueKind::uint32, 1, 0},  {"header_id", ValueKind::uint16, 2, 4},
        {"next_reference", ValueKind::uint32, 0, 6}, {"header_flags", ValueKind::uint32, 3, 10},
        {"header_word_14", ValueKind::uint32, 4, 14}, {"context_reference", ValueKind::uint32, 2, 18},
        {"header_word_22", ValueKind::uint32, 5, 22}, {"end_word", ValueKind::uint32, 40, 26},
    };
    ASSERT_EQ(f.size(), expected.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        const auto& [name, kind, value, offset] = expected[i];
        EXPECT_EQ(f[i].name, name);
        EXPECT_EQ(f[i].value.kind(), kind) << name;
        EXPECT_EQ(f[i].value.unsigned_value(), value) << name;
        EXPECT_EQ(f[i].source.start_offset, kPayloadBase + offset) << name;
    }
    // Only the two reference-typed fields are listed as references; the other header words are
    // not.
    ASSERT_EQ(s.records[0].references.size(), 2u);
    EXPECT_EQ(s.records[0].references[0].name, "next_reference");
    EXPECT_EQ(s.records[0].references[1].name, "context_reference");
}

TEST(PartRecords, ReferenceListsAndTextsAreNamedByPosition) {
    SegmentFraming s = one_record("PmDcSegmentType", kLabelClass, label_payload("Sketch1"));
    ASSERT_TRUE(observe(s).ok());
    const auto& r = s.records[0];
    std::vector<std::string> names;
    for (const auto& o : r.observed_fields) names.push_back(o.name);
    const std::vector<std::string> expected{
        "header_state", "header_id", "next_reference", "header_flags", "header_word_14", "context_reference",
        "parent_reference", "sibling_reference", "label_index", "participant_reference_marker",
        "participant_reference_count", "participant_reference_word_0", "participant_reference_word_1",
        "participant_reference_0", "participant_reference_1", "participant_reference_2", "label", "label_class"};
    EXPECT_EQ(names, expected);
    const WireObservation* label = find_observation(r.observed_fields, "label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->value.kind(), ValueKind::utf16_text);
    EXPECT_EQ(label->value.text(), "Sketch1");
    // The label spans a four-byte prefix and seven UTF-16 units: 4 + 14 = 18 bytes.
    EXPECT_EQ(label->source.end_offset - label->source.start_offset, 4u + 2 * 7);
    EXPECT_EQ(find_observation(r.observed_fields, "label_class")->value.kind(), ValueKind::guid);
    // Header references and the three list entries.
    EXPECT_EQ(r.references.size(), 7u);

    // An empty list is its marker and count alone.
    Bytes empty_list = record_header({});
    // The first 26 header bytes are fields 0 to 6 and the two u32 words are fields 7 and 8, so the
    // empty list starts at field 9.
    empty_list.resize(26);
    ByteBuilder b;
    b.raw(empty_list).u32(20).u32(21).raw(reference_list({})).u32(22);
    SegmentFraming e = one_record("PmDcSegmentType", kFeatureClass, b.take());
    ASSERT_TRUE(observe(e).ok());
    std::vector<std::string> tail;
    for (std::size_t i = 9; i < e.records[0].observed_fields.size(); ++i) tail.push_back(e.records[0].observed_fields[i].name);
    EXPECT_EQ(tail, (std::vector<std::string>{"property_reference_marker", "property_reference_count", "feature_tail_word"}));
}

TEST(PartRecords, BodyWord34IsAReferenceOnlyInItsReferenceForm) {
    // body_word_34 is always observed but is listed as a reference only when word 30 is 0xC20.
    for (std::uint32_t word_30 : {0xC20u, 0xC21u, 0u}) {
        SegmentFraming s = one_record("PmDcSegmentType", kBodyClass, body_payload(word_30, 1));
        ASSERT_TRUE(observe(s).ok());
        const auto& refs = s.records[0].references;
        const bool listed = std::ranges::any_of(refs, [](const auto& r) { return r.name == "body_word_34"; });
        EXPECT_EQ(listed, word_30 == 0xC20u) << word_30;
        EXPECT_NE(find_observation(s.records[0].observed_fields, "body_word_34"), nullptr);
    }
}

TEST(PartRecords, ReferencesResolveAgainstTheSegmentsOrdinals) {
    struct Case {
        std::uint32_t word;
        Resolution resolution;
        std::optional<std::uint64_t> target;
        bool high_bit;
    };
    // A word n resolves to ordinal n - 1, so 1 gives 0 and 3 gives 2. The high bit is reported
    // separately and stripped before resolving, so 0x80000002 gives ordinal 1. Zero, with or
    // without the high bit, is null, and all ones is a sentinel. The value 50 points past the
    // three records and stays unresolved.
    const std::vector<Case> cases{
        {1, Resolution::stored_record, 0, false},
        {3, Resolution::stored_record, 2, false},
        {0x80000002u, Resolution::stored_record, 1, true},
        {0, Resolution::null, std::nullopt, false},
        {0x80000000u, Resolution::null, std::nullopt, true},
        {0xFFFFFFFFu, Resolution::sentinel, std::nullopt, true},
        {50, Resolution::unresolved, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SegmentFraming s = segment_of("PmDcSegmentType", {{kOpaqueClass, hex("00")},
                                                          {kEndClass, end_payload()},
                                                          {kLabelBindingClass, label_binding_payload(c.word)}});
        ASSERT_TRUE(observe(s).ok());
        const PartRecordReference& ref = s.records[2].references.back();
        EXPECT_EQ(ref.name, "label_reference");
        EXPECT_EQ(ref.value, c.word);
        EXPECT_EQ(word(ref.resolution), word(c.resolution));
        EXPECT_EQ(ref.target_ordinal, c.target);
        EXPECT_EQ(ref.high_bit, c.high_bit);
        if (c.target) {
            EXPECT_EQ(ref.target_class, s.records[*c.target].class_id);
        }
        // The label reference sits right after the 26-byte record header.
        EXPECT_EQ(ref.source.start_offset, s.records[2].payload_source.start_offset + 26);
    }
}

TEST(PartRecords, KernelCarrierIsSummarised) {
    SegmentFraming s = segment_of("PmBrepSegmentType",
                                  {{kGeometryClass, geometry_payload(2)}, {kCarrierClass, carrier(carrier_layout())}});
    std::uint64_t work = 1000000;
    ASSERT_TRUE(observe_part_records(s, Limits::hard(), work).ok());
    const PartRecordFraming& r = s.records[1];
    ASSERT_TRUE(r.kernel);
    const PartKernelObservation& k = *r.kernel;
    const std::uint64_t start = r.payload_source.start_offset;
    // The SAB data starts 14 bytes into the payload and ends 18 bytes before its end. The digest
    // covers those bytes only.
    EXPECT_EQ(k.kernel_source.start_offset, start + 14);
    EXPECT_EQ(k.kernel_source.end_offset, start + r.payload.size() - 18);
    const ByteView sab = ByteView(r.payload).subspan(14, r.payload.size() - 32);
    EXPECT_EQ(k.kernel_sha256, sha256_hex(sab));
    EXPECT_EQ(k.table_source.end_offset, k.kernel_source.end_offset);  // no history section
    EXPECT_FALSE(k.history_source);
    EXPECT_EQ(k.save_version, 23200u);
    EXPECT_EQ(k.integer_width, 4);
    EXPECT_EQ(k.units_scale, 10.0);
    EXPECT_EQ(k.header_strings[0], "tarn-well");
    // asmheader, body, lump, shell, face, loop, coedge, edge, vertex, point, plane-surface, ellipse-curve
    std::uint64_t total = 0;
    for (const auto& [type, n] : k.type_counts) total += n;
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(k.type_counts.at("body"), 1u);
    ASSERT_EQ(k.bodies.size(), 1u);
    EXPECT_EQ(k.bodies[0].index, 1u);
    ASSERT_EQ(k.entities.size(), 12u);
    for (const KernelEntity& e : k.entities) {
        EXPECT_GE(e.source.start_offset, k.table_source.start_offset);
        EXPECT_LE(e.source.end_offset, k.kernel_source.end_offset);
    }
    // Each of the twelve entities costs one unit of work.
    EXPECT_EQ(work, 1000000u - 12);
    // The geometry record's kernel reference finds the carrier.
    const PartRecordReference& kernel_ref = s.records[0].references.back();
    EXPECT_EQ(kernel_ref.name, "kernel_reference");
    EXPECT_EQ(kernel_ref.target_ordinal, 1u);
    EXPECT_EQ(kernel_ref.target_class, std::string(kCarrierClass));
    // The trailer references, after the SAB data.
    EXPECT_EQ(r.references.size(), 2u);
    EXPECT_EQ(r.references[0].name, "carrier_self_reference");
    EXPECT_EQ(r.references[0].target_ordinal, 1u);
    EXPECT_EQ(r.references[1].resolution, Resolution::null);
}

TEST(PartRecords, KernelWithHistoryHasItsTableEndAtTheHistory) {
    testkit::CarrierLayout layout = carrier_layout();
    layout.sab = testkit::solid_with_history_sab();
    SegmentFraming s = one_record("PmBrepSegmentType", kCarrierClass, carrier(layout));
    ASSERT_TRUE(observe(s).ok());
    const auto& k = s.records[0].kernel;
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->history_source);
    // With history, the entity table ends where the history begins, and the history runs to the
    // end of the kernel data.
    EXPECT_EQ(k->table_source.end_offset, k->history_source->start_offset);
    EXPECT_EQ(k->history_source->end_offset, k->kernel_source.end_offset);
    EXPECT_LT(k->table_source.start_offset, k->table_source.end_offset);
}

TEST(PartRecords, AProfileMismatchIsFoundAfterTheEntitiesWereCharged) {
    SegmentFraming s = one_record("PmBrepSegmentType", kCarrierClass, carrier_with_sab_version(22700));
    std::uint64_t work = 1000;
    ASSERT_TRUE(observe_part_records(s, Limits::hard(), work).ok());
    EXPECT_EQ(s.records[0].layout_status, LayoutStatus::unavailable);
    // Work was spent on the entities before the save version was checked and refused.
    EXPECT_LT(work, 1000u);
}

TEST(PartRecords, ASpentWorkBudgetEndsTheCallAfterTheRecordThatSpentIt) {
    // The carrier's twelve entities spend a budget of exactly twelve.
    SegmentFraming s = segment_of("PmBrepSegmentType",
                                  {{kGeometryClass, geometry_payload(2)}, {kCarrierClass, carrier(carrier_layout())}});
    std::uint64_t work = 12;
    Status st = observe_part_records(s, Limits::hard(), work);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error_text(), "part observation work limit exhausted");
    // The carrier's twelve entities spend all twelve units. The carrier is still observed, and the
    // call fails only afterwards.
    EXPECT_EQ(s.records[1].layout_status, LayoutStatus::observed_layout);
    EXPECT_EQ(s.records[0].layout_status, LayoutStatus::observed_layout);

    // A budget already at 0 stops the call after the first record, observed or not.
    SegmentFraming t = segment_of("PmDcSegmentType", {{kOpaqueClass, hex("00")}, {kEndClass, end_payload()}});
    std::uint64_t none = 0;
    EXPECT_FALSE(observe_part_records(t, Limits::hard(), none).ok());
    // The end record stays unsupported, meaning it was never observed. Observed in a PmDc segment,
    // it would have an observed layout.
    EXPECT_EQ(t.records[1].layout_status, LayoutStatus::unsupported);

    // Too few records for the carrier's entities: the SAB reader refuses, the call goes on.
    SegmentFraming u = one_record("PmBrepSegmentType", kCarrierClass, carrier(carrier_layout()));
    std::uint64_t few = 5;
    EXPECT_TRUE(observe_part_records(u, Limits::hard(), few).ok());
    // Five units cannot cover twelve entities. The record becomes unavailable, but the call itself
    // succeeds.
    EXPECT_EQ(u.records[0].layout_status, LayoutStatus::unavailable);
}

}  // namespace
}  // namespace plenwick::part

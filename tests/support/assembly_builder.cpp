/*
 * Builds assembly test documents by encoding identity and placement records byte by byte. A
 * placement's matrix goes into a compact transform, where unit and zero elements are kept as bit
 * masks and only the other elements are written as doubles. Each record list is wrapped in a
 * segment whose type table holds that record's class GUID. The segments and a /UFRxDoc stream then
 * go to build_document. placed_assembly fills a layout with n matching identity and placement
 * pairs, and build_assembly turns any AssemblyLayout into file bytes, using layout.segments
 * instead of the generated segments when it is set.
 */
#include "support/assembly_builder.hpp"

#include <cmath>

#include "assembly/stream_span.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::assembly {

namespace {

// Writes a u32 count of UTF-16 units, not bytes, and then each unit; u"DCx" gives the count 3
// followed by three u16 values.
void text16(ByteBuilder& b, std::u16string_view text) {
    b.u32(static_cast<std::uint32_t>(text.size()));
    for (char16_t unit : text) b.u16(unit);
}

}  // namespace

GuidBytes identity_class() { return guid_bytes("604d8790d011f8d10008cabc0663dc09"); }
GuidBytes placement_class() { return guid_bytes("07d0d0b9d4112d5f6000f8830e73fcb0"); }
GuidBytes placement_class_alt() { return guid_bytes("a26371cad011b2d30008bfbb21eddc09"); }

// Each of the 16 slots owns bit 1 << slot. A value of 1.0 sets only its unit bit, -1.0 sets both
// bits, and +0.0 sets only its sign_zero bit. A value of -0.0, or any other value, sets neither
// bit and is stored as a double. For the identity matrix, the four 1.0 slots go into unit and the
// twelve +0.0 slots into sign_zero, so only the two masks are written: 4 bytes, or 8 with the
// prefix.
Bytes compact_transform(const CompactTransformLayout& layout) {
    std::uint16_t unit = 0, sign_zero = 0;
    for (int slot = 0; slot < 16; ++slot) {
        const double v = layout.matrix.values[slot];
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << slot);
        if (v == 1.0) unit |= bit;
        else if (v == -1.0) unit |= bit, sign_zero |= bit;
        else if (v == 0.0 && !std::signbit(v)) sign_zero |= bit;
    }
    // An override replaces the computed mask, and the loop below reads the overridden masks. A
    // slot cleared from both masks is therefore written as a double even when its value is 1.0 or
    // 0.0.
    unit = layout.unit_mask.value_or(unit);
    sign_zero = layout.sign_zero_mask.value_or(sign_zero);
    ByteBuilder b;
    if (layout.prefix) b.u32(515);
    b.u16(unit).u16(sign_zero);
    for (int slot = 0; slot < 16; ++slot)
        if (!((unit >> slot) & 1) && !((sign_zero >> slot) & 1)) b.f64(layout.matrix.values[slot]);
    return b.take();
}

Bytes identity_record(const IdentityRecordLayout& s) {
    ByteBuilder b;
    b.u32(s.header_value).u16(s.header_id).u32(s.next_reference).u32(s.flags).u32(s.header_extension);
    b.u32(s.owner_reference).u32(s.node_index).u32(s.state[0]).u32(s.state[1]);
    b.u32(s.constants[0]).u32(s.constants[1]).u32(s.ordinal_key).u32(s.constants[2]);
    // The count defaults to the number of references, but an override can make it disagree with
    // the references actually written.
    const std::uint32_t count = s.related_count.value_or(static_cast<std::uint32_t>(s.related_references.size()));
    b.u32(count);
    // The metadata words and the references are written only for a nonzero count. An overridden
    // count of 0 therefore drops any references, and a nonzero count with no references writes the
    // metadata alone.
    if (count > 0) {
        b.u32(s.related_metadata[0]).u32(s.related_metadata[1]);
        for (std::uint32_t r : s.related_references) b.u32(r);
    }
    b.u32(s.child_reference).u16(s.trailer_word).u32(s.occurrence_id);
    text16(b, s.label);
    b.u16(s.final_word);
    // Trailing bytes are appended as given, after the label and final word.
    b.raw(s.extra);
    return b.take();
}

Bytes placement_record(const PlacementRecordLayout& s) {
    ByteBuilder b;
    b.u32(s.first_word).u16(s.header_id).u32(s.owner_reference).u32(s.attribute_reference).u8(s.state);
    b.raw(compact_transform(s.transform));
    b.u8(s.branch).u8(s.graphics_state).u32(s.occurrence_id);
    text16(b, s.label);
    b.u16(s.final_word).u32(s.graphics_index).u32(s.object_reference);
    // The occurrence ID is written a second time here unless repeated_occurrence_id gives a
    // different value.
    b.u32(s.repeated_occurrence_id.value_or(s.occurrence_id));
    b.raw(s.suffix);
    return b.take();
}

// Each record's type_word is its index into `classes`, which becomes the type table in the same
// order.
rse::SegmentLayout record_segment(std::string name, std::string type_name, std::uint8_t id_seed,
                                std::vector<GuidBytes> classes,
                                const std::vector<std::pair<std::uint8_t, Bytes>>& records) {
    rse::SegmentLayout s;
    s.name = std::move(name);
    s.type_name = std::move(type_name);
    s.segment_id = rse::guid_from_seed(id_seed);
    for (const GuidBytes& g : classes) s.type_table.push_back({g});
    for (const auto& [index, payload] : records) {
        rse::BulkRecordLayout r;
        r.type_word = index;
        r.payload = payload;
        s.records.push_back(std::move(r));
    }
    return s;
}

std::vector<rse::SegmentLayout> record_segments(const std::vector<IdentityRecordLayout>& identities,
                                              const std::vector<PlacementRecordLayout>& placements) {
    std::vector<std::pair<std::uint8_t, Bytes>> id_records, placement_records;
    // Every record uses class index 0, the only class in the type table of its segment.
    for (const IdentityRecordLayout& r : identities) id_records.emplace_back(0, identity_record(r));
    for (const PlacementRecordLayout& r : placements) placement_records.emplace_back(0, placement_record(r));
    return {record_segment("AmDCSegment", "AmDcSegmentType", 0x50, {identity_class()}, id_records),
            record_segment("AmGRxSegment", "AmGRxSegmentType", 0x58, {placement_class()}, placement_records)};
}

// Occurrence IDs run from 1 to n, and n = 0 gives empty record lists. For i = 3, the rotation
// block is set and the translation column is (3, 6, -3).
AssemblyLayout placed_assembly(std::uint32_t n) {
    AssemblyLayout layout;
    layout.ufrx = ufrx::assembly_ufrx(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        IdentityRecordLayout id;
        id.occurrence_id = i;
        id.ordinal_key = i;
        layout.identities.push_back(id);
        PlacementRecordLayout p;
        p.occurrence_id = i;
        PlacementMatrix& m = p.transform.matrix;
        // Only the upper-left 2x2 block changes, to [[0, -1], [1, 0]]; the other elements keep
        // their identity values.
        if (i % 3 == 0) {  // a quarter turn about z
            m.at(0, 0) = 0.0, m.at(0, 1) = -1.0, m.at(1, 0) = 1.0, m.at(1, 1) = 0.0;
        }
        m.at(0, 3) = i;
        m.at(1, 3) = 2.0 * i;
        m.at(2, 3) = -static_cast<double>(i);
        layout.placements.push_back(std::move(p));
    }
    return layout;
}

DocumentLayout part_with_ufrx() {
    DocumentLayout layout;
    layout.kind = DocumentKind::part;
    layout.extra_streams.emplace_back(std::string(plenwick::assembly::kUfrxStreamPath),
                                      ufrx::build_ufrx(ufrx::part_ufrx()));
    return layout;
}

Bytes build_assembly(const AssemblyLayout& layout) {
    DocumentLayout doc;
    doc.kind = layout.kind;
    doc.databases = layout.databases;
    // value_or evaluates its argument first, so the record segments are built even when an
    // override replaces them.
    doc.segments = layout.segments.value_or(record_segments(layout.identities, layout.placements));
    // With ufrx_stream off there is no /UFRxDoc. Otherwise it comes before the caller's extra
    // streams, which keep their order.
    if (layout.ufrx_stream)
        doc.extra_streams.emplace_back(std::string(plenwick::assembly::kUfrxStreamPath), ufrx::build_ufrx(layout.ufrx));
    for (const auto& extra : layout.extra_streams) doc.extra_streams.push_back(extra);
    return build_document(doc);
}

}  // namespace plenwick::testkit::assembly

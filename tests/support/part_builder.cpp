/*
 * Lays out the typed record payloads of a schema-31 part field by field and turns part layouts
 * into document bytes. Each payload function writes little builders in stored order, most of them
 * behind record_header's common header; dc_records and brep_records fill two segments with one
 * record of each class. segment_spec gives each distinct class a type index by its first
 * appearance, and build_framed_part swaps those segments into a part DocumentLayout, adding
 * registry and revision table streams where needed, before build_document makes the bytes.
 */
#include "support/part_builder.hpp"

#include <algorithm>

#include "base/hex.hpp"
#include "storage/rse/storage_name.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit::part {

using rse::guid_from_seed;

namespace {

// Dereferences without checking, so every class_id given to segment_spec must be valid GUID text.
GuidBytes class_guid(std::string_view text) { return *parse_guid(text); }

}  // namespace

// Form A is 4+2+4+4+4+4 = 22 bytes plus word_22, giving 26; form B writes two words in place of
// word_22, giving 30.
Bytes record_header(const RecordHeader& h) {
    ByteBuilder b;
    b.u32(h.state).u16(h.id).u32(h.next).u32(h.flags).u32(h.word_14).u32(h.context);
    if (h.parent_sibling) {
        b.u32(h.parent_sibling->first).u32(h.parent_sibling->second);
    } else {
        b.u32(h.word_22);
    }
    return b.take();
}

// An empty list is just marker and zero count, 8 bytes; {3, 4} adds the two words and the
// references, 8+8+8 = 24 bytes.
Bytes reference_list(const std::vector<std::uint32_t>& references, std::uint32_t marker) {
    ByteBuilder b;
    b.u32(marker).u32(static_cast<std::uint32_t>(references.size()));
    if (references.empty()) return b.take();
    b.u32(0x11).u32(0x22);
    for (auto r : references) b.u32(r);
    return b.take();
}

Bytes text16(std::string_view ascii) {
    ByteBuilder b;
    // The count is in characters, not bytes: "Part1" gives a 4-byte count and 10 bytes of text, 14
    // in all.
    b.u32(static_cast<std::uint32_t>(ascii.size()));
    // Casting through uint8_t keeps bytes above 0x7F from sign-extending into the high half of the
    // code unit.
    for (char c : ascii) b.u16(static_cast<std::uint8_t>(c));
    return b.take();
}

Bytes document_payload(std::string_view name, std::string_view result_segment) {
    ByteBuilder b;
    // Own prefix: state, id, next reference, flags, word 14.
    b.u32(1).u16(7).u32(2).u32(0).u32(0);
    GuidBytes doc_class = guid_from_seed(0x90);
    b.raw(ByteView(doc_class.data(), doc_class.size()));
    b.raw(text16(name));
    b.raw(reference_list({3, 4}));
    b.u32(10).u32(11).u32(12);
    b.u32(4).u32(6);    // root, unit record
    b.u32(13).u32(14);
    b.u32(0);           // application: null
    b.u32(15);
    b.u32(4).u32(5).u32(4);  // root repeat, end, body binding
    b.u32(16);
    b.u32(0x80000000u).u32(4);  // helper: null with the high bit, body root
    b.raw(text16(result_segment));
    b.f64(1.0);
    b.u32(17);
    return b.take();
}

Bytes context_payload(const std::vector<std::uint32_t>& members, ByteView suffix) {
    ByteBuilder b;
    // The same 18-byte own prefix as the document record, with id 8 and next reference 3.
    b.u32(1).u16(8).u32(3).u32(0).u32(0);
    b.u32(1);  // context reference: the document
    b.raw(reference_list(members));
    b.raw(suffix);
    return b.take();
}

Bytes feature_payload(const std::vector<std::uint32_t>& references) {
    ByteBuilder b;
    // The default RecordHeader is form A, so these payloads start with 26 header bytes.
    b.raw(record_header({}));
    b.u32(20).u32(21);
    b.raw(reference_list(references));
    b.u32(22);
    return b.take();
}

Bytes body_payload(std::uint32_t word_30, std::uint32_t word_34) {
    ByteBuilder b;
    b.raw(record_header({}));
    b.u32(30).u32(word_30).u32(word_34);
    return b.take();
}

Bytes end_payload() {
    ByteBuilder b;
    b.raw(record_header({}));
    b.u32(40);
    return b.take();
}

Bytes property_payload(double number, std::uint8_t boolean) {
    ByteBuilder b;
    b.raw(record_header({}));
    b.u32(50).u32(51).f64(number).u8(boolean);
    return b.take();
}

Bytes label_binding_payload(std::uint32_t label_reference) {
    ByteBuilder b;
    b.raw(record_header({}));
    b.u32(label_reference);
    return b.take();
}

Bytes feature_label_payload() {
    ByteBuilder b;
    b.raw(record_header({}));
    b.u32(60).u32(61).u8(62);
    return b.take();
}

Bytes label_payload(std::string_view label) {
    RecordHeader h;
    // Form B with parent 3 and an all-ones sibling word makes the label's header 30 bytes.
    h.parent_sibling = std::pair{3u, 0xFFFFFFFFu};
    ByteBuilder b;
    b.raw(record_header(h));
    b.u32(70);
    b.raw(reference_list({3, 4, 8}));
    b.raw(text16(label));
    GuidBytes g = guid_from_seed(0x70);
    b.raw(ByteView(g.data(), g.size()));
    return b.take();
}

Bytes geometry_payload(std::uint32_t kernel_reference, std::uint32_t schema) {
    ByteBuilder b;
    // Geometry also skips record_header; dc_records passes kernel reference 0 and brep_records
    // passes 2.
    b.u32(1).u16(9).u32(80).u8(1).u32(kernel_reference).u32(81).u32(schema);
    return b.take();
}

CarrierLayout carrier_layout() {
    CarrierLayout c;
    c.schema = 44;
    c.selected_key = 2;       // itself (ordinal 1)
    c.history_reference = 0;  // null
    return c;
}

// Each revision is a 16-byte id, a word and a marker; only marker 0xFFFF adds the selector byte
// and 16, 8 or no zero bytes. framed_part's two revisions give 22 and 22+1+8 = 31 bytes, so the
// table is 8+22+31 = 61 bytes.
Bytes revision_table(const std::vector<RevisionLayout>& revisions, std::uint32_t version) {
    ByteBuilder b;
    b.u32(version).u32(static_cast<std::uint32_t>(revisions.size()));
    for (const auto& r : revisions) {
        b.raw(ByteView(r.id.data(), r.id.size())).u32(r.word).u16(r.marker);
        if (r.marker != 0xFFFF) continue;
        b.u8(r.selector);
        b.zeros(r.selector == 0 ? 16 : r.selector == 1 ? 8 : 0);
    }
    return b.take();
}

std::vector<PartRecord> dc_records() {
    const Bytes suffix = hex("aa bb cc");
    std::vector<PartRecord> records{
        {std::string(kDocumentClass), document_payload(), {}},
        {std::string(kContextClass), context_payload({3, 4}, suffix), {}},
        {std::string(kFeatureClass), feature_payload(), {}},
        {std::string(kBodyClass), body_payload(0xC20, 10), {}},
        {std::string(kEndClass), end_payload(), {}},
        {std::string(kPropertyClass), property_payload(2.5, 1), {}},
        {std::string(kLabelBindingClass), label_binding_payload(9), {}},
        {std::string(kFeatureLabelClass), feature_label_payload(), {}},
        {std::string(kLabelClass), label_payload("Extrusion1"), {}},
        {std::string(kGeometryClass), geometry_payload(0), {}},
        {std::string(kOpaqueClass), hex("01 02 03 04 05"), {}},
    };
    // Only the document record carries trailer references: owner 2 and an all-ones peer.
    records[0].trailer.references = {{"owner", 2}, {"peer", 0xFFFFFFFFu}};
    return records;
}

std::vector<PartRecord> brep_records() {
    return {
        {std::string(kGeometryClass), geometry_payload(2), {}},
        {std::string(kCarrierClass), carrier_payload(carrier_layout(), 31), {}},
    };
}

FramedPartLayout framed_part() {
    // Everything but name, type, seed and records keeps PartSegmentLayout's defaults: major 31,
    // zstd Meta and bulk bodies, six zero bytes after the terminal marker.
    auto segment = [](std::string name, std::string type, std::uint8_t seed, std::vector<PartRecord> records) {
        PartSegmentLayout s;
        s.name = std::move(name);
        s.type_name = std::move(type);
        s.id_seed = seed;
        s.records = std::move(records);
        return s;
    };
    // One opaque record keeps each of these segments non-empty while they carry no typed content.
    const std::vector<PartRecord> one_opaque{{std::string(kOpaqueClass), hex("00 01"), {}}};
    FramedPartLayout layout;
    layout.segments = {
        segment("PmDCSegment", "PmDcSegmentType", 0x30, dc_records()),
        segment("PmGRxSegment", "PmGRxSegmentType", 0x40, one_opaque),
        segment("PmBRxSegment", "PmBRxSegmentType", 0x50, one_opaque),
        segment("PmAppSegment", "PmAppSegmentType", 0x60, {}),
        segment("PmBRepSegment", "PmBrepSegmentType", 0x10, brep_records()),
        segment("NotebookSegment", "NotebookSegmentType", 0x70, one_opaque),
        segment("PmResultSegment", "PmResultSegmentType", 0x80, one_opaque),
        segment("FWxDesignViewManager", "FWxDesignViewManagerType", 0x90, one_opaque),
    };
    layout.revisions = std::vector<RevisionLayout>{
        {guid_from_seed(0xB0), 7, 1, 0},
        {guid_from_seed(0xC0), 9, 0xFFFF, 1},
    };
    return layout;
}

rse::SegmentLayout segment_spec(const PartSegmentLayout& layout) {
    rse::SegmentLayout s;
    s.name = layout.name;
    s.type_name = layout.type_name;
    s.segment_id = guid_from_seed(layout.id_seed);
    s.major = layout.major;
    s.codec = layout.bulk_codec;
    s.meta_codec = layout.meta_codec;
    s.after_terminal = layout.after_terminal;
    std::vector<std::string> classes;
    // Classes are listed by first appearance, and the position becomes the type index; dc_records'
    // eleven distinct classes get indices 0 to 10, the same as their ordinals.
    for (const PartRecord& r : layout.records) {
        if (std::ranges::find(classes, r.class_id) == classes.end()) classes.push_back(r.class_id);
    }
    for (const std::string& c : classes) {
        rse::TypeRecordLayout t;
        t.guid = class_guid(c);
        s.type_table.push_back(t);
    }
    for (const PartRecord& r : layout.records) {
        rse::BulkRecordLayout b;
        // The find always succeeds because the loop above added every record's class.
        b.type_word = static_cast<std::uint32_t>(std::ranges::find(classes, r.class_id) - classes.begin());
        b.payload = r.payload;
        b.trailer = r.trailer;
        s.records.push_back(std::move(b));
    }
    return s;
}

// The built stream at path is dropped and the given bytes are added under the same path, so this
// also adds a stream where none was built.
void replace_stream(FramedPartLayout& layout, std::string path, Bytes bytes) {
    layout.document.omitted_streams.push_back(path);
    layout.document.extra_streams.emplace_back(std::move(path), std::move(bytes));
}

Bytes build_framed_part(const FramedPartLayout& layout) {
    // Works on a copy, so the caller's layout and its document are not changed.
    DocumentLayout doc = layout.document;
    doc.kind = DocumentKind::part;
    doc.segments.clear();
    for (const PartSegmentLayout& s : layout.segments) doc.segments.push_back(segment_spec(s));
    if (layout.segments.empty()) {
        // An empty segment list would give the kind's usual segments.
        doc.registry = false;
        // With the registry turned off, an empty registry stream is added in its place so the
        // segment list stays empty.
        doc.extra_streams.emplace_back(std::string(plenwick::rse::kSegmentRegistryPath), rse::registry_stream({}));
    }
    if (layout.revisions)
        doc.extra_streams.insert(doc.extra_streams.begin(),
                                 {std::string(plenwick::rse::kRevisionTablePath), revision_table(*layout.revisions)});
    return build_document(doc);
}

}  // namespace plenwick::testkit::part

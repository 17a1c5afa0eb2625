/*
 * Builds kernel carrier payloads, B-rep segment layouts and two small SAB bodies for part
 * fixtures. carrier_payload writes a carrier's fields in a fixed order and, when no SAB is given,
 * uses the small solid at the save version that supported_sab_version pairs with the segment's
 * major. brep_segment puts each carrier in a record of type 1 after an optional record of type 0,
 * matching the order brep_type_table returns.
 */
#include "support/kernel_builder.hpp"

#include "support/sab_fixtures.hpp"
#include "support/testkit.hpp"

namespace plenwick::testkit {

namespace {

constexpr GuidBytes kKernelClass{0x5c, 0x59, 0x45, 0xf6, 0xd5, 0x11, 0x33, 0x13,
                                 0x10, 0x00, 0x60, 0xa6, 0xbb, 0xa6, 0x47, 0xb5};
// These type words are indices into brep_type_table's vector and stay right only while that vector
// keeps the other class first and the kernel class second.
constexpr std::uint32_t kOtherType = 0;
constexpr std::uint32_t kKernelType = 1;

}  // namespace

// Any major outside the five listed falls to the default; for example major 31 gives 23200.
std::uint32_t supported_sab_version(std::uint8_t major) {
    switch (major) {
        case 19: return 22000;
        case 25: return 22600;
        case 26: return 22700;
        case 28: return 22900;
        default: return 23200;
    }
}

Bytes carrier_payload(const CarrierLayout& layout, std::uint8_t major) {
    // A set payload is returned as is, so every other field and the major are ignored.
    if (layout.payload) return *layout.payload;
    ByteBuilder b;
    b.u32(layout.state).u16(layout.kind).u32(layout.value).u32(layout.schema);
    b.raw(layout.sab ? *layout.sab : small_solid_sab(SabSignatureKind::Asm4, supported_sab_version(major)));
    b.u32(layout.selected_key).u8(layout.enabled).u32(layout.delta_state);
    // The footer is 4+1+4 bytes, then this optional byte, then 4+4: 17 bytes below major 23, 18
    // from major 23 on.
    if (major >= 23) b.u8(layout.padding);
    b.u32(layout.history_reference).u32(layout.terminator);
    return b.take();
}

std::vector<rse::TypeRecordLayout> brep_type_table() {
    rse::TypeRecordLayout other;
    other.guid = rse::guid_from_seed(0xA0);
    rse::TypeRecordLayout kernel;
    kernel.guid = kKernelClass;
    return {other, kernel};
}

rse::SegmentLayout brep_segment(const BrepSegmentLayout& layout) {
    rse::SegmentLayout s;
    s.name = layout.name;
    s.type_name = "PmBrepSegmentType";
    s.segment_id = rse::guid_from_seed(layout.id_seed);
    s.major = layout.major;
    // Only major 31 gets zstd bodies; every other major gets zlib.
    s.codec = layout.major == 31 ? rse::Codec::zstd : rse::Codec::zlib;
    s.type_table = brep_type_table();
    // The leading record has a fixed four-byte payload and type 0, which shifts each carrier's
    // ordinal up by one.
    if (layout.leading_other_record) s.records.push_back({kOtherType, Bytes{1, 2, 3, 4}, std::nullopt, {}});
    for (const CarrierLayout& c : layout.carriers)
        s.records.push_back({kKernelType, carrier_payload(c, layout.major), std::nullopt, {}});
    return s;
}

Bytes delta_state_first_sab() {
    SabHeaderFields header;
    header.flags = 3;
    SabEncoder e;
    e.header(header);
    // The delta_state record comes straight after the header with no asmheader call, unlike
    // solid_with_history_sab.
    e.record("delta_state").integer(1).end();
    return e.end_marker().take();
}

Bytes solid_with_history_sab(std::uint32_t save_version) {
    SabHeaderFields header;
    header.save_version = save_version;
    header.flags = 3;
    SabEncoder e;
    e.header(header).asmheader();
    e.record("body", -1, 0).ref(-1).ref(-1).ref(-1).ref(-1).end();
    // The history section is appended after the body record, so the solid stays readable in front
    // of it.
    return e.history("delta_state").take();
}

}  // namespace plenwick::testkit

/*
 * Classifies assembly segments and their record classes, then parses the binary payloads of
 * occurrence identity and placement records into structs. A segment type name maps to a segment
 * kind, and the pair of segment kind and class GUID maps to a record kind through a fixed table;
 * callers then pick the matching reader. Each reader walks one StructReader through the payload in
 * a fixed field order and checks constant markers, labels and trailer words. The first read or
 * check failure is returned unchanged. On success the record takes ownership of its
 * AssemblyRecordSource as evidence.
 */
#include <algorithm>

#include "assembly/expect_value.hpp"
#include "assembly/segment_records.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::assembly {

namespace {

constexpr std::uint16_t kIdentityTrailerWord = 0x0200;
// Caps the related-reference count even when the caller's max_records is larger.
constexpr std::uint64_t kMaxRelatedReferences = 65536;
// A first word equal to this value marks an optional four-byte prefix ahead of the compact
// transform's masks.
constexpr std::uint32_t kTransformPrefix = 515;
constexpr std::string_view kIdentityLabel = "DCx";
constexpr std::string_view kPlacementLabel = "GRx";

// One row of the classification table: a record of class `guid` inside a segment of kind `segment`
// is of kind `kind`.
struct RecordClass {
    AssemblySegmentKind segment;
    GuidBytes guid;
    AssemblyRecordKind kind;
};

// Two placement rows share a segment kind with different GUIDs, so either class inside a placement
// segment is read as a placement record.
constexpr RecordClass kRecordClasses[] = {
    {AssemblySegmentKind::identity,
     {0x60, 0x4d, 0x87, 0x90, 0xd0, 0x11, 0xf8, 0xd1, 0x00, 0x08, 0xca, 0xbc, 0x06, 0x63, 0xdc, 0x09},
     AssemblyRecordKind::identity},
    {AssemblySegmentKind::placement,
     {0x07, 0xd0, 0xd0, 0xb9, 0xd4, 0x11, 0x2d, 0x5f, 0x60, 0x00, 0xf8, 0x83, 0x0e, 0x73, 0xfc, 0xb0},
     AssemblyRecordKind::placement},
    {AssemblySegmentKind::placement,
     {0xa2, 0x63, 0x71, 0xca, 0xd0, 0x11, 0xb2, 0xd3, 0x00, 0x08, 0xbf, 0xbb, 0x21, 0xed, 0xdc, 0x09},
     AssemblyRecordKind::placement},
};

// Reads one string with read_str16 and fails with `failure` as the error text when it differs from
// `label`.
Status expect_label(StructReader& r, std::string_view label, std::string_view failure) {
    PW_ASSIGN_OR_RETURN(std::string text, r.read_str16());
    if (text != label) return Error(std::string(failure));
    return Ok{};
}

}  // namespace

// Only exact, case-sensitive matches count; any other name, including an empty one, is other.
AssemblySegmentKind assembly_segment_kind(std::string_view type_name) {
    if (type_name == "AmDcSegmentType") return AssemblySegmentKind::identity;
    if (type_name == "AmGRxSegmentType") return AssemblySegmentKind::placement;
    return AssemblySegmentKind::other;
}

// Scans kRecordClasses linearly, and the first row matching both segment kind and GUID wins. No
// match, or a segment kind with no rows such as other, gives none.
AssemblyRecordKind assembly_record_kind(AssemblySegmentKind segment, const GuidBytes& class_guid) {
    for (const RecordClass& c : kRecordClasses)
        if (c.segment == segment && c.guid == class_guid) return c.kind;
    return AssemblyRecordKind::none;
}

Result<OccurrenceIdentityRecord> read_occurrence_identity(ByteView payload, AssemblyRecordSource source,
                                                          std::uint64_t max_records) {
    StructReader r(payload);
    OccurrenceIdentityRecord rec;
    PW_ASSIGN_OR_RETURN(rec.header_value, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.header_id, r.read_u16());
    PW_ASSIGN_OR_RETURN(rec.next_reference, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.flags, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.header_extension, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.owner_reference, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.node_index, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.state[0], r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.state[1], r.read_u32());
    PW_TRY(expect_u32(r, rse::kCountedListMarker));
    PW_TRY(expect_u32(r, 0));
    PW_ASSIGN_OR_RETURN(rec.ordinal_key, r.read_u32());
    PW_TRY(expect_u32(r, rse::kCountedListMarker));
    // The cap is the smaller of max_records and kMaxRelatedReferences: max_records 100 caps the
    // count at 100, and 1000000 caps it at 65536.
    PW_ASSIGN_OR_RETURN(std::uint32_t related, r.read_count(std::min(max_records, kMaxRelatedReferences)));
    // The two metadata words are present only when the list is non-empty, which is why
    // related_metadata stays unset for a count of zero.
    if (related > 0) {
        std::array<std::uint32_t, 2> metadata{};
        PW_ASSIGN_OR_RETURN(metadata[0], r.read_u32());
        PW_ASSIGN_OR_RETURN(metadata[1], r.read_u32());
        rec.related_metadata = metadata;
        // Reserve no more than the bytes present can fill.
        rec.related_references.reserve(std::min<std::uint64_t>(related, r.remaining() / 4));
        // Each read can still fail if the payload ends early, because the reserve only bounds
        // allocation. For example, related 1000 with 40 bytes left reserves 10.
        for (std::uint32_t i = 0; i < related; ++i) {
            PW_ASSIGN_OR_RETURN(std::uint32_t ref, r.read_u32());
            rec.related_references.push_back(ref);
        }
    }
    PW_ASSIGN_OR_RETURN(rec.child_reference, r.read_u32());
    // After the child reference come the trailer word, the occurrence id, the label and a 16-bit
    // 1, in that order. finish_structure is called only after all of them are consumed.
    PW_TRY(expect_u16(r, kIdentityTrailerWord));
    PW_ASSIGN_OR_RETURN(rec.occurrence_id, r.read_u32());
    PW_TRY(expect_label(r, kIdentityLabel, kInvalidIdentityLabel));
    PW_TRY(expect_u16(r, 1));
    PW_TRY(r.finish_structure());
    rec.evidence = std::move(source);
    return rec;
}

// Decodes 16 slots from two masks, one bit per slot. A set unit bit gives ±1, with the sign_zero
// bit choosing -1; a sign_zero bit alone gives 0; neither bit reads a stored f64. For example,
// unit_mask 0x0001 and sign_zero_mask 0x0002 give values[0]=1.0 and values[1]=0.0, and 14 doubles
// are read for the rest.
Result<CompactTransform> read_compact_transform(StructReader& r) {
    CompactTransform t;
    // The reader peeks here, so a first word other than the prefix is left in place and read as
    // the masks.
    PW_ASSIGN_OR_RETURN(std::uint32_t first, r.peek_u32());
    if (first == kTransformPrefix) {
        PW_TRY(r.skip_bytes(4));
        t.prefix = true;
    }
    PW_ASSIGN_OR_RETURN(t.unit_mask, r.read_u16());
    PW_ASSIGN_OR_RETURN(t.sign_zero_mask, r.read_u16());
    for (int slot = 0; slot < 16; ++slot) {
        const bool unit = (t.unit_mask >> slot) & 1;
        const bool sign_zero = (t.sign_zero_mask >> slot) & 1;
        double& element = t.matrix.values[slot];
        if (unit) element = sign_zero ? -1.0 : 1.0;
        else if (sign_zero) element = 0.0;
        else {
            PW_ASSIGN_OR_RETURN(element, r.read_f64());
        }
    }
    // Validation runs only after all 16 slots are filled, and a rejected matrix fails the whole
    // record.
    PW_TRY(validate_placement(t.matrix));
    return t;
}

// Unlike the identity reader, this one never calls finish_structure; any bytes after the repeated
// occurrence id are kept as the suffix span.
Result<OccurrencePlacementRecord> read_placement_record(ByteView payload, AssemblyRecordSource source) {
    StructReader r(payload);
    OccurrencePlacementRecord rec;
    PW_TRY(expect_u32(r, 0));
    PW_ASSIGN_OR_RETURN(rec.header_id, r.read_u16());
    PW_ASSIGN_OR_RETURN(rec.owner_reference, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.attribute_reference, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.state, r.read_u8());
    PW_ASSIGN_OR_RETURN(CompactTransform t, read_compact_transform(r));
    rec.transform_prefix = t.prefix;
    rec.encoding = {t.unit_mask, t.sign_zero_mask};
    rec.transform_cm = t.matrix;
    PW_ASSIGN_OR_RETURN(rec.branch, r.read_u8());
    PW_ASSIGN_OR_RETURN(rec.graphics_state, r.read_u8());
    PW_ASSIGN_OR_RETURN(rec.occurrence_id, r.read_u32());
    PW_TRY(expect_label(r, kPlacementLabel, kInvalidPlacementLabel));
    PW_TRY(expect_u16(r, 1));
    PW_ASSIGN_OR_RETURN(rec.graphics_index, r.read_u32());
    PW_ASSIGN_OR_RETURN(rec.object_reference, r.read_u32());
    // The occurrence id is stored twice, and the second copy must equal the first.
    PW_TRY(expect_u32(r, rec.occurrence_id));
    // The reader's position is added to source.payload.start, so the suffix covers the unread rest
    // in the same coordinates as the payload span. For example, start 1000 and position 60 give
    // 1060 up to the payload's end.
    rec.suffix = {source.payload.start + r.pos(), source.payload.end};
    rec.evidence = std::move(source);
    return rec;
}

}  // namespace plenwick::assembly

// In-memory drawings for the display readers: a referring sheet segment
// whose reference tables name records of one target segment.
#pragma once

#include "drawing/inventory.hpp"
#include "support/rse_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::drawing {

using testkit::ByteBuilder;
using testkit::rse::guid_from_seed;

constexpr std::uint8_t kReferring = 1, kTarget = 2;
constexpr std::uint8_t kSameRevision = 40, kOtherRevision = 41;

// The tag word of the record at `ordinal` in its own segment.
constexpr std::uint32_t tag(std::uint64_t ordinal) { return static_cast<std::uint32_t>(ordinal + 1) | 0x80000000u; }

// A decoded field with no stored position.
inline DrawingField f(std::string_view name, DrawingFieldValue v) { return {name, std::move(v), 0, 0}; }

inline MetaSectionEntry section(std::uint8_t tag, std::uint64_t count, Bytes bytes, std::uint64_t start) {
    MetaSectionEntry s;
    s.tag = tag;
    s.count = count;
    s.source = {make_origin("d.idw", "/RSeStorage/Mref", kInflatedStream), start, start + bytes.size()};
    s.bytes = std::move(bytes);
    return s;
}

inline DrawingRecord keyed_record(std::uint64_t ordinal, std::uint32_t flags, DrawingFieldValue object_id) {
    DrawingRecord r;
    r.ordinal = ordinal;
    r.source = {make_origin("d.idw", "/RSeStorage/Btarget", kInflatedStream), 1000 + ordinal * 10, 1008 + ordinal * 10};
    r.fields.push_back({"header_flags", std::vector<std::uint32_t>{flags}, 0, 0});
    r.fields.push_back({"object_id", std::move(object_id), 0, 0});
    return r;
}

// A referring sheet segment whose display references 1, 2, 3 name object
// keys (5, 7), (5, 8), (5, 9) of one target segment of `type`; table 8 holds
// revision `object_revision`, table 7 the target and `context_revision`.
struct ReferenceDrawing {
    DrawingInventory inventory;

    explicit ReferenceDrawing(std::string_view type = "DlSheetDlSegmentType", std::uint8_t object_revision = kSameRevision,
                              std::uint8_t context_revision = kSameRevision) {
        DrawingSegment referring;
        referring.id = guid_from_seed(kReferring);
        referring.kind = "DlSheetSmSegmentType";
        referring.major = 28;
        referring.status = SegmentStatus::framed;
        referring.meta.emplace();
        ByteBuilder t10, t8, t7;
        for (std::uint16_t id : {7, 8, 9}) t10.u16(0).u32(5).u16(id);
        t8.raw(guid_from_seed(object_revision)).u16(0).u16(0);
        t7.raw(guid_from_seed(kTarget)).raw(guid_from_seed(context_revision));
        referring.meta->sections.push_back(section(10, 3, t10.take(), 100));
        referring.meta->sections.push_back(section(8, 1, t8.take(), 200));
        referring.meta->sections.push_back(section(7, 1, t7.take(), 300));

        DrawingSegment target;
        target.id = guid_from_seed(kTarget);
        target.kind = std::string(type);
        target.major = 28;
        target.status = SegmentStatus::framed;
        target.records.push_back(keyed_record(0, 5, std::uint16_t{7}));
        target.records.push_back(keyed_record(1, 5, std::uint16_t{8}));
        target.records.push_back(keyed_record(2, 5, std::uint16_t{8}));
        target.records.push_back(keyed_record(3, 5, std::uint16_t{8}));
        target.records.push_back(keyed_record(4, 5, std::vector<std::uint32_t>{9}));
        inventory.segments.push_back(std::move(referring));
        inventory.segments.push_back(std::move(target));
    }
    DrawingSegment& referring() { return inventory.segments[0]; }
    DrawingSegment& target() { return inventory.segments[1]; }
};

}  // namespace plenwick::drawing

// A decoded drawing record: its class, where its payload lies, and the named
// fields its decoder read, each with the exact byte span it came from.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/struct_reader.hpp"
#include "drawing/field_profile.hpp"
#include "drawing/span_evidence.hpp"

namespace plenwick::drawing {

struct CompactTransform {
    std::array<double, 16> values{};
    bool prefixed = false;
    std::uint16_t unit_mask = 0;
    std::uint16_t sign_zero_mask = 0;

    bool operator==(const CompactTransform&) const = default;
};

// The seven value kinds, in their declared order: byte, text, f32 list, f64
// list, u32 list, u16, transform.
using DrawingFieldValue = std::variant<std::uint8_t, std::string, std::vector<float>, std::vector<double>,
                                       std::vector<std::uint32_t>, std::uint16_t, CompactTransform>;

// A field's span is the record's evidence narrowed to these offsets, which
// count bytes of the inflated bulk stream.
struct DrawingField {
    std::string_view name;  // one of the decoders' fixed names
    DrawingFieldValue value;
    std::uint64_t start_offset = 0;
    std::uint64_t end_offset = 0;
};

// What a record's segment tells its decoder: the Meta type table (stored
// class GUIDs by type index) and the segment major.
struct SegmentDecodeInfo {
    std::span<const GuidBytes> types;
    std::uint8_t major = 0;
};

struct DrawingRecord {
    GuidBytes class_id{};
    SpanEvidence source;  // the payload in the inflated bulk stream
    std::vector<DrawingField> fields;
    std::string_view profile;         // the field profile's name
    std::string_view interpretation;  // one of the interpretation names
    std::uint64_t ordinal = 0;

    std::string class_id_text() const;
    Evidence field_evidence(const DrawingField& field) const {
        return source.narrow(field.start_offset, field.end_offset).materialize();
    }
};

// One record's decoding state. `payload_start` is the payload's offset in the
// inflated bulk stream: field spans are the cursor positions shifted by it.
struct RecordDecodeContext {
    const DrawingFieldProfile& profile;
    std::span<const GuidBytes> types;
    StructReader payload;
    std::uint64_t payload_start = 0;
    std::uint64_t& field_budget;
    std::vector<DrawingField> fields;
};

}  // namespace plenwick::drawing

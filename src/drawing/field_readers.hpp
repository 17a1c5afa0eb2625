// The readers every drawing record decoder is built from. Each reads at the
// record's cursor, charges the field-value budget, checks what it read and
// appends one named field with its exact span; a failure is one error text
// that the decoder returns unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "drawing/record.hpp"
#include "storage/rse/bulk_stream.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kNonFiniteField = "non-finite drawing field";
inline constexpr std::string_view kNonFiniteCompactField = "non-finite compact drawing field";
inline constexpr std::string_view kUnqualifiedReferenceList = "unqualified drawing reference list";
inline constexpr std::string_view kListCapacityBelowCount = "drawing list capacity below count";
inline constexpr std::string_view kUnqualifiedFieldLayout = "unqualified drawing field layout";
inline constexpr std::string_view kUnqualifiedPointTypeReference = "unqualified drawing point type reference";

inline constexpr std::uint32_t kOpenListTag = 0x30000003u;
inline constexpr std::uint32_t kTransformPrefixWord = 515;
inline constexpr std::uint64_t kMaxReferenceListCount = 65536;

Error drawing_error(std::string_view text);

// charge_work on the record's field-value budget.
Status charge_fields(RecordDecodeContext& ctx, std::uint64_t n);

void push_field(RecordDecodeContext& ctx, std::string_view name, DrawingFieldValue value, std::uint64_t start_cursor);
Status read_byte_field(RecordDecodeContext& ctx, std::string_view name);
Status read_u16_field(RecordDecodeContext& ctx, std::string_view name);
Status read_word_field(RecordDecodeContext& ctx, std::string_view name);
Status read_text_field(RecordDecodeContext& ctx, std::string_view name);
Status read_f32_list_field(RecordDecodeContext& ctx, std::string_view name, std::uint64_t count);
Status read_f64_list_field(RecordDecodeContext& ctx, std::string_view name, std::uint64_t count);
Status read_reference_list_field(RecordDecodeContext& ctx, std::string_view name);
Status read_transform_field(RecordDecodeContext& ctx);
// "header_flags", "object_id", "attribute_reference", "owner_reference" from
// the 26-byte prefix of display records.
Status read_object_header(RecordDecodeContext& ctx);
// A u32 naming the point class in the segment's type table; no field.
Result<std::uint32_t> read_point_type_reference(RecordDecodeContext& ctx);
// A fixed layout word; no field, no charge.
Status expect_u32(RecordDecodeContext& ctx, std::uint32_t expected);
// A byte that must equal `expected`, else `failure`; no field, no charge.
Status expect_u8(RecordDecodeContext& ctx, std::uint8_t expected, std::string_view failure);

}  // namespace plenwick::drawing

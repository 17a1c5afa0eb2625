/*
 * Reads typed fields from a record payload into the decode context. Each reader charges the field
 * budget, reads at the payload cursor and appends one named field. The field's span is the cursor
 * range made absolute by adding payload_start. Floating values with an all-ones exponent are
 * rejected. Compact transforms expand masked slots into sixteen doubles.
 */
#include "drawing/field_readers.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include "base/hex.hpp"
#include "drawing/class_ids.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {

namespace {

// The class a point type reference must name in the record's type table.
constexpr GuidBytes kPointClass = class_id("f27210c1-11d2-cda2-a000-56b6fcdbc7c9");

std::uint64_t cursor(const RecordDecodeContext& ctx) { return ctx.payload.pos(); }

template <class Float, class Bits>
bool finite_bits(Bits bits) {
    // For double, 52 mantissa bits give the exponent mask bits 52 to 62 once the sign bit is
    // cleared; for float, bits 23 to 30. An all-ones exponent means infinity or NaN.
    constexpr int kMantissa = std::numeric_limits<Float>::digits - 1;
    constexpr Bits kExponent = static_cast<Bits>(~Bits{0} << kMantissa) & static_cast<Bits>(~Bits{0} >> 1);
    return (bits & kExponent) != kExponent;
}

template <class Float, class Bits>
Status read_float_list(RecordDecodeContext& ctx, std::string_view name, std::uint64_t count) {
    // The whole list is charged before any byte is taken. The division test keeps count times the
    // element size from wrapping.
    PW_TRY(charge_fields(ctx, count));
    if (count > std::numeric_limits<std::uint64_t>::max() / sizeof(Float)) return drawing_error("length overflow");
    const std::uint64_t start = cursor(ctx);
    PW_ASSIGN_OR_RETURN(ByteView bytes, ctx.payload.take_bytes(count * sizeof(Float)));
    std::vector<Float> values(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        Bits bits = 0;
        for (std::size_t b = 0; b < sizeof(Bits); ++b)
            bits |= static_cast<Bits>(bytes[i * sizeof(Float) + b]) << (8 * b);
        // One non-finite element fails the whole field with nothing pushed, though its bytes were
        // already taken.
        if (!finite_bits<Float>(bits)) return drawing_error(kNonFiniteField);
        values[i] = std::bit_cast<Float>(bits);
    }
    push_field(ctx, name, std::move(values), start);
    return Ok{};
}

}  // namespace

Error drawing_error(std::string_view text) { return Error(std::string(text)); }

Status charge_fields(RecordDecodeContext& ctx, std::uint64_t n) { return charge_work(ctx.field_budget, n); }

void push_field(RecordDecodeContext& ctx, std::string_view name, DrawingFieldValue value, std::uint64_t start_cursor) {
    ctx.fields.push_back(DrawingField{name, std::move(value), ctx.payload_start + start_cursor,
                                      ctx.payload_start + cursor(ctx)});
}

namespace {

// Single values are charged before they are read.
template <class Read>
Status read_single_field(RecordDecodeContext& ctx, std::string_view name, Read read) {
    // The charge comes first, so a read that then fails has still used one unit.
    PW_TRY(charge_fields(ctx, 1));
    const std::uint64_t start = cursor(ctx);
    auto value = read(ctx.payload);
    if (!value) return std::move(value).take_error();
    push_field(ctx, name, *std::move(value), start);
    return Ok{};
}

}  // namespace

Status read_byte_field(RecordDecodeContext& ctx, std::string_view name) {
    return read_single_field(ctx, name, [](StructReader& r) { return r.read_u8(); });
}

Status read_u16_field(RecordDecodeContext& ctx, std::string_view name) {
    return read_single_field(ctx, name, [](StructReader& r) { return r.read_u16(); });
}

// A single stored word is a list of one.
Status read_word_field(RecordDecodeContext& ctx, std::string_view name) {
    return read_single_field(ctx, name, [](StructReader& r) -> Result<std::vector<std::uint32_t>> {
        PW_ASSIGN_OR_RETURN(std::uint32_t v, r.read_u32());
        return std::vector<std::uint32_t>{v};
    });
}

// Charged after decoding, by the number of stored UTF-16 code units.
Status read_text_field(RecordDecodeContext& ctx, std::string_view name) {
    const std::uint64_t start = cursor(ctx);
    PW_ASSIGN_OR_RETURN(std::string text, ctx.payload.read_str16());
    // The 4 bytes ahead of the code units are not counted, so 10 consumed bytes give 3 units. The
    // text is taken before the budget is tested.
    const std::uint64_t units = (cursor(ctx) - start - 4) / 2;
    PW_TRY(charge_fields(ctx, units));
    push_field(ctx, name, std::move(text), start);
    return Ok{};
}

Status read_f32_list_field(RecordDecodeContext& ctx, std::string_view name, std::uint64_t count) {
    return read_float_list<float, std::uint32_t>(ctx, name, count);
}

Status read_f64_list_field(RecordDecodeContext& ctx, std::string_view name, std::uint64_t count) {
    return read_float_list<double, std::uint64_t>(ctx, name, count);
}

// Stored as: tag, count, and for a non-empty list [capacity, closed lists
// only] the layout word, then the references. The span covers the references.
Status read_reference_list_field(RecordDecodeContext& ctx, std::string_view name) {
    PW_ASSIGN_OR_RETURN(std::uint32_t tag, ctx.payload.read_u32());
    // The open tag is accepted only by profiles that allow open lists, majors 23, 24, 26 and 28.
    const bool open = tag == kOpenListTag && ctx.profile.accepts_open_reference_lists;
    if (tag != rse::kCountedListMarker && !open) return drawing_error(kUnqualifiedReferenceList);
    PW_ASSIGN_OR_RETURN(std::uint32_t count, ctx.payload.read_count(kMaxReferenceListCount));
    PW_TRY(charge_fields(ctx, count));
    // An empty list stores neither capacity nor layout word. A closed non-empty list stores a
    // capacity no smaller than count before the layout word.
    if (count > 0) {
        if (!open) {
            PW_ASSIGN_OR_RETURN(std::uint32_t capacity, ctx.payload.read_u32());
            if (capacity < count) return drawing_error(kListCapacityBelowCount);
        }
        PW_ASSIGN_OR_RETURN(std::uint32_t layout, ctx.payload.read_u32());
        // The profile's list_layout_word is 0 for majors 23 to 26 and 16 for 28 to 31.
        if (layout != ctx.profile.list_layout_word) return drawing_error(kUnqualifiedFieldLayout);
    }
    const std::uint64_t start = cursor(ctx);
    // The product is taken in 64 bits. The span starts here, after the header.
    PW_ASSIGN_OR_RETURN(ByteView bytes, ctx.payload.take_bytes(std::uint64_t{count} * 4));
    std::vector<std::uint32_t> refs(count);
    for (std::uint32_t i = 0; i < count; ++i) refs[i] = load_u32le(bytes.data() + 4 * i);
    push_field(ctx, name, std::move(refs), start);
    return Ok{};
}

// Slots whose unit bit is set are ±1 by their sign bit; slots with only the
// sign bit set are 0; every other slot is a stored f64.
Status read_transform_field(RecordDecodeContext& ctx) {
    PW_TRY(charge_fields(ctx, 16));
    const std::uint64_t start = cursor(ctx);
    CompactTransform t;
    // The prefix is consumed only if four bytes remain and the word matches; otherwise reading
    // starts at the masks.
    if (ctx.payload.remaining() >= 4) {
        auto word = ctx.payload.peek_u32();
        if (word.ok() && *word == kTransformPrefixWord) {
            PW_TRY(ctx.payload.skip_bytes(4));
            t.prefixed = true;
        }
    }
    PW_ASSIGN_OR_RETURN(t.unit_mask, ctx.payload.read_u16());
    PW_ASSIGN_OR_RETURN(t.sign_zero_mask, ctx.payload.read_u16());
    // Bit i of each mask governs slot i. An identity with unit_mask 0x8421 (diagonal) and
    // sign_zero_mask 0x7BDE stores no f64 at all.
    for (int i = 0; i < 16; ++i) {
        const bool unit = (t.unit_mask >> i) & 1u;
        const bool sign_zero = (t.sign_zero_mask >> i) & 1u;
        if (unit) {
            t.values[i] = sign_zero ? -1.0 : 1.0;
        } else if (sign_zero) {
            t.values[i] = 0.0;
        } else {
            PW_ASSIGN_OR_RETURN(std::uint64_t bits, ctx.payload.read_u64());
            if (!finite_bits<double>(bits)) return drawing_error(kNonFiniteCompactField);
            t.values[i] = std::bit_cast<double>(bits);
        }
    }
    push_field(ctx, "transform_candidate", t, start);
    return Ok{};
}

Status read_object_header(RecordDecodeContext& ctx) {
    // Object_index and the ownership build read header_flags, object_id and owner_reference by
    // these names.
    PW_TRY(read_word_field(ctx, "header_flags"));
    PW_TRY(read_u16_field(ctx, "object_id"));
    PW_TRY(ctx.payload.skip_bytes(4));
    PW_TRY(read_word_field(ctx, "attribute_reference"));
    PW_TRY(ctx.payload.skip_bytes(4));
    PW_TRY(read_word_field(ctx, "owner_reference"));
    return ctx.payload.skip_bytes(4);
}

Result<std::uint32_t> read_point_type_reference(RecordDecodeContext& ctx) {
    PW_ASSIGN_OR_RETURN(std::uint32_t v, ctx.payload.read_u32());
    // Only 0x100 to 0x1FF qualify. The low byte indexes the type table, so 0x103 needs the point
    // class at entry 3, and the whole word is returned.
    const std::uint32_t index = v & 0xFFu;
    if (v < 0x100 || v > 0x1FF || index >= ctx.types.size() || ctx.types[index] != kPointClass)
        return drawing_error(kUnqualifiedPointTypeReference);
    return v;
}

Status expect_u32(RecordDecodeContext& ctx, std::uint32_t expected) {
    PW_ASSIGN_OR_RETURN(std::uint32_t v, ctx.payload.read_u32());
    if (v != expected) return drawing_error(kUnqualifiedFieldLayout);
    return Ok{};
}

Status expect_u8(RecordDecodeContext& ctx, std::uint8_t expected, std::string_view failure) {
    PW_ASSIGN_OR_RETURN(std::uint8_t v, ctx.payload.read_u8());
    if (v != expected) return drawing_error(failure);
    return Ok{};
}

std::string DrawingRecord::class_id_text() const { return format_guid(class_id); }

}  // namespace plenwick::drawing

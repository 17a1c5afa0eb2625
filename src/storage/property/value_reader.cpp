/*
 * Decodes one stored property value into a TypedValue. read_property_value is the entry point: it
 * enforces depth and the item budget, then reads the type word and its zero padding. Scalar types
 * go through kTypeRules to read_form; vector and array types go through read_sequence, which reads
 * a count and then each element with read_form. A VT_VARIANT element goes back to
 * read_property_value one level deeper, so budget and depth are shared across the whole nested
 * value. Padding after a value is skipped once, at the end of read_property_value.
 */
#include "storage/property/value_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "base/hex.hpp"
#include "storage/property/padding.hpp"

namespace plenwick::property {

namespace {

constexpr std::string_view kDepthExceeded = "property nesting depth exceeded";
constexpr std::string_view kNonzeroTypePadding = "nonzero property type padding";
constexpr std::string_view kUnsupportedType = "unsupported property type 0x{:04x}";
constexpr std::string_view kUnsupportedSequence = "unsupported sequence type 0x{:04x}";
constexpr std::string_view kArrayTypeMismatch = "array element type mismatch";
constexpr std::string_view kArrayDimensionCount = "array dimension count outside 1..31";
constexpr std::string_view kArrayCountOverflow = "array element count overflow";
constexpr std::string_view kNonfinite = "nonfinite floating-point value retained only as raw bytes";
constexpr std::string_view kBadBool = "VARIANT_BOOL must be 0 or -1";
constexpr std::string_view kDecimalReserved = "nonzero DECIMAL reserved field";
constexpr std::string_view kDecimalScaleSign = "invalid DECIMAL scale/sign";
constexpr std::string_view kClipboardNoFormat = "clipboard size omits format";

constexpr std::uint16_t kBaseTypeMask = 0x0FFF;
constexpr std::uint16_t kHighBitsMask = 0xF000;
constexpr std::uint32_t kMaxArrayDimensions = 31;
constexpr std::uint8_t kMaxDecimalScale = 28;
constexpr std::uint8_t kDecimalNegative = 0x80;

// The stored form that follows a type word.
enum class Form {
    // One form can serve several type codes; for example, the 32-bit unsigned form serves both
    // VT_ERROR and VT_UI4.
    empty, null, i8, i16, i32, i64, u8, u16, u32, u64, r4, r8, date, currency, boolean,
    decimal, code_page_string, wide_string, filetime, blob, clipboard, clsid, variant,
};

// `in_vectors` and `in_arrays` say whether the base type may appear as an element of a vector or
// of an array.
struct TypeRule {
    std::uint16_t code;
    Form form;
    bool in_vectors;
    bool in_arrays;
};

// [MS-OLEPS] property types this reader decodes; every other base type is
// unsupported, alone and as an element.
constexpr TypeRule kTypeRules[] = {
    {0, Form::empty, false, false},              // VT_EMPTY
    {1, Form::null, false, false},               // VT_NULL
    {2, Form::i16, true, true},                  // VT_I2
    {3, Form::i32, true, true},                  // VT_I4
    {4, Form::r4, true, true},                   // VT_R4
    {5, Form::r8, true, true},                   // VT_R8
    {6, Form::currency, true, true},             // VT_CY
    {7, Form::date, true, true},                 // VT_DATE
    {8, Form::code_page_string, true, true},     // VT_BSTR
    {10, Form::u32, true, true},                 // VT_ERROR
    {11, Form::boolean, true, true},             // VT_BOOL
    {12, Form::variant, true, true},             // VT_VARIANT
    {14, Form::decimal, false, true},            // VT_DECIMAL
    {16, Form::i8, true, true},                  // VT_I1
    {17, Form::u8, true, true},                  // VT_UI1
    {18, Form::u16, true, true},                 // VT_UI2
    {19, Form::u32, true, true},                 // VT_UI4
    {20, Form::i64, true, false},                // VT_I8
    {21, Form::u64, true, false},                // VT_UI8
    {22, Form::i32, false, true},                // VT_INT
    {23, Form::u32, false, true},                // VT_UINT
    {30, Form::code_page_string, true, false},   // VT_LPSTR
    {31, Form::wide_string, true, false},        // VT_LPWSTR
    {64, Form::filetime, true, false},           // VT_FILETIME
    {65, Form::blob, false, false},              // VT_BLOB
    {70, Form::blob, false, false},              // VT_BLOB_OBJECT
    {71, Form::clipboard, true, false},          // VT_CF
    {72, Form::clsid, true, false},              // VT_CLSID
};

// Linear scan; returns nullptr for any base type missing from kTypeRules.
const TypeRule* find_rule(std::uint16_t base_type) {
    for (const TypeRule& rule : kTypeRules) {
        if (rule.code == base_type) return &rule;
    }
    return nullptr;
}

PropertyReadError unsupported_type(std::uint16_t type_code) {
    return unsupported(fmt::format(kUnsupportedType, type_code));
}

TypedValue of(TypedValue::Payload payload) { return TypedValue{std::move(payload)}; }

// A single is read as raw u32 bits, copied into a float, then widened. Either width fails as
// malformed when infinite or NaN.
PropertyResult<double> read_float_bits(StructReader& reader, bool single) {
    if (single) {
        PW_ASSIGN_OR_RETURN(std::uint32_t bits, reader.read_u32());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return require_finite(static_cast<double>(f));
    }
    PW_ASSIGN_OR_RETURN(double d, reader.read_f64());
    return require_finite(d);
}

PropertyResult<TypedValue> read_bool(StructReader& reader) {
    PW_ASSIGN_OR_RETURN(std::uint16_t v, reader.read_u16());
    // Only 0 (false) and 0xFFFF (true) are accepted.
    if (v != 0 && v != 0xFFFF) return malformed(kBadBool);
    return of(BoolValue{v == 0xFFFF});
}

PropertyResult<TypedValue> read_decimal(StructReader& reader) {
    // All 16 bytes are read before any check, so a short field fails as a reader error first.
    PW_ASSIGN_OR_RETURN(std::uint16_t reserved, reader.read_u16());
    PW_ASSIGN_OR_RETURN(std::uint8_t scale, reader.read_u8());
    PW_ASSIGN_OR_RETURN(std::uint8_t sign, reader.read_u8());
    PW_ASSIGN_OR_RETURN(std::uint32_t high, reader.read_u32());
    PW_ASSIGN_OR_RETURN(std::uint64_t low, reader.read_u64());
    if (reserved != 0) return malformed(kDecimalReserved);
    // Scale may be at most 28, and the sign byte may be only 0 or 0x80. Example: scale 2 with sign
    // 0x80 is a negative amount, while sign 0x01 is malformed.
    if (scale > kMaxDecimalScale || (sign & 0x7F) != 0) return malformed(kDecimalScaleSign);
    return of(DecimalValue{low, high, scale, sign == kDecimalNegative});
}

// A u32 size, that many bytes, then padding.
PropertyResult<ByteView> read_sized_bytes(StructReader& reader) {
    // Leaves the padding to the caller, which may check the bytes first.
    PW_ASSIGN_OR_RETURN(std::uint32_t size, reader.read_u32());
    PW_ASSIGN_OR_RETURN(ByteView bytes, reader.take_bytes(size));
    return bytes;
}

PropertyResult<TypedValue> read_blob(StructReader& reader) {
    PW_ASSIGN_OR_RETURN(ByteView bytes, read_sized_bytes(reader));
    PW_TRY(skip_value_padding(reader));
    return of(BlobValue{Bytes(bytes.begin(), bytes.end())});
}

PropertyResult<TypedValue> read_clipboard(StructReader& reader) {
    PW_ASSIGN_OR_RETURN(ByteView bytes, read_sized_bytes(reader));
    // The size counts the 4-byte format too, so size 4 yields a format with empty data.
    if (bytes.size() < 4) return malformed(kClipboardNoFormat);
    PW_TRY(skip_value_padding(reader));
    return of(ClipboardValue{load_u32le(bytes.data()), Bytes(bytes.begin() + 4, bytes.end())});
}

PropertyResult<TypedValue> read_text(StructReader& reader, CodePage code_page, bool wide) {
    PW_ASSIGN_OR_RETURN(std::string text, read_property_string(reader, code_page, wide));
    return of(TextValue{std::move(text)});
}

template <class Unsigned, class Stored>
PropertyResult<TypedValue> read_integer(Result<Unsigned> bits) {
    if (!bits.ok()) return std::move(bits).take_error();
    const Stored v = static_cast<Stored>(*bits);
    if constexpr (std::is_signed_v<Stored>) return of(SignedValue{v});
    else return of(UnsignedValue{v});
}

PropertyResult<TypedValue> read_form(StructReader& reader, Form form, CodePage code_page, PropertyBudget& budget,
                                     std::uint64_t depth) {
    switch (form) {
        case Form::empty: return of(EmptyValue{});
        case Form::null: return of(NullValue{});
        case Form::i8: return read_integer<std::uint8_t, std::int8_t>(reader.read_u8());
        case Form::i16: return read_integer<std::uint16_t, std::int16_t>(reader.read_u16());
        case Form::i32: return read_integer<std::uint32_t, std::int32_t>(reader.read_u32());
        case Form::i64: return read_integer<std::uint64_t, std::int64_t>(reader.read_u64());
        case Form::u8: return read_integer<std::uint8_t, std::uint8_t>(reader.read_u8());
        case Form::u16: return read_integer<std::uint16_t, std::uint16_t>(reader.read_u16());
        case Form::u32: return read_integer<std::uint32_t, std::uint32_t>(reader.read_u32());
        case Form::u64: return read_integer<std::uint64_t, std::uint64_t>(reader.read_u64());
        case Form::r4:
        case Form::r8: {
            PW_ASSIGN_OR_RETURN(double d, read_float_bits(reader, form == Form::r4));
            return of(FloatValue{d});
        }
        case Form::date: {
            // A date is the 8-byte double form, held to the same finiteness rule.
            PW_ASSIGN_OR_RETURN(double days, read_float_bits(reader, false));
            return of(OleDateValue{days});
        }
        case Form::currency: {
            PW_ASSIGN_OR_RETURN(std::uint64_t bits, reader.read_u64());
            // The bits are kept as a signed scaled integer, not converted to an amount.
            return of(CurrencyValue{static_cast<std::int64_t>(bits)});
        }
        case Form::boolean: return read_bool(reader);
        case Form::decimal: return read_decimal(reader);
        case Form::code_page_string: return read_text(reader, code_page, false);
        case Form::wide_string: return read_text(reader, code_page, true);
        case Form::filetime: {
            PW_ASSIGN_OR_RETURN(std::uint64_t ticks, reader.read_u64());
            return of(FiletimeValue{ticks});
        }
        case Form::blob: return read_blob(reader);
        case Form::clipboard: return read_clipboard(reader);
        case Form::clsid: {
            PW_ASSIGN_OR_RETURN(GuidBytes guid, reader.read_guid_bytes());
            return of(GuidValue{format_guid(guid)});
        }
        // The nested value carries its own type word and padding, one level deeper.
        case Form::variant: return read_property_value(reader, code_page, budget, depth + 1);
    }
    // Reached only for a Form value outside the enumerators, since every enumerator returns above.
    internal_fault("read_form: unknown form");
}

// The elements of a vector or array, each in the stored form of the base
// type; the whole count was charged before the first element.
PropertyResult<std::vector<TypedValue>> read_elements(StructReader& reader, const TypeRule& rule,
                                                      std::uint64_t count, CodePage code_page,
                                                      PropertyBudget& budget, std::uint64_t depth) {
    // Fixed-size elements are read back to back. String, clipboard and variant elements skip their
    // own padding, and the sequence as a whole is padded once by read_property_value.
    std::vector<TypedValue> values;
    // Every element takes at least one stored byte.
    values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.remaining())));
    for (std::uint64_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(TypedValue v, read_form(reader, rule.form, code_page, budget, depth));
        values.push_back(std::move(v));
    }
    return values;
}

PropertyResult<std::uint64_t> read_array_dimensions(StructReader& reader, std::uint16_t base_type,
                                                    std::vector<ArrayDimension>& dimensions) {
    // Arrays restate the base type as a u32, which must match the type word's base type.
    PW_ASSIGN_OR_RETURN(std::uint32_t stored_type, reader.read_u32());
    if (stored_type != base_type) return malformed(kArrayTypeMismatch);
    PW_ASSIGN_OR_RETURN(std::uint32_t count, reader.read_u32());
    if (count < 1 || count > kMaxArrayDimensions) return malformed(kArrayDimensionCount);
    std::uint64_t product = 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        PW_ASSIGN_OR_RETURN(std::uint32_t size, reader.read_u32());
        PW_ASSIGN_OR_RETURN(std::int32_t lower_bound, reader.read_i32());
        // Guards the running product against wrapping; a zero size makes the product 0, and it
        // stays 0. Example: sizes 3 and 4 give 12 elements. Lower bounds are kept but do not
        // affect the count.
        if (size != 0 && product > UINT64_MAX / size) return malformed(kArrayCountOverflow);
        product *= size;
        dimensions.push_back({size, lower_bound});
    }
    return product;
}

PropertyResult<TypedValue> read_sequence(StructReader& reader, std::uint16_t type_code, CodePage code_page,
                                         PropertyBudget& budget, std::uint64_t depth) {
    // Only called when the high bits are the vector or the array flag, so anything other than the
    // array flag is a vector.
    const bool is_array = (type_code & kHighBitsMask) == kArrayFlag;
    const std::uint16_t base_type = type_code & kBaseTypeMask;
    const TypeRule* rule = find_rule(base_type);
    // The element rule comes from the same table as scalars, narrowed by in_arrays or in_vectors.
    // Example: VT_I8 may be a vector element but not an array element, and VT_DECIMAL the reverse.
    if (rule == nullptr || !(is_array ? rule->in_arrays : rule->in_vectors)) {
        return unsupported(fmt::format(kUnsupportedSequence, type_code));
    }
    SequenceValue sequence{base_type, {}, {}};
    std::uint64_t count = 0;
    if (is_array) {
        PW_ASSIGN_OR_RETURN(count, read_array_dimensions(reader, base_type, sequence.dimensions));
    } else {
        // A vector stores just a u32 element count.
        PW_ASSIGN_OR_RETURN(count, reader.read_u32());
    }
    // The whole count is charged against the budget as one block before any element is read.
    PW_TRY(charge_property_items(budget, count));
    PW_ASSIGN_OR_RETURN(sequence.values, read_elements(reader, *rule, count, code_page, budget, depth));
    return of(std::move(sequence));
}

}  // namespace

// Shared by the float and date forms; NaN and infinities fail as malformed.
PropertyResult<double> require_finite(double value) {
    if (!std::isfinite(value)) return malformed(kNonfinite);
    return value;
}

PropertyResult<TypedValue> read_typed_value(StructReader& reader, std::uint16_t base_type, CodePage code_page,
                                            PropertyBudget& budget, std::uint64_t depth) {
    // Used for scalars; an unknown base type is unsupported, not malformed.
    const TypeRule* rule = find_rule(base_type);
    if (rule == nullptr) return unsupported_type(base_type);
    return read_form(reader, rule->form, code_page, budget, depth);
}

PropertyResult<TypedValue> read_property_value(StructReader& reader, CodePage code_page, PropertyBudget& budget,
                                               std::uint64_t depth) {
    // Depth counts nested VT_VARIANT levels. The top value is depth 0 and each variant element
    // adds 1, so values up to depth_limit pass.
    if (depth > budget.depth_limit) return limited(kDepthExceeded);
    if (budget.items_left == 0) return limited(kItemBudgetExhausted);
    // Each value, nested ones included, takes one item on top of any sequence count.
    budget.items_left -= 1;
    PW_ASSIGN_OR_RETURN(std::uint16_t type_code, reader.read_u16());
    PW_ASSIGN_OR_RETURN(std::uint16_t padding, reader.read_u16());
    // The type is stored as a u32 whose high half must be zero.
    if (padding != 0) return malformed(kNonzeroTypePadding);

    TypedValue value;
    switch (type_code & kHighBitsMask) {
        case 0: {
            // VT_VARIANT has no stored form on its own; it is read only as the element type of a
            // vector or array.
            if (type_code == kVtVariant) return unsupported_type(type_code);
            PW_ASSIGN_OR_RETURN(value, read_typed_value(reader, type_code, code_page, budget, depth));
            break;
        }
        case kVectorFlag:
        case kArrayFlag: {
            PW_ASSIGN_OR_RETURN(value, read_sequence(reader, type_code, code_page, budget, depth));
            break;
        }
        default:
            // High bits other than 0, the vector flag or the array flag are unsupported.
            return unsupported_type(type_code);
    }
    // Pads the whole value to a 4-byte boundary; nested variants pad in their own call.
    PW_TRY(skip_value_padding(reader));
    return value;
}

}  // namespace plenwick::property

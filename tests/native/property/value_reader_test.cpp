/*
 * Drives read_property_value over hand-assembled property byte spans and checks either the decoded
 * TypedValue or the exact error kind and message. Two parameterized tables cover the accepted
 * types, layouts and code pages, and then the refusals. A third group checks PropertyBudget: its
 * item allowance is drawn down in place, and its depth setting bounds variant nesting. Table cases
 * read through the short read_value overload, which gives each call a fresh roomy budget. The
 * budget tests pass their own budget so they can inspect what is left after the call.
 */
#include "storage/property/value_reader.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::property {
namespace {

using namespace testkit::props;
using testkit::hex;
using namespace std::literals;

// Large enough that no table case runs out. The first field becomes items_left (100000 here), and
// the second is the nesting depth, which the ValueBudget tests show accepting exactly 16 wrapped
// variant levels.
PropertyBudget roomy() { return {100000, 16}; }

// Wraps the span in a StructReader and decodes one value from its start. The budget is taken by
// reference, so items spent here stay spent for the caller, who can check them afterward.
PropertyResult<TypedValue> read_value(const Bytes& span, CodePage cp, PropertyBudget& budget) {
    StructReader reader(span);
    return read_property_value(reader, cp, budget, 0);
}

// Table cases use this overload. Every call gets its own fresh budget, so cases never drain one
// another, and the code page is 1252 unless a case says otherwise.
PropertyResult<TypedValue> read_value(const Bytes& span, CodePage cp = 1252) {
    PropertyBudget budget = roomy();
    return read_value(span, cp, budget);
}

// Builds an expected vector or array value. dims stays empty for vectors; arrays pass pairs whose
// first members multiply to the element count, so array_i4's {2, -1} and {1, 5} give 2 elements.
TypedValue seq(std::uint16_t type, std::vector<TypedValue> values, std::vector<ArrayDimension> dims = {}) {
    return TypedValue{SequenceValue{type, std::move(dims), std::move(values)}};
}

// One accepted input: the raw span, the value it must decode to, and the code page to read with.
// std::nullopt there means no code page at all, and UTF-16 strings and the zero-length LPSTR still
// decode under it.
struct DecodeCase {
    const char* name;
    Bytes span;
    TypedValue expected;
    CodePage cp = 1252;
};

class DecodesValue : public testing::TestWithParam<DecodeCase> {};

// Each case must decode; if it does not, the reader's own message is printed beside the failing
// case.
TEST_P(DecodesValue, AsStored) {
    const DecodeCase& c = GetParam();
    auto got = read_value(c.span, c.cp);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, c.expected);
}

// The decoded GUID must come back as the same text it was built from.
const GuidBytes kSomeGuid = guid("a42bc29e-11d4-01e8-6000-2db3ee29fbb0");

// The *_layout rows pin the byte format by hand. vector_ui1_layout is type word 0x1011 with zero
// padding, count 3, bytes 01 02 03, then one zero byte to reach a 4-byte boundary.
// vector_lpwstr_layout is count 2, then length 3 in UTF-16 units including the terminator, six
// data bytes and two pad bytes, then length 2 for c plus terminator. lpstr_layout is length 6 for
// Title and its zero, then two pad bytes. Other rows show R4 widened exactly from float,
// VARIANT_BOOL true as 0xFFFF, inner zeros kept in an LPSTR, and code page 1200 reading an LPSTR
// as UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Types, DecodesValue,
    testing::Values(
        DecodeCase{"empty", typed(VT_EMPTY), {EmptyValue{}}},
        DecodeCase{"null", typed(VT_NULL), {NullValue{}}},
        DecodeCase{"i2_negative", typed(VT_I2, le16(0xFFFE)), {SignedValue{-2}}},
        DecodeCase{"i2_minus_one", typed(VT_I2, le16(0xFFFF)), {SignedValue{-1}}},
        DecodeCase{"ui2_max", typed(VT_UI2, le16(0xFFFF)), {UnsignedValue{65535}}},
        DecodeCase{"i4", typed(VT_I4, le32(0x80000000)), {SignedValue{INT32_MIN}}},
        DecodeCase{"int", typed(VT_INT, le32(0xFFFFFFF6)), {SignedValue{-10}}},
        DecodeCase{"uint", typed(VT_UINT, le32(0xFFFFFFF6)), {UnsignedValue{0xFFFFFFF6}}},
        DecodeCase{"ui4", typed(VT_UI4, le32(7)), {UnsignedValue{7}}},
        DecodeCase{"error", typed(VT_ERROR, le32(0x80004005)), {UnsignedValue{0x80004005}}},
        DecodeCase{"i1", typed(VT_I1, Bytes{0x80}), {SignedValue{-128}}},
        DecodeCase{"ui1", typed(VT_UI1, Bytes{0x80}), {UnsignedValue{128}}},
        DecodeCase{"i8", typed(VT_I8, le64(0x8000000000000000ULL)), {SignedValue{INT64_MIN}}},
        DecodeCase{"ui8", typed(VT_UI8, le64(UINT64_MAX)), {UnsignedValue{UINT64_MAX}}},
        DecodeCase{"r4_widened", typed(VT_R4, f32(0.1f)), {FloatValue{static_cast<double>(0.1f)}}},
        DecodeCase{"r8", typed(VT_R8, f64(-2.5)), {FloatValue{-2.5}}},
        DecodeCase{"date", typed(VT_DATE, f64(45000.25)), {OleDateValue{45000.25}}},
        DecodeCase{"currency", typed(VT_CY, le64(static_cast<std::uint64_t>(-123456))), {CurrencyValue{-123456}}},
        DecodeCase{"bool_true", typed(VT_BOOL, le16(0xFFFF)), {BoolValue{true}}},
        DecodeCase{"bool_false", typed(VT_BOOL, le16(0)), {BoolValue{false}}},
        DecodeCase{"decimal_negative", typed(VT_DECIMAL, decimal(28, 0x80, 7, 9)), {DecimalValue{9, 7, 28, true}}},
        DecodeCase{"decimal_positive", typed(VT_DECIMAL, decimal(0, 0, 0, 1)), {DecimalValue{1, 0, 0, false}}},
        DecodeCase{"filetime", typed(VT_FILETIME, le64(132000000000000000ULL)),
                   {FiletimeValue{132000000000000000ULL}}},
        DecodeCase{"clsid", typed(VT_CLSID, Bytes(kSomeGuid.begin(), kSomeGuid.end())),
                   {GuidValue{"a42bc29e-11d4-01e8-6000-2db3ee29fbb0"}}},
        DecodeCase{"blob", typed(VT_BLOB, blob(hex("01 02 03 04 05"))), {BlobValue{hex("01 02 03 04 05")}}},
        DecodeCase{"blob_empty", typed(VT_BLOB, blob({})), {BlobValue{}}},
        DecodeCase{"blob_object", typed(VT_BLOB_OBJECT, blob(hex("aa"))), {BlobValue{hex("aa")}}},
        DecodeCase{"clipboard", typed(VT_CF, clipboard(0xFFFFFFFF, hex("0102"))), {ClipboardValue{0xFFFFFFFF, hex("0102")}}},
        DecodeCase{"clipboard_format_only", typed(VT_CF, cat({le32(4), le32(7)})), {ClipboardValue{7, {}}}},
        DecodeCase{"lpstr_1252", lpstr("Titl\xe9"), {TextValue{"Titl\u00e9"}}},
        DecodeCase{"lpstr_empty_no_terminator", typed(VT_LPSTR, str8("")), {TextValue{""}}, std::nullopt},
        DecodeCase{"lpstr_keeps_inner_zero", typed(VT_LPSTR, str8(std::string("a\0b\0", 4))),
                   {TextValue{std::string("a\0b", 3)}}},
        DecodeCase{"bstr_shift_jis", typed(VT_BSTR, str8("\x93\xfa\x96\x7b\0"sv)), {TextValue{"\u65e5\u672c"}}, 932},
        DecodeCase{"lpstr_utf8", typed(VT_LPSTR, str8("\xc3\xa9\0"sv)), {TextValue{"\u00e9"}}, 65001},
        DecodeCase{"lpstr_utf16_code_page", typed(VT_LPSTR, str8(std::string("A\0\0\0", 4))), {TextValue{"A"}}, 1200},
        DecodeCase{"lpwstr_without_code_page", lpwstr(u"Ab\u00e9"), {TextValue{"Ab\u00e9"}}, std::nullopt},
        DecodeCase{"lpwstr_surrogate_pair", lpwstr(u"\U0001F600"), {TextValue{"\U0001F600"}}},
        DecodeCase{"vector_lpwstr", vector_of(VT_LPWSTR, {str16(u"ab\0"sv), str16(u"c\0"sv)}),
                   seq(VT_LPWSTR, {{TextValue{"ab"}}, {TextValue{"c"}}})},
        DecodeCase{"vector_ui1", vector_of(VT_UI1, {Bytes{1}, Bytes{2}, Bytes{3}}),
                   seq(VT_UI1, {{UnsignedValue{1}}, {UnsignedValue{2}}, {UnsignedValue{3}}})},
        DecodeCase{"vector_ui1_layout", hex("11100000 03000000 010203 00"),
                   seq(VT_UI1, {{UnsignedValue{1}}, {UnsignedValue{2}}, {UnsignedValue{3}}})},
        DecodeCase{"vector_lpwstr_layout",
                   hex("1f100000 02000000 03000000 6100 6200 0000 0000 02000000 6300 0000"),
                   seq(VT_LPWSTR, {{TextValue{"ab"}}, {TextValue{"c"}}})},
        DecodeCase{"lpstr_layout", hex("1e000000 06000000 5469746c 6500 0000"), {TextValue{"Title"}}},
        DecodeCase{"vector_empty", vector_of(VT_I4, {}), seq(VT_I4, {})},
        DecodeCase{"vector_variant", vector_of(VT_VARIANT, {typed(VT_I2, le16(5)), lpstr("x")}),
                   seq(VT_VARIANT, {{SignedValue{5}}, {TextValue{"x"}}})},
        DecodeCase{"variant_element_array", vector_of(VT_VARIANT, {array_of(VT_I2, {{0, 0}}, {})}),
                   seq(VT_VARIANT, {seq(VT_I2, {}, {{0, 0}})})},
        DecodeCase{"vector_clipboard", vector_of(VT_CF, {clipboard(3, hex("ff"))}),
                   seq(VT_CF, {{ClipboardValue{3, hex("ff")}}})},
        DecodeCase{"array_i4", array_of(VT_I4, {{2, -1}, {1, 5}}, {le32(1), le32(2)}),
                   seq(VT_I4, {{SignedValue{1}}, {SignedValue{2}}}, {{2, -1}, {1, 5}})},
        DecodeCase{"array_zero_size", array_of(VT_I2, {{0, 0}, {5, 0}}, {}), seq(VT_I2, {}, {{0, 0}, {5, 0}})},
        DecodeCase{"array_decimal", array_of(VT_DECIMAL, {{1, 0}}, {decimal(2, 0, 0, 5)}),
                   seq(VT_DECIMAL, {{DecimalValue{5, 0, 2, false}}}, {{1, 0}})}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// One refused input. Both the error kind and the exact message text must match, so editing a
// message string in the reader breaks these cases.
struct FailCase {
    const char* name;
    Bytes span;
    ReadErrorKind kind;
    std::string message;
    CodePage cp = 1252;
};

class RefusesValue : public testing::TestWithParam<FailCase> {};

// If the reader wrongly succeeds, the kind of value it produced is printed instead of an error.
TEST_P(RefusesValue, WithKindAndText) {
    const FailCase& c = GetParam();
    auto got = read_value(c.span, c.cp);
    ASSERT_FALSE(got.ok()) << "decoded as " << got->kind();
    EXPECT_EQ(got.error().message, c.message);
    EXPECT_EQ(word(got.error().kind), word(c.kind));
}

// Copies the span and overwrites one byte; at() throws on an out-of-range offset, so a miscounted
// position fails the test rather than writing past the end. Offsets used below: 2 is the type
// word's padding, and 6 is the pad after a 2-byte I2. 11 is the last pad byte after a 1-byte blob,
// and after the string ab plus terminator (4 type, 4 length, 3 data).
Bytes with_byte(Bytes b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
}

// The IEEE 754 quiet NaN bit pattern for a double, shared by the R8, DATE and vector cases.
Bytes nan_bits() { return le64(0x7FF8000000000000ULL); }

// Short names keep each row of the failure table on one line.
constexpr auto M = ReadErrorKind::malformed;
constexpr auto U = ReadErrorKind::unsupported;

// Byte offsets in truncation messages count from the span's start. truncated_i4 declares VT_I4 but
// has two data bytes, so the 4-byte value at byte 4 is short. padding_past_span has its whole I2
// value but lacks the pad at byte 6. vector_count_past_span declares two I4 elements but holds
// one, so the second, at byte 12, is missing. Type codes print as four hex digits. VT_VARIANT
// alone, vector and array bits together, and the high bit are all unsupported. A bad element
// anywhere fails the whole vector with that element's error.
INSTANTIATE_TEST_SUITE_P(
    Failures, RefusesValue,
    testing::Values(
        FailCase{"type_padding", with_byte(typed(VT_I4, le32(1)), 2, 1), M, "nonzero property type padding"},
        FailCase{"i2_value_padding", with_byte(typed(VT_I2, le16(1)), 6, 1), M, "nonzero typed-value padding"},
        FailCase{"truncated_i4", hex("03000000 0100"), M, "truncated structure at byte 4"},
        FailCase{"padding_past_span", hex("02000000 0100"), M, "truncated structure at byte 6"},
        FailCase{"variant_alone", typed(VT_VARIANT, typed(VT_I2, le16(1))), U, "unsupported property type 0x000c"},
        FailCase{"stream_type", typed(VT_STREAM, le32(0)), U, "unsupported property type 0x0042"},
        FailCase{"bstr_type_9", typed(9, le32(0)), U, "unsupported property type 0x0009"},
        FailCase{"above_72", typed(73, le32(0)), U, "unsupported property type 0x0049"},
        FailCase{"vector_and_array_bits", typed(0x3002, le32(0)), U, "unsupported property type 0x3002"},
        FailCase{"high_bit", typed(0x8003, le32(0)), U, "unsupported property type 0x8003"},
        FailCase{"vector_of_empty", vector_of(VT_EMPTY, {}), U, "unsupported sequence type 0x1000"},
        FailCase{"vector_of_decimal", vector_of(VT_DECIMAL, {}), U, "unsupported sequence type 0x100e"},
        FailCase{"vector_of_int", vector_of(VT_INT, {}), U, "unsupported sequence type 0x1016"},
        FailCase{"vector_of_blob", vector_of(VT_BLOB, {}), U, "unsupported sequence type 0x1041"},
        FailCase{"array_of_lpstr", array_of(VT_LPSTR, {{0, 0}}, {}), U, "unsupported sequence type 0x201e"},
        FailCase{"array_of_i8", array_of(VT_I8, {{0, 0}}, {}), U, "unsupported sequence type 0x2014"},
        FailCase{"array_type_mismatch", array_of(VT_I4, {{1, 0}}, {le32(1)}, VT_I2), M, "array element type mismatch"},
        FailCase{"array_no_dimensions", array_of(VT_I4, {}, {}), M, "array dimension count outside 1..31"},
        FailCase{"array_32_dimensions", array_of(VT_I4, std::vector<std::pair<std::uint32_t, std::int32_t>>(32, {1, 0}), {le32(1)}),
                 M, "array dimension count outside 1..31"},
        FailCase{"array_count_overflow",
                 array_of(VT_UI1, {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}}, {}), M,
                 "array element count overflow"},
        FailCase{"r8_nan", typed(VT_R8, nan_bits()), M, "nonfinite floating-point value retained only as raw bytes"},
        FailCase{"r4_infinity", typed(VT_R4, f32(std::numeric_limits<float>::infinity())), M,
                 "nonfinite floating-point value retained only as raw bytes"},
        FailCase{"date_nan", typed(VT_DATE, nan_bits()), M, "nonfinite floating-point value retained only as raw bytes"},
        FailCase{"nan_in_vector", vector_of(VT_R8, {f64(1), nan_bits()}), M,
                 "nonfinite floating-point value retained only as raw bytes"},
        FailCase{"bool_one", typed(VT_BOOL, le16(1)), M, "VARIANT_BOOL must be 0 or -1"},
        FailCase{"decimal_reserved", typed(VT_DECIMAL, decimal(0, 0, 0, 0, 1)), M, "nonzero DECIMAL reserved field"},
        FailCase{"decimal_scale_29", typed(VT_DECIMAL, decimal(29, 0, 0, 0)), M, "invalid DECIMAL scale/sign"},
        FailCase{"decimal_sign_1", typed(VT_DECIMAL, decimal(0, 1, 0, 0)), M, "invalid DECIMAL scale/sign"},
        FailCase{"clipboard_size_3", typed(VT_CF, cat({le32(3), hex("010203 00")})), M, "clipboard size omits format"},
        FailCase{"clipboard_short_span", typed(VT_CF, le32(3)), M, "truncated structure at byte 8"},
        FailCase{"blob_past_span", typed(VT_BLOB, le32(100)), M, "truncated structure at byte 8"},
        FailCase{"blob_padding", with_byte(typed(VT_BLOB, blob(hex("01"))), 11, 9), M, "nonzero typed-value padding"},
        FailCase{"lpstr_no_terminator", typed(VT_LPSTR, str8("Title")), M, "missing string terminator"},
        FailCase{"lpstr_no_code_page", lpstr("Title"), U, "missing/invalid code page; no locale default is assumed",
                 std::nullopt},
        FailCase{"lpstr_code_page_437", lpstr("Title"), U, "unsupported code page 437", 437},
        FailCase{"lpstr_437_no_terminator", typed(VT_LPSTR, str8("T")), M, "missing string terminator", 437},
        FailCase{"lpstr_odd_utf16", typed(VT_LPSTR, str8(std::string("A\0\0", 3))), M,
                 "invalid UTF-16 length or missing terminator", 1200},
        FailCase{"lpwstr_no_terminator", typed(VT_LPWSTR, str16(u"ab")), M, "invalid UTF-16 length or missing terminator"},
        FailCase{"lpwstr_lone_surrogate", lpwstr(u"\xd800"), M, "invalid UTF-16 code units"},
        FailCase{"lpwstr_lone_low_surrogate", lpwstr(u"a\xdc00"), M, "invalid UTF-16 code units"},
        FailCase{"lpstr_bad_shift_jis", lpstr("\xa0"), M, "invalid encoded string", 932},
        FailCase{"lpstr_bad_utf8", lpstr("\xc3"), M, "invalid UTF-8", 65001},
        FailCase{"string_padding", with_byte(lpstr("ab"), 11, 1), M, "nonzero typed-value padding"},
        FailCase{"string_length_past_span", typed(VT_LPSTR, le32(0xFFFFFFFF)), M, "truncated structure at byte 8"},
        FailCase{"bad_element_fails_vector", vector_of(VT_BOOL, {le16(0), le16(2)}), M, "VARIANT_BOOL must be 0 or -1"},
        FailCase{"bad_variant_element", vector_of(VT_VARIANT, {typed(VT_I2, le16(1)), typed(VT_STREAM)}), U,
                 "unsupported property type 0x0042"},
        FailCase{"vector_count_past_span", typed(VT_VECTOR | VT_I4, cat({le32(2), le32(1)})), M,
                 "truncated structure at byte 12"}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// Wraps an I2 of 7 in `levels` one-element VT_VECTOR|VT_VARIANT layers; zero levels gives the
// plain I2.
Bytes nested_variants(int levels) {
    Bytes value = typed(VT_I2, le16(7));
    for (int i = 0; i < levels; ++i) value = vector_of(VT_VARIANT, {value});
    return value;
}

// Sixteen wrappers fit a depth of 16 and seventeen do not. A depth of 0 still accepts a plain
// value but not a single variant vector, so the setting counts wrapper levels. Both reads share
// one budget, and they draw far fewer items than it holds.
TEST(ValueBudget, VariantDepthIsBoundedByTheDepthLimit) {
    PropertyBudget budget{100000, 16};
    auto at_limit = read_value(nested_variants(16), 1252, budget);
    ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
    const TypedValue* v = &*at_limit;
    // Descends through each layer's only element to reach the innermost I2.
    for (int i = 0; i < 16; ++i) v = &v->as<SequenceValue>()->values.at(0);
    EXPECT_EQ(*v, TypedValue{SignedValue{7}});

    auto beyond = read_value(nested_variants(17), 1252, budget);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.error(), limited("property nesting depth exceeded"));

    PropertyBudget shallow{100000, 0};
    EXPECT_TRUE(read_value(typed(VT_I2, le16(1)), 1252, shallow).ok());
    EXPECT_EQ(read_value(nested_variants(1), 1252, shallow).error(), limited("property nesting depth exceeded"));
}

// A three-element UI1 vector costs 4 items: 1 for the value and 3 for the declared count, with no
// extra charge per plain element. A budget of 4 is therefore left at 0, and the next read is
// refused.
TEST(ValueBudget, ChargesOneItemPerValueAndEachDeclaredCount) {
    const Bytes three = vector_of(VT_UI1, {Bytes{1}, Bytes{2}, Bytes{3}});
    PropertyBudget exact{4, 16};
    ASSERT_TRUE(read_value(three, 1252, exact).ok());
    EXPECT_EQ(exact.items_left, 0u);
    EXPECT_EQ(read_value(typed(VT_I2, le16(1)), 1252, exact).error(),
              limited("document property item budget exhausted"));

    // The value's own item is spent; the refused count charge leaves the rest.
    PropertyBudget short_by_one{3, 16};
    EXPECT_EQ(read_value(three, 1252, short_by_one).error(), limited("document property item budget exhausted"));
    EXPECT_EQ(short_by_one.items_left, 2u);

    // Variant elements cost their count and one item each.
    PropertyBudget variants{100, 16};
    ASSERT_TRUE(read_value(vector_of(VT_VARIANT, {typed(VT_I2, le16(1)), typed(VT_I2, le16(2))}), 1252, variants).ok());
    EXPECT_EQ(variants.items_left, 100u - 1 - 2 - 2);

    PropertyBudget arrays{100, 16};
    // A 2 by 3 array declares 6 elements and is charged 1 + 6, the same as a vector of plain
    // values.
    ASSERT_TRUE(read_value(array_of(VT_I2, {{2, 0}, {3, 0}}, std::vector<Bytes>(6, le16(1))), 1252, arrays).ok());
    EXPECT_EQ(arrays.items_left, 100u - 1 - 6);
}

// Both counts exceed the 100000-item budget: 0xFFFFFFFF variants, and 0x10000 × 0x10000 = 2^32
// array elements. Each read is refused on the count charge after spending only its own item, so
// the budget ends 2 lower and no element bytes need to exist.
TEST(ValueBudget, AbsurdCountsStopBeforeAnyElementIsRead) {
    PropertyBudget budget = roomy();
    auto vector = read_value(typed(VT_VECTOR | VT_VARIANT, le32(0xFFFFFFFF)), 1252, budget);
    EXPECT_EQ(vector.error(), limited("document property item budget exhausted"));
    auto array = read_value(array_of(VT_I4, {{0x10000, 0}, {0x10000, 0}}, {}), 1252, budget);
    EXPECT_EQ(array.error(), limited("document property item budget exhausted"));
    EXPECT_EQ(budget.items_left, 100000u - 2);
}

}  // namespace
}  // namespace plenwick::property

/*
 * Pins encode_typed_field, the array and counted-text writers, profile GUID parsing and the
 * profile accessors to exact bytes or exact error texts. A changed message or byte order therefore
 * shows up here.
 */
#include <gtest/gtest.h>

#include "base/guid.hpp"
#include "hex_text.hpp"
#include "write/profile/record_encoding.hpp"

namespace plenwick::write {
namespace {

using json = ProfileValue;

struct FieldCase {
    const char* kind;
    json value;
    std::string bytes_or_error;  // lower-case hex of the bytes, or the error text
};

// Unsigned kinds first read the value as a u32, so a negative, fractional, null or 3.0 value, or
// one above 4294967295, fails with that text. A valid u32 too wide for u8 or u16 then fails the
// narrowing conversion instead. i32 takes its own signed path: strings, floats and values beyond
// 64 bits are invalid, and values just past the i32 range fail narrowing.
TEST(RecordEncoding, TypedFieldsEncodeOrFailWithTheirTexts) {
    // f64 accepts a JSON integer but not a string. f32 overflow is an error, while underflow is
    // written as zero. GUID text may carry braces or a urn:uuid: prefix, or have no dashes, and
    // the first three groups are written little-endian (a529d1e2 becomes e2d129a5). The all-zero
    // GUID is accepted here. Text kinds write a count with no terminator, ascii refuses bytes
    // above 0x7F, and kind names are matched case-sensitively.
    const std::vector<FieldCase> cases = {
        {"u8", json::parse("255"), "ff"},
        {"u8", json::parse("300"), "out of range integral type conversion attempted"},
        {"u8", json::parse("4294967296"), "profile integer outside u32"},
        {"u16", json::parse("65535"), "ffff"},
        {"u16", json::parse("65536"), "out of range integral type conversion attempted"},
        {"u16", json::parse("-1"), "profile integer outside u32"},
        {"u16", json::parse("1.5"), "profile integer outside u32"},
        {"u32", json::parse("805306370"), "02000030"},
        {"u32", json::parse("3.0"), "profile integer outside u32"},
        {"u32", json(), "profile integer outside u32"},
        {"i32", json::parse("-1"), "ffffffff"},
        {"i32", json::parse("2147483647"), "ffffff7f"},
        {"i32", json::parse("-2147483649"), "out of range integral type conversion attempted"},
        {"i32", json::parse("2147483648"), "out of range integral type conversion attempted"},
        {"i32", json::parse("9223372036854775808"), "invalid signed field"},
        {"i32", json::parse("2.0"), "invalid signed field"},
        {"i32", json("1"), "invalid signed field"},
        {"f64", json::parse("1"), "000000000000f03f"},
        {"f64", json::parse("-2"), "00000000000000c0"},
        {"f64", json("1.0"), "nonfinite field"},
        {"f32", json::parse("1.5"), "0000c03f"},
        {"f32", json::parse("1e39"), "field overflows f32"},
        {"f32", json::parse("1e-50"), "00000000"},
        {"guid", json("{A529D1E2-11D0-D090-0008-BCBB21EDDC09}"), "e2d129a5d01190d00008bcbb21eddc09"},
        {"guid", json("a529d1e2-11d0-d090-0008-bcbb21eddc09"), "e2d129a5d01190d00008bcbb21eddc09"},
        {"guid", json("urn:uuid:a529d1e2-11d0-d090-0008-bcbb21eddc09"), "e2d129a5d01190d00008bcbb21eddc09"},
        {"guid", json("a529d1e211d0d0900008bcbb21eddc09"), "e2d129a5d01190d00008bcbb21eddc09"},
        {"guid", json("00000000-0000-0000-0000-000000000000"), "00000000000000000000000000000000"},
        {"guid", json(5), "invalid GUID field"},
        {"utf16", json("abc"), "03000000610062006300"},
        {"utf16", json(""), "00000000"},
        {"utf16", json(7), "invalid text field"},
        {"ascii", json(""), "00000000"},
        {"ascii", json("ab"), "020000006162"},
        {"ascii", json("\xc3\xa9"), "invalid ASCII field"},
        {"U8", json(1), "unsupported typed field U8"},
        {"i16", json(1), "unsupported typed field i16"},
    };
    // Each case starts the writer with one 0xAA byte. A success then compares only what follows
    // it, and a failure must leave that single byte, which proves a failed field writes nothing.
    for (const FieldCase& c : cases) {
        StructWriter out;
        out.u8(0xAA);
        Status s = encode_typed_field(out, c.kind, c.value);
        const Bytes& bytes = out.bytes();
        if (s) {
            EXPECT_EQ(hex(Bytes(bytes.begin() + 1, bytes.end())), c.bytes_or_error) << c.kind << " " << c.value.dump();
        } else {
            EXPECT_EQ(s.error_text(), c.bytes_or_error) << c.kind << " " << c.value.dump();
            EXPECT_EQ(bytes.size(), 1u) << "a failed field leaves nothing behind";
        }
    }
}

// put_u32_array writes the words with no count prefix, and an empty span writes nothing, so the
// two calls give just eight bytes. put_utf16_counted prefixes the unit count: "a" plus a surrogate
// pair is 3, and the empty string is a bare zero count.
TEST(RecordEncoding, ArraysAndCountedText) {
    StructWriter out;
    const std::array<std::uint32_t, 2> words{1, 0xFFFFFFFF};
    put_u32_array(out, words);
    put_u32_array(out, std::span<const std::uint32_t>());
    EXPECT_EQ(hex(out.bytes()), "01000000ffffffff");

    StructWriter text;
    put_utf16_counted(text, "a\xF0\x9F\x98\x80");  // "a" then U+1F600
    put_utf16_counted(text, "");
    EXPECT_EQ(hex(text.bytes()), "0300000061003dd800de" "00000000");
}

// A GUID formats back as the lower-case dashed text it was parsed from. The nil GUID, a 31-digit
// value and a wrong separator are refused. profile_array needs an array under the key of an
// object, and profile_text needs a string. profile_u32 accepts up to 4294967295 but refuses one
// more and the float 3.0.
TEST(RecordEncoding, ProfileGuidsAndAccessors) {
    auto g = parse_profile_guid("a529d1e2-11d0-d090-0008-bcbb21eddc09");
    ASSERT_TRUE(g);
    EXPECT_EQ(format_guid(*g), "a529d1e2-11d0-d090-0008-bcbb21eddc09");
    EXPECT_EQ(parse_profile_guid("00000000-0000-0000-0000-000000000000").error_text(), "nil profile GUID");
    EXPECT_FALSE(parse_profile_guid("a529d1e2-11d0-d090-0008-bcbb21eddc0"));
    EXPECT_FALSE(parse_profile_guid("a529d1e2x11d0-d090-0008-bcbb21eddc09"));

    const json object = json::parse(R"({"a":[1],"o":{"x":1},"t":"text","n":3})");
    EXPECT_EQ((*profile_array(object, "a"))->size(), 1u);
    EXPECT_EQ(profile_array(object, "o").error_text(), "missing profile array o");
    EXPECT_EQ(profile_array(json::array(), "a").error_text(), "missing profile array a");
    EXPECT_EQ(*profile_text(object, "t"), "text");
    EXPECT_EQ(profile_text(object, "n").error_text(), "missing profile text field n");
    EXPECT_EQ(*profile_u32(json::parse("4294967295")), 4294967295u);
    EXPECT_EQ(profile_u32(json::parse("4294967296")).error_text(), "profile integer outside u32");
    EXPECT_EQ(profile_u32(json::parse("3.0")).error_text(), "profile integer outside u32");
}

}  // namespace
}  // namespace plenwick::write

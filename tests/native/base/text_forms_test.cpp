/*
 * Checks the text forms used in output: GUIDs with the first three groups byte-swapped, lower-case
 * hex, diagnostic JSON with every key in a fixed order, and SHA-256 digests against well-known
 * vectors.
 */
#include <gtest/gtest.h>

#include "base/diagnostic.hpp"
#include "base/digest.hpp"
#include "storage/property/property_origin.hpp"
#include "base/hex.hpp"
#include "base/json_writer.hpp"
#include "support/testkit.hpp"

namespace plenwick {
namespace {

using testkit::hex;

GuidBytes guid(std::string_view text) { return testkit::guid_bytes(text); }

TEST(GuidText, SwapsOnlyTheFirstThreeGroups) {
    EXPECT_EQ(format_guid(GuidBytes{}), "00000000-0000-0000-0000-000000000000");
    const GuidBytes envelope = guid("9ec22ba4d411e801 60002db3ee29fbb0");
    // The stored bytes 9e c2 2b a4 print reversed as a42bc29e, d4 11 as 11d4 and e8 01 as 01e8,
    // while the last eight bytes print in stored order.
    EXPECT_EQ(format_guid(envelope), "a42bc29e-11d4-01e8-6000-2db3ee29fbb0");
    // Parsing accepts upper-case digits and gives back the same bytes, so this value round-trips.
    EXPECT_EQ(parse_guid("A42BC29E-11D4-01E8-6000-2DB3EE29FBB0"), envelope);
    // These are refused: a last group one digit short, a '+' in place of a dash, and a non-hex
    // digit.
    EXPECT_FALSE(parse_guid("a42bc29e-11d4-01e8-6000-2db3ee29fbb").has_value());
    EXPECT_FALSE(parse_guid("a42bc29e+11d4-01e8-6000-2db3ee29fbb0").has_value());
    EXPECT_FALSE(parse_guid("a42bc29e-11d4-01e8-6000-2db3ee29fbbg").has_value());
}

TEST(HexText, LowerCaseTwoDigitsPerByte) {
    EXPECT_EQ(bytes_to_hex(hex("ff00")), "ff00");
    EXPECT_EQ(bytes_to_hex({}), "");
    // Each byte takes two digits, so 0x0a keeps its leading zero.
    EXPECT_EQ(bytes_to_hex(hex("0a")), "0a");
}

TEST(Diagnostic, SerialisesEveryKeyInOrder) {
    JsonWriter w;
    write_json(w, new_diagnostic("property.x", "warning", "msg"));
    // Unset fields still appear as null, so the key order stays the same whether or not they are
    // set.
    EXPECT_EQ(w.text(),
              R"({"code":"property.x","severity":"warning","message":"msg","source":null,"record":null,)"
              R"("fmtid":null,"pid":null,"profile":null})");

    Evidence e = new_evidence("doc", "/RSeStorage/M1", 4, 8);
    e.byte_domain = "inflated_stream";
    Diagnostic d = property::with_property_origin(new_diagnostic("a.b", "info", "m", e), "first", 7);
    // The second origin replaces both fields of the first: fmtid becomes "second", and pid, given
    // as nullopt, serialises as null.
    d = property::with_property_origin(std::move(d), "second", std::nullopt);
    d.record = 3;
    d.profile = GeometryProfile{31, 31, std::nullopt};
    JsonWriter w2;
    write_json(w2, d);
    EXPECT_EQ(w2.text(),
              R"({"code":"a.b","severity":"info","message":"m","source":{"source_id":"doc",)"
              R"("stream":"/RSeStorage/M1","byte_domain":"inflated_stream","start_offset":4,"end_offset":8},)"
              R"("record":3,"fmtid":"second","pid":null,"profile":{"rse_db_schema":31,"segment_major":31,)"
              R"("sab_version":null}})");
}

TEST(Sha256Hex, PublishedVectorsInLowerCase) {
    EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(as_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(as_bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace plenwick

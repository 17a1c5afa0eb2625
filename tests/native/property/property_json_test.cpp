/*
 * Checks the JSON rendering of decoded property values and property sets. The value cases pass
 * each typed value straight to the writer. The set cases first build a stream with the test
 * builder, decode it with the stream reader and render the first set, so their expected text pins
 * both the decoded content and the writer's key order. Each expected string is compared whole, so
 * an added, dropped or reordered key fails the test.
 */
#include "storage/property/property_json.hpp"

#include <gtest/gtest.h>

#include "storage/property/stream_reader.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::property {
namespace {

using namespace testkit::props;
using testkit::hex;

// Each call uses a fresh writer, so the returned text holds exactly one rendered record.
template <class T>
std::string json(const T& record) {
    JsonWriter w;
    write_json(w, record);
    return std::move(w).finish().value();
}

// One parameter case: name becomes the test-name suffix, value is rendered, and json is the exact
// text expected.
struct ValueJson {
    const char* name;
    TypedValue value;
    std::string json;
};

class WritesValue : public testing::TestWithParam<ValueJson> {};

TEST_P(WritesValue, InItsKindsKeyOrder) { EXPECT_EQ(json(GetParam().value), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, WritesValue,
    testing::Values(
        ValueJson{"empty", {EmptyValue{}}, R"({"kind":"empty"})"},
        ValueJson{"null", {NullValue{}}, R"({"kind":"null"})"},
        ValueJson{"signed", {SignedValue{-2}}, R"({"kind":"signed","value":-2})"},
        ValueJson{"unsigned", {UnsignedValue{UINT64_MAX}}, R"({"kind":"unsigned","value":18446744073709551615})"},
        ValueJson{"float", {FloatValue{1.5}}, R"({"kind":"float","value":1.5})"},
        ValueJson{"bool", {BoolValue{true}}, R"({"kind":"bool","value":true})"},
        ValueJson{"text_with_zero", {TextValue{std::string("a\0b", 3)}}, R"({"kind":"text","value":"a\u0000b"})"},
        ValueJson{"guid", {GuidValue{"a42bc29e-11d4-01e8-6000-2db3ee29fbb0"}},
                  R"({"kind":"guid","value":"a42bc29e-11d4-01e8-6000-2db3ee29fbb0"})"},
        ValueJson{"filetime", {FiletimeValue{132000000000000000ULL}}, R"({"kind":"filetime","ticks_100ns":132000000000000000})"},
        ValueJson{"ole_date", {OleDateValue{45000.25}}, R"({"kind":"ole_date","days":45000.25})"},
        ValueJson{"currency", {CurrencyValue{-15000}}, R"({"kind":"currency","scaled_value":-15000})"},
        ValueJson{"decimal", {DecimalValue{9, 7, 28, true}},
                  R"({"kind":"decimal","low":9,"high":7,"scale":28,"negative":true})"},
        ValueJson{"blob_empty", {BlobValue{}}, R"({"kind":"blob","data":""})"},
        ValueJson{"clipboard", {ClipboardValue{0xFFFFFFFF, hex("0aff")}},
                  R"({"kind":"clipboard","format":4294967295,"data":"0aff"})"},
        ValueJson{"vector", {SequenceValue{31, {}, {{TextValue{"a"}}, {TextValue{"b"}}}}},
                  R"({"kind":"sequence","element_type":31,"dimensions":[],"values":[{"kind":"text","value":"a"},{"kind":"text","value":"b"}]})"},
        ValueJson{"array", {SequenceValue{3, {{2, -1}}, {{SignedValue{1}}, {SignedValue{2}}}}},
                  R"({"kind":"sequence","element_type":3,"dimensions":[{"size":2,"lower_bound":-1}],"values":[{"kind":"signed","value":1},{"kind":"signed","value":2}]})"},
        ValueJson{"dictionary", {DictionaryValue{{{2, "PN"}, {3, "Mass"}}}},
                  R"({"kind":"dictionary","entries":[{"pid":2,"name":"PN"},{"pid":3,"name":"Mass"}]})"}),
    [](const testing::TestParamInfo<ValueJson>& info) { return std::string(info.param.name); });

// Decodes under source id "doc" with a 100000-item budget and drops the diagnostics, because only
// the rendered sets are compared here.
Result<std::vector<PropertySet>> read_sets(const Bytes& stream) {
    PropertyBudget budget{100000, 16};
    std::vector<Diagnostic> diagnostics;
    return read_property_set_stream(stream, "doc", "/\x05S", budget, diagnostics);
}

// The section holds CodePage, a dictionary naming pid 2 "T", a text value for pid 2, and a VT_BOOL
// carrying le16(1) for pid 3. The expected text shows pid 3 as malformed with "value":null, while
// its raw bytes and span are still written, and the set as partial. Offsets are stream-absolute:
// the only section starts at 48 (a 28-byte header plus one 20-byte table entry), and its first
// value starts at 48 + 8 + 4 × 8 = 88.
TEST(PropertySetJson, WritesSetsAndProperties) {
    StreamLayout layout;
    layout.sections = {{std::string(kSummaryInformation),
                      {{1, code_page(1252)}, {0, dictionary({{2, Bytes{'T', 0}}}, false)}, {2, lpstr("B")},
                       {3, typed(VT_BOOL, le16(1))}}}};
    auto sets = read_sets(build_property_set_stream(layout).bytes);
    ASSERT_TRUE(sets.ok());
    const std::string expected =
        R"({"fmtid":"f29f85e0-4ff9-1068-ab91-08002b27b3d9","stream":"/\u0005S","version":1,"system_identifier":131078,)"
        R"("clsid":"00000000-0000-0000-0000-000000000000","code_page":1252,"storage_scope":"document_storage",)"
        R"("state_binding":"unresolved","status":"partial",)"
        R"("source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":48,"end_offset":132},)"
        R"("properties":[)"
        R"({"pid":1,"name":null,"semantic_name":null,"type_code":2,"status":"decoded","value":{"kind":"signed","value":1252},)"
        R"("raw_data":"02000000e4040000","source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":88,"end_offset":96}},)"
        R"({"pid":0,"name":null,"semantic_name":null,"type_code":null,"status":"decoded",)"
        R"("value":{"kind":"dictionary","entries":[{"pid":2,"name":"T"}]},)"
        R"("raw_data":"01000000020000000200000054000000","source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":96,"end_offset":112}},)"
        R"({"pid":2,"name":"T","semantic_name":"title","type_code":30,"status":"decoded","value":{"kind":"text","value":"B"},)"
        R"("raw_data":"1e0000000200000042000000","source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":112,"end_offset":124}},)"
        R"({"pid":3,"name":null,"semantic_name":"subject","type_code":11,"status":"malformed","value":null,)"
        R"("raw_data":"0b00000001000000","source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":124,"end_offset":132}}]})";
    EXPECT_EQ(json((*sets)[0]), expected);
}

// Overwrites the section's property count, the word 4 bytes after the section offset, with 99. The
// set fails as malformed, yet all eleven top-level keys are still written, with code_page null and
// an empty properties array. The span 48..72 covers the 24-byte section: the 8-byte size and
// count, one 8-byte table entry and the 8-byte CodePage value.
TEST(PropertySetJson, FailedSectionKeepsAllElevenKeys) {
    StreamLayout layout;
    layout.sections = {{std::string(kSummaryInformation), {{1, code_page(1252)}}}};
    BuiltStream built = build_property_set_stream(layout);
    put_u32(built.bytes, built.sections[0].offset + 4, 99);
    auto sets = read_sets(built.bytes);
    ASSERT_TRUE(sets.ok());
    EXPECT_EQ(json((*sets)[0]),
              R"({"fmtid":"f29f85e0-4ff9-1068-ab91-08002b27b3d9","stream":"/\u0005S","version":1,"system_identifier":131078,)"
              R"("clsid":"00000000-0000-0000-0000-000000000000","code_page":null,"storage_scope":"document_storage",)"
              R"("state_binding":"unresolved","status":"malformed",)"
              R"("source":{"source_id":"doc","stream":"/\u0005S","byte_domain":"cfb_stream","start_offset":48,"end_offset":72},)"
              R"("properties":[]})");
}

}  // namespace
}  // namespace plenwick::property

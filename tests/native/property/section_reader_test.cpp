/*
 * Exercises the decoding of a single property section through the public stream reader. Each test
 * builds a stream, may patch bytes at offsets the builder reports, decodes it, and then inspects
 * the first set, the diagnostics in emission order and the budget left afterwards. The cases cover
 * table validation, value order and spans, CodePage rules, text with and without a code page,
 * version-gated arrays, dictionaries, item budget exhaustion and semantic names. A bad table fails
 * the whole set as malformed, while a bad value fails only its own property and leaves the set
 * partial.
 */
#include "storage/property/section_reader.hpp"

#include <gtest/gtest.h>

#include "storage/property/property_origin.hpp"
#include "storage/property/stream_reader.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::property {
namespace {

using namespace testkit::props;
using testkit::hex;

// Holds what a test inspects after one read; built is kept so that tests can look up entry and
// value offsets.
struct Section {
    PropertySet set;
    std::vector<Diagnostic> diagnostics;
    PropertyBudget budget;
    BuiltStream built;
};

// The budget copy is handed to the reader, which charges it, and is returned so that tests can
// check items_left. If the stream itself is refused, the test is marked failed and an empty set
// stands in, so later expectations report mismatches instead of crashing.
Section read_built(BuiltStream built, PropertyBudget budget = {100000, 16}) {
    std::vector<Diagnostic> diagnostics;
    auto sets = read_property_set_stream(built.bytes, "doc", kSummaryPath, budget, diagnostics);
    if (!sets.ok()) ADD_FAILURE() << sets.error_text();
    PropertySet set = sets.ok() ? sets->at(0) : PropertySet{};
    return {std::move(set), std::move(diagnostics), budget, std::move(built)};
}

Section read_section(std::vector<PropertyEntry> properties, PropertyBudget budget = {100000, 16},
                     std::uint16_t version = 1, std::string fmtid = std::string(kSummaryInformation)) {
    StreamLayout layout;
    layout.version = version;
    layout.sections = {{std::move(fmtid), std::move(properties)}};
    return read_built(build_property_set_stream(layout), budget);
}

// Throws when no property has the pid, so a missing property ends the test with an exception.
const Property& by_pid(const PropertySet& set, std::uint32_t pid) {
    for (const Property& p : set.properties) {
        if (p.pid == pid) return p;
    }
    throw std::out_of_range("no such property");
}

// Expected warning when the section has no usable CodePage. Its source is the whole set span, and
// it is attributed to the set's FMTID and pid 1.
Diagnostic code_page_warning(const PropertySet& set) {
    return with_property_origin(new_diagnostic("property.code_page_missing", "warning",
                                               "Missing/invalid CodePage; no fallback encoding is assumed", set.source),
                                set.fmtid, 1);
}

// An empty section decodes, but without CodePage it is only partial and raises exactly the
// code-page warning.
TEST(PropertySection, EmptySectionHasNoCodePage) {
    Section s = read_section({});
    EXPECT_TRUE(s.set.properties.empty());
    EXPECT_EQ(s.set.status, SetStatus::partial);
    EXPECT_EQ(s.set.code_page, std::nullopt);
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0], code_page_warning(s.set));
}

// Sets the count to 0x7FFFFFFF under a 1000-item budget. The budget check comes first, so the set
// is limited rather than malformed for a table too big for the section. No pid is attached and
// nothing is charged: items_left stays 1000.
TEST(PropertySection, CountBeyondBudgetIsLimitedBeforeTheRoomTest) {
    BuiltStream built = build_property_set_stream({.sections = {{std::string(kSummaryInformation), {{1, code_page(1252)}}}}});
    put_u32(built.bytes, built.sections[0].offset + 4, 0x7FFFFFFF);
    Section s = read_built(built, {1000, 16});
    EXPECT_EQ(s.set.status, SetStatus::limited);
    EXPECT_TRUE(s.set.properties.empty());
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].code, "property.limit_exceeded");
    EXPECT_EQ(s.diagnostics[0].message, "document property item budget exhausted");
    EXPECT_EQ(s.diagnostics[0].pid, std::nullopt);
    EXPECT_EQ(s.budget.items_left, 1000u);
}

struct TableFailure {
    const char* name;
    std::function<void(BuiltStream&)> change;
};

class RefusesTable : public testing::TestWithParam<TableFailure> {};

// Three properties: CodePage, title, author.
BuiltStream three_properties() {
    return build_property_set_stream(
        {.sections = {{std::string(kSummaryInformation), {{1, code_page(1252)}, {2, lpstr("T")}, {4, lpstr("A")}}}}});
}

// Every patch below makes the whole table unusable: the set is malformed, keeps no properties and
// gets one section_invalid diagnostic.
TEST_P(RefusesTable, AsMalformed) {
    BuiltStream built = three_properties();
    GetParam().change(built);
    Section s = read_built(built);
    EXPECT_EQ(s.set.status, SetStatus::malformed);
    EXPECT_TRUE(s.set.properties.empty());
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].code, "property.section_invalid");
    EXPECT_EQ(s.diagnostics[0].message, "duplicate property identifier/offset or invalid property boundary");
}

// Each table entry is 8 bytes, pid then offset, so +4 patches the offset. With three entries the
// table spans section bytes 8 to 32, so offset 28 falls inside it. The other cases reuse entry 1's
// offset, misalign the offset by 2, point exactly at the section end, or give entry 2 the pid 2
// that title already uses.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusesTable,
    testing::Values(
        TableFailure{"offset_inside_table", [](BuiltStream& b) { put_u32(b.bytes, b.property_entry(0, 1) + 4, 28); }},
        TableFailure{"offset_repeated",
                     [](BuiltStream& b) { put_u32(b.bytes, b.property_entry(0, 2) + 4, b.sections[0].value_offsets[1]); }},
        TableFailure{"offset_two_mod_four",
                     [](BuiltStream& b) { put_u32(b.bytes, b.property_entry(0, 2) + 4, b.sections[0].value_offsets[2] + 2); }},
        TableFailure{"offset_at_section_end",
                     [](BuiltStream& b) { put_u32(b.bytes, b.property_entry(0, 2) + 4, b.sections[0].size); }},
        TableFailure{"identifier_repeated", [](BuiltStream& b) { put_u32(b.bytes, b.property_entry(0, 2), 2); }}),
    [](const testing::TestParamInfo<TableFailure>& info) { return std::string(info.param.name); });

// Title is still listed before author after the swap, so properties follow value offsets, not
// table order. A span ends where the next value by offset begins, and the last span ends at the
// section end.
TEST(PropertySection, PropertiesFollowOffsetOrderAndSpansEndAtTheNextOffset) {
    BuiltStream built = three_properties();
    // Swap the table entries of title and author: the table order changes,
    // the stored values do not.
    Bytes& b = built.bytes;
    std::swap_ranges(b.begin() + built.property_entry(0, 1), b.begin() + built.property_entry(0, 1) + 8,
                     b.begin() + built.property_entry(0, 2));
    Section s = read_built(built);
    ASSERT_EQ(s.set.properties.size(), 3u);
    EXPECT_EQ(s.set.properties[1].pid, 2u);
    EXPECT_EQ(s.set.properties[2].pid, 4u);
    EXPECT_EQ(s.set.properties[1].source.end_offset, s.set.properties[2].source.start_offset);
    EXPECT_EQ(s.set.properties[2].source.end_offset, s.set.source.end_offset);
}

// An 8-byte VT_I4 followed by four extra bytes still decodes. Its span and raw_data run to the
// next boundary and cover all 12 bytes.
TEST(PropertySection, SpanIncludesUnexaminedTrailingBytes) {
    Bytes value = cat({typed(VT_I4, le32(5)), hex("deadbeef")});
    Section s = read_section({{1, code_page(1252)}, {7, value}});
    const Property& p = by_pid(s.set, 7);
    EXPECT_EQ(p.status, PropertyStatusWord::decoded);
    EXPECT_EQ(p.raw_data, value);
    EXPECT_EQ(p.source.end_offset - p.source.start_offset, 12u);
}

// A CodePage stored as VT_UI2 is kept as a malformed property with no value, and the set gets no
// code page and is only partial. The code-page warning comes first, then value_invalid with the
// property's own span as source. The UTF-16 title still decodes.
TEST(PropertySection, CodePageStoredAsUi2IsMissing) {
    Section s = read_section({{1, typed(VT_UI2, le16(1252))}, {2, lpwstr(u"T")}});
    EXPECT_EQ(s.set.code_page, std::nullopt);
    EXPECT_EQ(s.set.status, SetStatus::partial);
    const Property& cp = by_pid(s.set, 1);
    EXPECT_EQ(cp.status, PropertyStatusWord::malformed);
    EXPECT_EQ(cp.type_code, VT_UI2);
    EXPECT_EQ(cp.value, std::nullopt);
    ASSERT_EQ(s.diagnostics.size(), 2u);
    EXPECT_EQ(s.diagnostics[0], code_page_warning(s.set));
    EXPECT_EQ(s.diagnostics[1], with_property_origin(new_diagnostic("property.value_invalid", "warning",
                                                                    "CodePage property must be a padded VT_I2", cp.source),
                                                     s.set.fmtid, 1));
    EXPECT_EQ(by_pid(s.set, 2).value, TypedValue{TextValue{"T"}});
}

// code_page(1252) is a 4-byte type, a 2-byte value and 2 padding bytes. Byte 6 is the first
// padding byte, and a nonzero pad makes CodePage malformed.
TEST(PropertySection, CodePageWithNonzeroTailIsMissing) {
    Bytes cp = code_page(1252);
    cp[6] = 1;
    Section s = read_section({{1, cp}});
    EXPECT_EQ(s.set.code_page, std::nullopt);
    EXPECT_EQ(by_pid(s.set, 1).status, PropertyStatusWord::malformed);
}

// 65001 does not fit a signed 16-bit value, so the property reads as 65001 − 65536 = −535. The set
// still reports 65001, and the 8-bit bytes C3 A9 decode as é.
TEST(PropertySection, CodePage65001IsReportedAndReadAsSigned) {
    Section s = read_section({{1, code_page(65001)}, {2, lpstr("\xc3\xa9")}});
    EXPECT_EQ(s.set.code_page, 65001);
    EXPECT_EQ(s.set.status, SetStatus::decoded);
    EXPECT_EQ(by_pid(s.set, 1).value, TypedValue{SignedValue{-535}});
    EXPECT_EQ(by_pid(s.set, 2).value, TypedValue{TextValue{"\u00e9"}});
}

// Without CodePage, only the non-empty 8-bit string fails, as unsupported with its own diagnostic.
// The UTF-16 string and the empty 8-bit string decode. Diagnostic 0 is the code-page warning.
TEST(PropertySection, StringsWithoutCodePageFailOnlyTheirProperty) {
    Section s = read_section({{2, lpstr("T")}, {3, lpwstr(u"S")}, {4, typed(VT_LPSTR, str8(""))}});
    EXPECT_EQ(s.set.status, SetStatus::partial);
    EXPECT_EQ(by_pid(s.set, 2).status, PropertyStatusWord::unsupported);
    EXPECT_EQ(by_pid(s.set, 3).value, TypedValue{TextValue{"S"}});
    EXPECT_EQ(by_pid(s.set, 4).value, TypedValue{TextValue{""}});
    ASSERT_EQ(s.diagnostics.size(), 2u);
    EXPECT_EQ(s.diagnostics[1].code, "property.value_unsupported");
    EXPECT_EQ(s.diagnostics[1].message, "missing/invalid code page; no locale default is assumed");
    EXPECT_EQ(s.diagnostics[1].pid, 2u);
    EXPECT_EQ(s.diagnostics[1].source, by_pid(s.set, 2).source);
}

// Under version 0 the array is unsupported while the text still decodes, and the array diagnostic
// is the only one. The same array decodes under version 1.
TEST(PropertySection, ArraysNeedVersion1) {
    const Bytes array = array_of(VT_I4, {{1, 0}}, {le32(9)});
    Section v0 = read_section({{1, code_page(1252)}, {2, lpstr("T")}, {3, array}}, {100000, 16}, 0);
    EXPECT_EQ(v0.set.status, SetStatus::partial);
    EXPECT_EQ(by_pid(v0.set, 3).status, PropertyStatusWord::unsupported);
    EXPECT_EQ(by_pid(v0.set, 2).status, PropertyStatusWord::decoded);
    ASSERT_EQ(v0.diagnostics.size(), 1u);
    EXPECT_EQ(v0.diagnostics[0].message, "array property requires property-set version 1");
    EXPECT_EQ(v0.diagnostics[0].code, "property.value_unsupported");

    Section v1 = read_section({{1, code_page(1252)}, {3, array}});
    EXPECT_EQ(v1.set.status, SetStatus::decoded);
}

// The dictionary names properties stored both before and after it. An id with no property (9)
// causes no error, and the dictionary itself stays unnamed.
TEST(PropertySection, DictionaryNamesPropertiesStoredBeforeAndAfterIt) {
    Section s = read_section({{1, code_page(1252)},
                              {2, lpstr("before")},
                              {0, dictionary({{2, Bytes{'A', 0}}, {3, Bytes{'B', 0}}, {9, Bytes{'Z', 0}}}, false)},
                              {3, lpstr("after")}});
    EXPECT_EQ(by_pid(s.set, 2).name, "A");
    EXPECT_EQ(by_pid(s.set, 3).name, "B");
    EXPECT_EQ(by_pid(s.set, 0).name, std::nullopt);
    EXPECT_EQ(s.set.status, SetStatus::decoded);
}

TEST(PropertySection, DictionaryOfPackedNamesIsPaddedOnlyAtTheEnd) {
    // 4 + (8 + 3) + (8 + 6) = 29 bytes, padded to 32.
    const Bytes packed = hex("02000000 02000000 03000000 414200 03000000 06000000 4d617373 3100 000000");
    ASSERT_EQ(packed, dictionary({{2, Bytes{'A', 'B', 0}}, {3, Bytes{'M', 'a', 's', 's', '1', 0}}}, false));
    Section s = read_section({{1, code_page(1252)}, {0, packed}, {3, lpstr("x")}});
    EXPECT_EQ(by_pid(s.set, 0).value, (TypedValue{DictionaryValue{{{2, "AB"}, {3, "Mass1"}}}}));
    EXPECT_EQ(by_pid(s.set, 3).name, "Mass1");
}

// Code page 1200 makes names UTF-16. Lengths count 2-byte characters including the terminator (2
// for "A", 3 for "BC"), and each entry is padded to 4 bytes: "BC" plus its terminator is 6 bytes,
// padded to 8.
TEST(PropertySection, DictionaryInUtf16PadsEachEntry) {
    const Bytes wide = hex("02000000 02000000 02000000 41000000 03000000 03000000 42004300 0000 0000");
    ASSERT_EQ(wide, dictionary({{2, hex("4100 0000")}, {3, hex("4200 4300 0000")}}, true));
    Section s = read_section({{1, code_page(1200)}, {0, wide}});
    EXPECT_EQ(by_pid(s.set, 0).value, (TypedValue{DictionaryValue{{{2, "A"}, {3, "BC"}}}}));
}

struct DictionaryFailure {
    const char* name;
    Bytes dictionary;
    ReadErrorKind kind;
    std::string message;
};

class RefusesDictionary : public testing::TestWithParam<DictionaryFailure> {};

// A refused dictionary keeps its raw bytes and names nothing, pid 2 still decodes, the set is
// partial, and the single diagnostic is attributed to pid 0. The 1000-item budget is what the
// large count runs into.
TEST_P(RefusesDictionary, AndNamesNothing) {
    const DictionaryFailure& c = GetParam();
    Section s = read_section({{1, code_page(1252)}, {0, c.dictionary}, {2, lpstr("x")}}, {1000, 16});
    const Property& dict = by_pid(s.set, 0);
    EXPECT_EQ(dict.status, c.kind == ReadErrorKind::limited ? PropertyStatusWord::limited : PropertyStatusWord::malformed);
    EXPECT_EQ(dict.raw_data, c.dictionary);
    EXPECT_EQ(by_pid(s.set, 2).name, std::nullopt);
    EXPECT_EQ(by_pid(s.set, 2).status, PropertyStatusWord::decoded);
    EXPECT_EQ(s.set.status, SetStatus::partial);
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].message, c.message);
    EXPECT_EQ(s.diagnostics[0].pid, 0u);
}

// Cases: naming CodePage's pid 1, repeating an id, a nonzero padding byte after "A\0", a length of
// 0xff that runs past the span (reading fails at byte 12, just after the count, id and length), a
// name with no terminator, and a count of 0x00FFFFFF that exceeds the budget and so yields
// limited.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusesDictionary,
    testing::Values(
        DictionaryFailure{"names_codepage", dictionary({{1, Bytes{'A', 0}}}, false), ReadErrorKind::malformed,
                          "invalid/duplicate dictionary identifier"},
        DictionaryFailure{"repeats_identifier", dictionary({{2, Bytes{'A', 0}}, {2, Bytes{'B', 0}}}, false),
                          ReadErrorKind::malformed, "invalid/duplicate dictionary identifier"},
        DictionaryFailure{"nonzero_tail", hex("01000000 02000000 02000000 410001 00"), ReadErrorKind::malformed,
                          "nonzero typed-value padding"},
        DictionaryFailure{"name_past_span", hex("01000000 02000000 ff000000 4100 0000"), ReadErrorKind::malformed,
                          "truncated structure at byte 12"},
        DictionaryFailure{"missing_terminator", dictionary({{2, Bytes{'A', 'B'}}}, false), ReadErrorKind::malformed,
                          "missing string terminator"},
        DictionaryFailure{"count_beyond_budget", hex("ffffff00 02000000 02000000 41000000"), ReadErrorKind::limited,
                          "document property item budget exhausted"}),
    [](const testing::TestParamInfo<DictionaryFailure>& info) { return std::string(info.param.name); });

TEST(PropertySection, ItemBudgetRunsOutMidSection) {
    // The count takes 3 and the first two values 1 each; the third is limited.
    Section s = read_section({{2, typed(VT_I4, le32(1))}, {3, typed(VT_I4, le32(2))}, {4, typed(VT_I4, le32(3))}},
                             {5, 16});
    EXPECT_EQ(by_pid(s.set, 2).status, PropertyStatusWord::decoded);
    EXPECT_EQ(by_pid(s.set, 3).status, PropertyStatusWord::decoded);
    const Property& third = by_pid(s.set, 4);
    EXPECT_EQ(third.status, PropertyStatusWord::limited);
    EXPECT_EQ(third.value, std::nullopt);
    EXPECT_EQ(s.set.status, SetStatus::partial);
    // Diagnostic 0 is the code-page warning for this CodePage-less section, and the limit
    // diagnostic follows it.
    ASSERT_EQ(s.diagnostics.size(), 2u);
    EXPECT_EQ(s.diagnostics[1].code, "property.limit_exceeded");
    EXPECT_EQ(s.diagnostics[1].message, "document property item budget exhausted");
    EXPECT_EQ(s.budget.items_left, 0u);
}

// Semantic names depend on FMTID and pid together. pid 5 is part_number under design tracking and
// unnamed under summary information, and an FMTID that differs only in its last digit gets no
// title for pid 2.
TEST(PropertySection, SemanticNamesNeedTheWholeFmtid) {
    Section design = read_section({{1, code_page(1252)}, {5, lpstr("PN-7")}}, {100000, 16}, 1,
                                  std::string(kDesignTracking));
    EXPECT_EQ(by_pid(design.set, 5).semantic_name, "part_number");
    Section summary = read_section({{1, code_page(1252)}, {5, lpstr("kw")}});
    EXPECT_EQ(by_pid(summary.set, 5).semantic_name, std::nullopt);
    Section other = read_section({{1, code_page(1252)}, {2, lpstr("t")}}, {100000, 16}, 1,
                                 "f29f85e0-4ff9-1068-ab91-08002b27b3da");
    EXPECT_EQ(by_pid(other.set, 2).semantic_name, std::nullopt);
}

}  // namespace
}  // namespace plenwick::property

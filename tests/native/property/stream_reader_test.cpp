/*
 * Tests the top-level stream reader. Header, table and section-placement checks refuse the whole
 * stream with one error text and must leave no diagnostics and an untouched budget. A valid stream
 * yields one set per table entry, in table order, with spans, names and budget charges. Broken
 * streams are made by patching a builder-made stream at offsets the builder reports, and a section
 * that fails after placement only marks its own set.
 */
#include "storage/property/stream_reader.hpp"

#include <gtest/gtest.h>

#include "storage/property/property_origin.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::property {
namespace {

using namespace testkit::props;
using testkit::hex;

// The outcome of one read; budget is the copy the reader charged.
struct Read {
    Result<std::vector<PropertySet>> sets;
    std::vector<Diagnostic> diagnostics;
    PropertyBudget budget;
};

// Reads under source id "doc", by default with a 100000-item budget and the summary-information
// path.
Read read(const Bytes& stream, PropertyBudget budget = {100000, 16}, std::string_view path = kSummaryPath) {
    std::vector<Diagnostic> diagnostics;
    auto sets = read_property_set_stream(stream, "doc", path, budget, diagnostics);
    return {std::move(sets), std::move(diagnostics), budget};
}

SectionLayout summary_section() {
    return {std::string(kSummaryInformation),
            {{1, code_page(1252)},
             {2, lpstr("Bracket")},
             {4, lpstr("Ada")},
             {5, lpstr("kw")},
             {6, lpstr("note")},
             {12, typed(VT_FILETIME, le64(132000000000000000ULL))}}};
}

// User-defined section whose dictionary names pids 2 and 3 "PN" and "Mass".
SectionLayout user_section() {
    return {std::string(kUserDefinedProperties),
            {{1, code_page(1252)},
             {0, dictionary({{2, Bytes{'P', 'N', 0}}, {3, Bytes{'M', 'a', 's', 's', 0}}}, false)},
             {2, lpstr("PN-1")},
             {3, typed(VT_R8, f64(1.5))}}};
}

BuiltStream two_sections() {
    StreamLayout layout;
    layout.clsid = "a42bc29e-11d4-01e8-6000-2db3ee29fbb0";
    layout.sections = {summary_section(), user_section()};
    return build_property_set_stream(layout);
}

BuiltStream one_section(SectionLayout section, std::uint16_t version = 1) {
    StreamLayout layout;
    layout.version = version;
    layout.sections = {std::move(section)};
    return build_property_set_stream(layout);
}

// With two 20-byte table entries after the 28-byte header, the first section starts at 28 + 2 × 20
// = 68. A fully valid stream produces no diagnostics.
TEST(PropertySetStream, DecodesAValidStream) {
    BuiltStream built = two_sections();
    Read r = read(built.bytes);
    ASSERT_TRUE(r.sets.ok()) << r.sets.error_text();
    EXPECT_TRUE(r.diagnostics.empty());
    ASSERT_EQ(r.sets->size(), 2u);

    const PropertySet& summary = (*r.sets)[0];
    EXPECT_EQ(summary.fmtid, kSummaryInformation);
    EXPECT_EQ(summary.stream, kSummaryPath);
    EXPECT_EQ(summary.version, 1);
    EXPECT_EQ(summary.system_identifier, 0x00020006u);
    EXPECT_EQ(summary.clsid, "a42bc29e-11d4-01e8-6000-2db3ee29fbb0");
    EXPECT_EQ(summary.code_page, 1252);
    EXPECT_EQ(summary.storage_scope, StorageScope::document_storage);
    EXPECT_EQ(summary.status, SetStatus::decoded);
    EXPECT_EQ(summary.source, new_evidence("doc", kSummaryPath, 68, 68 + built.sections[0].size));
    ASSERT_EQ(summary.properties.size(), 6u);

    const Property& title = summary.properties[1];
    EXPECT_EQ(title.pid, 2u);
    EXPECT_EQ(title.semantic_name, "title");
    EXPECT_EQ(title.type_code, VT_LPSTR);
    EXPECT_EQ(title.status, PropertyStatusWord::decoded);
    EXPECT_EQ(title.value, TypedValue{TextValue{"Bracket"}});
    EXPECT_EQ(title.raw_data, lpstr("Bracket"));
    // The title's span ends where the next stored value starts.
    EXPECT_EQ(title.source, new_evidence("doc", kSummaryPath, built.value_at(0, 1), built.value_at(0, 2)));
    EXPECT_EQ(summary.properties[2].semantic_name, "author");
    EXPECT_EQ(summary.properties[3].semantic_name, std::nullopt);  // keywords have no name here
    EXPECT_EQ(summary.properties[4].semantic_name, "comments");
    EXPECT_EQ(summary.properties[5].value, TypedValue{FiletimeValue{132000000000000000ULL}});
    EXPECT_EQ(summary.properties[0].value, TypedValue{SignedValue{1252}});

    // Budget arithmetic below: property counts 6 and 4, six summary values, three user values
    // besides the dictionary, and the dictionary's 2 entries.
    const PropertySet& user = (*r.sets)[1];
    EXPECT_EQ(user.source.start_offset, summary.source.end_offset);  // touching sections
    ASSERT_EQ(user.properties.size(), 4u);
    const Property& dict = user.properties[1];
    EXPECT_EQ(dict.pid, 0u);
    // The dictionary property reports no type code.
    EXPECT_EQ(dict.type_code, std::nullopt);
    const TypedValue expected_dictionary{DictionaryValue{{{2, "PN"}, {3, "Mass"}}}};
    EXPECT_EQ(dict.value, expected_dictionary);
    EXPECT_EQ(user.properties[2].name, "PN");
    EXPECT_EQ(user.properties[3].name, "Mass");
    EXPECT_EQ(user.properties[3].value, TypedValue{FloatValue{1.5}});
    EXPECT_EQ(user.properties[0].name, std::nullopt);

    // Charged: two property counts, one item per value, one dictionary count.
    EXPECT_EQ(r.budget.items_left, 100000u - 6 - 4 - 6 - 3 - 2);
}

struct StreamFailure {
    const char* name;
    std::function<Bytes()> make;
    std::string text;
};

class RefusesStream : public testing::TestWithParam<StreamFailure> {};

// A refused stream returns its error text as the only output: no diagnostic is added and no item
// is charged.
TEST_P(RefusesStream, WithOneTextAndNoSideEffects) {
    Read r = read(GetParam().make());
    ASSERT_FALSE(r.sets.ok());
    EXPECT_EQ(r.sets.error_text(), GetParam().text);
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_EQ(r.budget.items_left, 100000u);
}

// Takes the built stream by value, so each case patches its own copy.
Bytes mutate(BuiltStream built, const std::function<void(BuiltStream&)>& change) {
    change(built);
    return built.bytes;
}

Bytes truncated(std::size_t n) {
    Bytes b = two_sections().bytes;
    b.resize(n);
    return b;
}

// Byte order sits at 0, version at 2, section count at 24, and the table from 28. One byte fails
// at 0, 27 bytes cannot hold the 4-byte count at 24, and 40 bytes cut the table entry at 28. A
// byte-order mark written reversed, version 2, and counts of 0 or 3 are refused. A section size of
// 4 cannot cover its 8-byte size and count, and 10 is not a multiple of four.
INSTANTIATE_TEST_SUITE_P(
    Header, RefusesStream,
    testing::Values(
        StreamFailure{"one_byte", [] { return truncated(1); }, "truncated structure at byte 0"},
        StreamFailure{"header_only", [] { return truncated(27); }, "truncated structure at byte 24"},
        StreamFailure{"table_cut", [] { return truncated(40); }, "truncated structure at byte 28"},
        StreamFailure{"byte_order_fffe_swapped",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u16(b.bytes, 0, 0xFEFF); }); },
                      "unsupported property-set byte order"},
        StreamFailure{"version_2",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u16(b.bytes, 2, 2); }); },
                      "unsupported property-set version 2"},
        StreamFailure{"no_sections",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u32(b.bytes, 24, 0); }); },
                      "property-set stream must contain one or two sections"},
        StreamFailure{"three_sections",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u32(b.bytes, 24, 3); }); },
                      "property-set stream must contain one or two sections"},
        StreamFailure{"offset_inside_header",
                      [] {
                          // With one section the header and table end at 48, so offset 44 lies
                          // inside them.
                          return mutate(one_section(summary_section()),
                                        [](BuiltStream& b) { put_u32(b.bytes, b.section_offset_field(0), 44); });
                      },
                      "invalid section offset or duplicate FMTID"},
        StreamFailure{"two_sections_need_68",
                      [] {
                          // Two sections put the table end at 68, so offset 64 lies inside it.
                          return mutate(two_sections(),
                                        [](BuiltStream& b) { put_u32(b.bytes, b.section_offset_field(0), 64); });
                      },
                      "invalid section offset or duplicate FMTID"},
        StreamFailure{"offset_not_aligned",
                      [] {
                          return mutate(two_sections(),
                                        [](BuiltStream& b) { put_u32(b.bytes, b.section_offset_field(1), b.sections[1].offset + 2); });
                      },
                      "invalid section offset or duplicate FMTID"},
        StreamFailure{"duplicate_fmtid",
                      [] {
                          // Copies the 16-byte FMTID of entry 0 over entry 1, so both sections
                          // share one FMTID.
                          return mutate(two_sections(), [](BuiltStream& b) {
                              std::copy_n(b.bytes.begin() + b.table_entry(0), 16, b.bytes.begin() + b.table_entry(1));
                          });
                      },
                      "invalid section offset or duplicate FMTID"},
        StreamFailure{"offset_at_end",
                      [] {
                          // An offset equal to the stream size leaves no bytes to read the section
                          // size from.
                          return mutate(two_sections(), [](BuiltStream& b) {
                              put_u32(b.bytes, b.section_offset_field(1), static_cast<std::uint32_t>(b.bytes.size()));
                          });
                      },
                      "truncated structure at byte 0"},
        StreamFailure{"offset_beyond_end",
                      [] {
                          return mutate(two_sections(), [](BuiltStream& b) {
                              put_u32(b.bytes, b.section_offset_field(1), static_cast<std::uint32_t>(b.bytes.size() + 4));
                          });
                      },
                      "section outside stream"},
        StreamFailure{"size_4",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u32(b.bytes, b.sections[0].offset, 4); }); },
                      "invalid property section size"},
        StreamFailure{"size_10",
                      [] { return mutate(two_sections(), [](BuiltStream& b) { put_u32(b.bytes, b.sections[0].offset, 10); }); },
                      "invalid property section size"},
        StreamFailure{"size_one_past_end",
                      [] {
                          // Grows the stream by 3 bytes but the last section's size by 4, so the
                          // section claims one byte more than exists.
                          return mutate(two_sections(), [](BuiltStream& b) {
                              b.bytes.resize(b.bytes.size() + 3);
                              put_u32(b.bytes, b.sections[1].offset, b.sections[1].size + 4);
                          });
                      },
                      "invalid property section size"},
        StreamFailure{"size_overflows",
                      [] {
                          // A size of 0xFFFFFFFC makes offset + size exceed 32 bits.
                          return mutate(two_sections(),
                                        [](BuiltStream& b) { put_u32(b.bytes, b.sections[1].offset, 0xFFFFFFFC); });
                      },
                      "invalid property section size"},
        StreamFailure{"overlap_by_4",
                      [] {
                          // Section 1 starts right where section 0 ends, so 4 extra bytes make
                          // them overlap.
                          return mutate(two_sections(), [](BuiltStream& b) {
                              put_u32(b.bytes, b.sections[0].offset, b.sections[0].size + 4);
                          });
                      },
                      "overlapping property sections"}),
    [](const testing::TestParamInfo<StreamFailure>& info) { return std::string(info.param.name); });

// Swaps the two 20-byte table entries (FMTID plus offset). Sets come back in table order even
// though the first entry now points at the later section.
TEST(PropertySetStream, KeepsTableOrderWhateverTheOffsets) {
    BuiltStream built = two_sections();
    Bytes swapped = built.bytes;
    std::copy_n(built.bytes.begin() + built.table_entry(1), 20, swapped.begin() + built.table_entry(0));
    std::copy_n(built.bytes.begin() + built.table_entry(0), 20, swapped.begin() + built.table_entry(1));
    Read r = read(swapped);
    ASSERT_TRUE(r.sets.ok()) << r.sets.error_text();
    EXPECT_EQ((*r.sets)[0].fmtid, kUserDefinedProperties);
    EXPECT_EQ((*r.sets)[1].fmtid, kSummaryInformation);
}

// A count of 1000 leaves the table more room than the section has, so this set is malformed, with
// no properties, no code page and a pid-less diagnostic. The count is still charged, but none of
// its values are: 100000 − 1000 for this section, then 4 + 3 + 2 for the intact user section.
TEST(PropertySetStream, OneFailedSectionLeavesTheOtherDecoded) {
    BuiltStream built = two_sections();
    put_u32(built.bytes, built.sections[0].offset + 4, 1000);  // count beyond the table room
    Read r = read(built.bytes);
    ASSERT_TRUE(r.sets.ok()) << r.sets.error_text();
    const PropertySet& failed = (*r.sets)[0];
    EXPECT_EQ(failed.status, SetStatus::malformed);
    EXPECT_TRUE(failed.properties.empty());
    EXPECT_EQ(failed.code_page, std::nullopt);
    ASSERT_EQ(r.diagnostics.size(), 1u);
    Diagnostic expected = with_property_origin(
        new_diagnostic("property.section_invalid", "warning", "property table exceeds section", failed.source),
        kSummaryInformation, std::nullopt);
    EXPECT_EQ(r.diagnostics[0], expected);
    EXPECT_EQ((*r.sets)[1].status, SetStatus::decoded);
    EXPECT_EQ((*r.sets)[1].properties.size(), 4u);
    // The failed section's count stays charged.
    EXPECT_EQ(r.budget.items_left, 100000u - 1000 - 4 - 3 - 2);
}

// A \x05 stream directly under the root, even when written with "//", is document storage.
// Anything inside a storage is nested storage. The set echoes the path as given.
TEST(PropertySetStream, StorageScopeFollowsThePath) {
    const Bytes stream = one_section(summary_section()).bytes;
    for (auto [path, scope] : std::vector<std::pair<std::string_view, StorageScope>>{
             {"/\x05SummaryInformation", StorageScope::document_storage},
             {"//\x05SummaryInformation", StorageScope::document_storage},
             {"/\x05Storage/CONTENTS", StorageScope::nested_storage},
             {"/A/B/\x05X", StorageScope::nested_storage}}) {
        Read r = read(stream, {100000, 16}, path);
        ASSERT_TRUE(r.sets.ok());
        EXPECT_EQ((*r.sets)[0].storage_scope, scope) << path;
        EXPECT_EQ((*r.sets)[0].stream, path);
    }
}

// Takes start/end pairs. Spans that only touch (100 and 100) return false, a 4-byte overlap (104
// past 100) returns true, and a single span returns false.
TEST(PropertySetStream, SectionSpansCheck) {
    EXPECT_FALSE(check_sections_disjoint({{48, 100}, {100, 200}}));
    EXPECT_TRUE(check_sections_disjoint({{48, 104}, {100, 200}}));
    EXPECT_FALSE(check_sections_disjoint({{48, 100}}));
}

}  // namespace
}  // namespace plenwick::property

/*
 * Tests the UFRx stream decoder on streams built from UfrxLayout descriptions, in both the
 * assembly form and the shorter part form. A local helper runs decode_ufrx once and keeps the
 * returned status, the document it filled and the final reader position, so tests can check how
 * far the decoder read as well as what it found. The tests cover decoded fields and byte spans,
 * single-field mutations and their error texts, and what a failed decode leaves behind. They also
 * cover the one item budget that every count draws from and the value read for each property tag.
 */
#include <functional>

#include <gtest/gtest.h>

#include "assembly/ufrx_decoder.hpp"
#include "support/testkit.hpp"
#include "support/ufrx_builder.hpp"

namespace plenwick::assembly {
namespace {

using testkit::ByteBuilder;
using namespace testkit::ufrx;

// The result of one decode: the status, the filled document, and the reader's position when it
// stopped, whether the decode succeeded or failed.
struct Decoded {
    Status status;
    UfrxDocument doc;
    std::uint64_t cursor = 0;
};

// Runs the decoder from offset 0 of the whole stream. Most tests use the default assembly form and
// hard limits.
Decoded decode(const Bytes& stream, UfrxForm form = UfrxForm::assembly, Limits limits = Limits::hard()) {
    Decoded d;
    StructReader reader(stream);
    d.status = decode_ufrx(reader, form, limits, d.doc);
    d.cursor = reader.pos();
    return d;
}

// Returns the bytes that fill writes into a fresh builder. Tests use them as the raw terminal of
// an occurrence.
Bytes terminal(std::function<void(ByteBuilder&)> fill) {
    ByteBuilder b;
    fill(b);
    return b.take();
}

TEST(UfrxDecoder, AssemblyDecodesEveryReportedField) {
    // assembly_ufrx(n) builds n occurrences under one reference. A second model state, one
    // embedded reference and a reference state with one group are added so those fields are
    // populated.
    UfrxLayout layout = assembly_ufrx(2);
    layout.model_states.push_back({u"Variant", 2});
    layout.embedded_references = 1;
    layout.references[0].state = {0x2001, 7};
    layout.references[0].state_groups = {{1, 2, 3}};
    UfrxOffsets offsets;
    // The builder records where each reference and occurrence starts and where the decoded part
    // ends; the span checks below use these offsets.
    const Bytes stream = build_ufrx(layout, &offsets);
    Decoded d = decode(stream);
    ASSERT_TRUE(d.status.ok()) << d.status.error_text();
    const UfrxDocument& doc = d.doc;
    EXPECT_EQ(doc.status, UfrxStatus::decoded_subset);
    EXPECT_EQ(doc.schema, 15);
    EXPECT_EQ(doc.sections, profile_sections());
    EXPECT_EQ((*doc.save_version)[2], 31);
    EXPECT_EQ(doc.document_id, "a3a2a1a0-a5a4-a7a6-a8a9-aaabacadaeaf");
    EXPECT_EQ(doc.database_revision_id, "b3b2b1b0-b5b4-b7b6-b8b9-babbbcbdbebf");
    EXPECT_EQ(doc.original_filename, "Assembly1.iam");
    EXPECT_EQ(doc.active_representation, std::make_pair(std::string("Default"), std::string("Master")));
    EXPECT_EQ(doc.active_model_state, std::nullopt);
    EXPECT_EQ(doc.secondary_representation, "Master");
    // The default state comes first under its bracketed name, followed by the one added above.
    EXPECT_EQ(doc.model_states, (std::vector<std::string>{"[Primary]", "Variant"}));
    EXPECT_EQ(doc.model_state_records.size(), 2u);
    EXPECT_EQ(doc.embedded_references.size(), 1u);
    EXPECT_EQ(doc.reference_count, 1u);
    EXPECT_EQ(doc.occurrence_count, 2u);

    ASSERT_EQ(doc.references.size(), 1u);
    const UfrxReference& ref = doc.references[0];
    EXPECT_EQ(ref.path, "C:\\Work\\Bracket.ipt");
    EXPECT_EQ(ref.library_id, -1);
    EXPECT_EQ(ref.display_name, "Bracket:1");
    EXPECT_EQ(ref.state_groups.size(), 1u);
    EXPECT_EQ(ref.state[0], 0x2001);
    EXPECT_EQ(ref.document_id, "33221100-5544-7766-8899-aabbccddeeff");
    EXPECT_EQ(ref.occurrence_count, 2u);
    EXPECT_EQ(ref.member_name, std::nullopt);
    // A reference's span starts where the builder began writing it and ends just after its 4-byte
    // flags word, which is 1 here.
    EXPECT_EQ(ref.source.start, offsets.reference_starts[0]);
    ASSERT_GT(ref.source.end, ref.source.start + 4);
    EXPECT_EQ(load_u32le(stream.data() + ref.source.end - 4), 1u);  // ends with its flags

    ASSERT_EQ(doc.occurrences.size(), 2u);
    const UfrxOccurrence& second = doc.occurrences[1];
    EXPECT_EQ(second.occurrence_id, 2u);
    EXPECT_EQ(second.title, "Bracket:2");
    ASSERT_EQ(second.properties.size(), 1u);
    EXPECT_EQ(second.properties[0].section_header, 1u);
    EXPECT_EQ(second.properties[0].value, PropertyValue(IntegerValue{7}));
    // The last occurrence's span runs up to the end of the decoded part.
    EXPECT_EQ(second.source, (StreamSpan{offsets.occurrence_starts[1], offsets.decoded_end}));
    EXPECT_EQ(d.cursor, offsets.decoded_end);  // the tail is never read
}

TEST(UfrxDecoder, PartStopsAfterItsIdentity) {
    UfrxOffsets offsets;
    // Part form reads only the identity. The counts stay unset and the lists stay empty, but the
    // original filename is still filled, and the reader stops at identity_end.
    Decoded d = decode(build_ufrx(part_ufrx(), &offsets), UfrxForm::part);
    ASSERT_TRUE(d.status.ok()) << d.status.error_text();
    EXPECT_EQ(d.doc.status, UfrxStatus::identity_only);
    EXPECT_EQ(d.doc.reference_count, std::nullopt);
    EXPECT_EQ(d.doc.occurrence_count, std::nullopt);
    EXPECT_EQ(d.doc.active_representation, std::nullopt);
    EXPECT_TRUE(d.doc.references.empty() && d.doc.occurrences.empty() && d.doc.model_states.empty());
    EXPECT_EQ(d.doc.original_filename, "Bracket.ipt");
    EXPECT_EQ(d.cursor, offsets.identity_end);
}

// Single mutations of a valid two-occurrence assembly and what each gives.
TEST(UfrxDecoder, MutationsGiveTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(UfrxLayout&)> mutate;
        std::string error;  // empty: decodes
    };
    // Each case changes one field of the default two-occurrence layout. The section words must
    // match the 27-word profile exactly, so 26 or 256 words fail the profile check. A section
    // count of 257 trips the count limit instead. Reference flags 16 are accepted and 2 is
    // refused. Occurrence padding allows 8 words but not 9.
    const Case cases[] = {
        {"section count 257", [](UfrxLayout& s) { s.section_count = 257; }, "UFRx section count limit exceeded"},
        {"256 section words",
         [](UfrxLayout& s) {
             s.sections = profile_sections();
             // Pads the 27-word profile to 256 zero-filled words. That stays within the count
             // limit but no longer matches the profile.
             s.sections->resize(256, 0);
         },
         "unsupported UFRx schema/section profile (only observed schema 15 / major 31 profile)"},
        {"26 section words",
         [](UfrxLayout& s) {
             s.sections = profile_sections();
             // Drops the last of the 27 profile words.
             s.sections->pop_back();
         },
         "unsupported UFRx schema/section profile (only observed schema 15 / major 31 profile)"},
        {"schema 16", [](UfrxLayout& s) { s.schema = 16; },
         "unsupported UFRx schema/section profile (only observed schema 15 / major 31 profile)"},
        {"major 30", [](UfrxLayout& s) { s.save_version[2] = 30; }, "expected 0x1f, got 0x1e"},
        {"representation word 3", [](UfrxLayout& s) { s.representation_word = 3; }, "expected 0x2, got 0x3"},
        {"representation one 0", [](UfrxLayout& s) { s.representation_one = 0; }, "expected 0x1, got 0x0"},
        {"reference flags 2", [](UfrxLayout& s) { s.references[0].flags = 2; }, "unsupported reference flags 0x2"},
        {"reference flags 16", [](UfrxLayout& s) { s.references[0].flags = 16; }, ""},
        {"alignment word 0", [](UfrxLayout& s) { s.references[0].alignment_word = 0; }, ""},
        {"alignment word 5", [](UfrxLayout& s) { s.references[0].alignment_word = 5; }, "expected 0x0, got 0x5"},
        {"embedded flag 1", [](UfrxLayout& s) { s.embedded_flag = 1; }, "expected 0x0, got 0x1"},
        {"occurrence flag 2", [](UfrxLayout& s) { s.occurrence_flag = 2; }, "expected 0x0, got 0x2"},
        {"no occurrences", [](UfrxLayout& s) { s.occurrences.clear(); }, ""},
        {"no occurrences, word 7",
         [](UfrxLayout& s) {
             s.occurrences.clear();
             // With no occurrences a single word is still read, and it must be zero.
             s.empty_occurrence_word = 7;
         },
         "expected 0x0, got 0x7"},
        {"title marker 65537", [](UfrxLayout& s) { s.occurrences[0].title_marker = 65537; }, "count 65537 exceeds 65536"},
        {"eight padding words", [](UfrxLayout& s) { s.occurrences[0].padding_words = 8; }, ""},
        {"nine padding words", [](UfrxLayout& s) { s.occurrences[0].padding_words = 9; }, "excessive occurrence padding"},
        {"marker 1", [](UfrxLayout& s) { s.occurrences[0].marker = 1; }, "expected 0x2080, got 0x1"},
        {"marker words 0 2 0", [](UfrxLayout& s) { s.occurrences[0].marker_words[1] = 2; }, "expected 0x1, got 0x2"},
        {"property flag 2", [](UfrxLayout& s) { s.occurrences[0].sections[0].properties[0].flag = 2; },
         "invalid UFRx boolean"},
        {"property tag 4",
         [](UfrxLayout& s) {
             auto& p = s.occurrences[0].sections[0].properties[0];
             // Tag 4 is not a property tag the decoder reads.
             p.tag = 4;
         },
         "unsupported occurrence property tag 0x4"},
        {"repeated tag differs", [](UfrxLayout& s) { s.occurrences[0].sections[0].properties[0].repeated_tag = 24; },
         "expected 0x19, got 0x18"},
        {"export entries", [](UfrxLayout& s) { s.occurrences[0].exports = {ExportEntryLayout{}, ExportEntryLayout{}}; }, ""},
        {"terminal of all ones",
         [](UfrxLayout& s) { s.occurrences[1].terminal = terminal([](ByteBuilder& b) { b.u32(0xFFFFFFFF).u32(0); }); },
         ""},
        {"terminal of all ones, second word 5",
         [](UfrxLayout& s) { s.occurrences[1].terminal = terminal([](ByteBuilder& b) { b.u32(0x00FFFFFF).u32(5); }); },
         "expected 0x0, got 0x5"},
        {"terminal 1 then 1",
         [](UfrxLayout& s) { s.occurrences[0].terminal = terminal([](ByteBuilder& b) { b.u32(1); }); }, ""},
        {"terminal naming an export",
         [](UfrxLayout& s) {
             s.occurrences[0].terminal = terminal([](ByteBuilder& b) {
                 // An accepted terminal: a count of 3, three 16-bit characters, 16 zero bytes, the
                 // word 1 and one more byte.
                 b.u32(3).u16('a').u16('b').u16('c').zeros(16).u32(1).u8('t');
             });
         },
         ""},
        {"terminal export block",
         [](UfrxLayout& s) {
             // The entry count is stored twice and both copies must agree. The entry bytes use tag
             // 25, the 32-bit integer tag, before 13 closing zero bytes.
             s.occurrences[0].terminal = terminal([](ByteBuilder& b) {
                 b.u32(1).u32(2).u16('B').u16('k');  // one block named "Bk"
                 b.u32(1).u32(1);                    // one entry, repeated
                 b.u8(1).u8(25).u32(2).u8(25).u32(7).u8(25).u32(8).u32(0);
                 b.zeros(13);
             });
         },
         ""},
        {"export block of tag 13",
         [](UfrxLayout& s) {
             s.occurrences[0].terminal = terminal([](ByteBuilder& b) {
                 // The same block shape, but with tag 13. That tag is refused inside an export
                 // block even though it is read elsewhere.
                 b.u32(1).u32(2).u16('B').u16('k').u32(1).u32(1).u8(1).u8(13).u32(1).u8(13).u8(0).u32(0).zeros(13);
             });
         },
         "unsupported occurrence export tag 0xd"},
        {"export block entry count repeated wrongly",
         [](UfrxLayout& s) {
             // Block count 1, the name "Bk", entry count 1, then 2 as its repeat. The repeat must
             // equal the first copy.
             s.occurrences[0].terminal =
                 terminal([](ByteBuilder& b) { b.u32(1).u32(2).u16('B').u16('k').u32(1).u32(2); });
         },
         "expected 0x1, got 0x2"},
        {"truncated after the tail is cut",
         [](UfrxLayout& s) {
             // With the tail gone the stream ends before the decoder has what it reads. The
             // truncation message then ends in an offset, so only its prefix is compared.
             s.tail.clear();
         },
         "truncated structure at byte"},
    };
    // A success must leave decoded_subset. A failure must leave the document marked unavailable,
    // with its error checked by prefix.
    for (const Case& c : cases) {
        UfrxLayout layout = assembly_ufrx(2);
        c.mutate(layout);
        Decoded d = decode(build_ufrx(layout));
        if (c.error.empty()) {
            EXPECT_TRUE(d.status.ok()) << c.name << ": " << d.status.error_text();
            EXPECT_EQ(d.doc.status, UfrxStatus::decoded_subset) << c.name;
        } else {
            ASSERT_FALSE(d.status.ok()) << c.name;
            EXPECT_EQ(d.status.error_text().substr(0, c.error.size()), c.error) << c.name;
            EXPECT_EQ(d.doc.status, UfrxStatus::unavailable) << c.name;
        }
    }
}

TEST(UfrxDecoder, WhatAFailureLeaves) {
    {  // The profile test keeps what it read.
        UfrxLayout layout = assembly_ufrx(1);
        // Schema 16 fails the profile check only after the schema and section words have been
        // stored, so all 27 profile words are still present.
        layout.schema = 16;
        Decoded d = decode(build_ufrx(layout));
        EXPECT_EQ(d.doc.schema, 16);
        EXPECT_EQ(d.doc.sections.size(), 27u);
    }
    {  // A failure in the second occurrence keeps the first whole and the second begun.
        UfrxLayout layout = assembly_ufrx(2);
        // The bad tag goes into the second section of the second occurrence, after that
        // occurrence's first property.
        PropertyLayout bad;
        bad.tag = 4;
        layout.occurrences[1].sections[1].properties.push_back(bad);
        Decoded d = decode(build_ufrx(layout));
        ASSERT_FALSE(d.status.ok());
        ASSERT_EQ(d.doc.occurrences.size(), 2u);
        EXPECT_EQ(d.doc.occurrences[0].properties.size(), 1u);
        EXPECT_EQ(d.doc.occurrences[1].properties.size(), 1u);
        // The failed occurrence's span ends where its last good property ended, so spans are
        // extended as each item is read.
        EXPECT_EQ(d.doc.occurrences[1].source.end, d.doc.occurrences[1].properties[0].source.end);
    }
    {  // A failure inside a model state after its name.
        UfrxLayout layout = assembly_ufrx(1);
        // One sub-entry gives the model state its skipped block. Removing the references,
        // occurrences and tail leaves that state as the last thing in the stream, so cutting bytes
        // off the end lands inside it.
        layout.model_states[0].sub_entries = 1;
        layout.references.clear();
        layout.occurrences.clear();
        layout.tail.clear();
        Bytes stream = build_ufrx(layout);
        stream.resize(stream.size() - 60);  // inside the 81 skipped bytes
        Decoded d = decode(stream);
        ASSERT_FALSE(d.status.ok());
        // The state's name is kept but its record is not, so a record is appended only once it has
        // been read completely.
        EXPECT_EQ(d.doc.model_states.size(), 1u);
        EXPECT_TRUE(d.doc.model_state_records.empty());
    }
}

TEST(UfrxDecoder, ListBudgetIsSharedByEveryCount) {
    // max_property_items is charged by every count read, not only by property counts.
    UfrxLayout bare = assembly_ufrx(0);
    // Zero representation entries, states and model states leave the whole budget of 10 for the 11
    // references.
    bare.representation_entries = bare.representation_states = 0;
    bare.model_states.clear();
    bare.references.assign(11, ReferenceLayout{});
    // A representation entry, a state and a model state leave 7 of 10.
    UfrxLayout eight_references = assembly_ufrx(0);
    eight_references.references.assign(8, ReferenceLayout{});
    UfrxLayout seven_references = eight_references;
    seven_references.references.resize(7);
    // Seven references fit exactly into the 7 items left over.
    for (auto& r : seven_references.references) r.occurrence_count = 0;
    // Two occurrences take 8: the entry, the state, the model state, the
    // reference, the two occurrences and one property of each.
    const UfrxLayout two_occurrences = assembly_ufrx(2);
    struct Case {
        const char* name;
        const UfrxLayout& layout;
        std::uint64_t budget;
        std::string error;  // empty: decodes
    };
    // The trailing space in each expected text stops a prefix match on a longer number, so 10
    // cannot pass for 100. Tracing the last row: the entry, state, model state and reference take
    // 4, the two occurrences bring it to 6, and the first occurrence's property to 7. That leaves
    // 0 for the second occurrence's count of 1.
    const Case cases[] = {
        {"11 references in 10", bare, 10, "count 11 exceeds 10 "},
        {"8 references in what is left of 10", eight_references, 10, "count 8 exceeds 7 "},
        {"7 references in what is left of 10", seven_references, 10, ""},
        {"two occurrences in 8", two_occurrences, 8, ""},
        {"two occurrences in 7", two_occurrences, 7, "count 1 exceeds 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Limits limits = Limits::hard();
        // Only the item budget changes; every other hard limit stays as it is.
        limits.max_property_items = c.budget;
        Decoded d = decode(build_ufrx(c.layout), UfrxForm::assembly, limits);
        if (c.error.empty()) {
            EXPECT_TRUE(d.status.ok()) << d.status.error_text();
        } else {
            ASSERT_FALSE(d.status.ok());
            EXPECT_EQ(d.status.error_text().substr(0, c.error.size()), c.error);
        }
    }
}

TEST(UfrxDecoder, PropertyValuesFollowTheirTags) {
    struct Case {
        std::uint8_t tag;
        Bytes stored;
        PropertyValue value;
    };
    Bytes16 sixteen{};
    for (std::size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<std::uint8_t>(i);
    // Tags 5 and 30 read a 32-bit character count and then UTF-16 units. Tags 7 and 29 read one
    // byte. Tag 25 reads a little-endian 32-bit integer, so 78 56 34 12 gives 0x12345678. Tag 46
    // reads sixteen raw bytes, here 0 to 15.
    const Case cases[] = {
        {5, testkit::hex("02000000 4100 4200"), PropertyValue(std::string("AB"))},
        {30, testkit::hex("00000000"), PropertyValue(std::string())},
        {7, {9}, PropertyValue(ByteValue{9})},
        {29, {255}, PropertyValue(ByteValue{255})},
        {25, testkit::hex("78563412"), PropertyValue(IntegerValue{0x12345678})},
        {46, Bytes(sixteen.begin(), sixteen.end()), PropertyValue(sixteen)},
    };
    for (const Case& c : cases) {
        StructReader r(c.stored);
        auto v = read_occurrence_property(r, c.tag, false);
        ASSERT_TRUE(v.ok()) << int(c.tag) << ": " << v.error_text();
        EXPECT_EQ(*v, c.value) << int(c.tag);
        // Each value consumes exactly its stored bytes and no more.
        EXPECT_EQ(r.pos(), c.stored.size()) << int(c.tag);
    }
    const Bytes one_byte = {1};
    StructReader r(one_byte);
    // The third argument marks a read inside an export block. Tag 13 is refused there but accepted
    // outside, and tag 200 is refused either way. The same one-byte reader serves all three calls.
    EXPECT_EQ(read_occurrence_property(r, 13, true).error_text(), "unsupported occurrence export tag 0xd");
    EXPECT_EQ(read_occurrence_property(r, 200, false).error_text(), "unsupported occurrence property tag 0xc8");
    EXPECT_TRUE(read_occurrence_property(r, 13, false).ok());
}

}  // namespace
}  // namespace plenwick::assembly

/*
 * Checks the property-set writer down to the byte: text values in terminated and unterminated
 * form, the exact layout of one whole stream, a round trip through the document property reader,
 * and refusal of format IDs that are not usable GUIDs. Every expectation is lower-case hex in the
 * order the bytes are written, so multi-byte numbers read little-endian.
 */
#include <gtest/gtest.h>

#include "hex_text.hpp"
#include "storage/property/semantic_names.hpp"
#include "storage/property/stream_reader.hpp"
#include "write/profile/record_encoding.hpp"
#include "write/property_set_writer.hpp"

namespace plenwick::write {
namespace {

// The terminated form counts UTF-16 units including the terminator and pads to a multiple of four
// bytes. For "ab" that is 4 bytes of tag, 4 of count and three units of 6, 14 bytes padded to 16.
// The unterminated form counts without the terminator and is not padded, so "1" gives 10 bytes.
TEST(PropertySetWriter, TextValues) {
    struct Case {
        std::string text;
        std::string terminated;
        std::string unterminated;
    };
    const std::vector<Case> cases = {
        {"", "1f000000" "01000000" "0000" "0000", "1f000000" "00000000"},
        {"1", "1f000000" "02000000" "3100" "0000", "1f000000" "01000000" "3100"},
        {"ab", "1f000000" "03000000" "61006200" "0000" "0000", "1f000000" "02000000" "61006200"},
        {"abc", "1f000000" "04000000" "610062006300" "0000", "1f000000" "03000000" "610062006300"},
        // A character above U+FFFF is a surrogate pair, high unit first.
        {"\xF0\x9F\x98\x80", "1f000000" "03000000" "3dd800de" "0000" "0000", "1f000000" "02000000" "3dd800de"},
        {"\xC3\xA9", "1f000000" "02000000" "e900" "0000", "1f000000" "01000000" "e900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hex(encode_lpwstr_value(c.text)), c.terminated);
        EXPECT_EQ(encode_lpwstr_value(c.text).size() % 4, 0u);
        EXPECT_EQ(hex(encode_unterminated_lpwstr_value(c.text)), c.unterminated);
    }
}

// The header is 48 bytes, matching the section offset 0x30. The section holds 8 bytes of size and
// count, then three 8-byte id/offset pairs, which makes 32. It then holds values of 8, 16 and 12
// bytes: 32+8=40, 40+16=56, 56+12=68, and 48+68 gives the 116 checked below.
TEST(PropertySetWriter, StreamLayout) {
    // The empty set name is still written as a terminated value: count 1, then the two-byte
    // terminator and two bytes of padding, which is the closing "00000000".
    auto stream = write_property_set_stream(property::kDesignTrackingFmtid, 5, "abc", "");
    ASSERT_TRUE(stream) << stream.error_text();
    const std::string expected = std::string("feff" "0000" "0a000200") + "40dcb5b6e396d211b7740060b0f159ef" +
                                 "01000000" + "0f3f85324434d1119e930060b03c1ca6" + "30000000" +
                                 // section: size 68, three properties at 32, 40 and 56
                                 "44000000" "03000000" "01000000" "20000000" "05000000" "28000000" "ff000000" "38000000" +
                                 "02000000" "b0040000" + "1f000000" "04000000" "610062006300" "0000" +
                                 "1f000000" "01000000" "00000000";
    EXPECT_EQ(hex(*stream), expected);
    EXPECT_EQ(stream->size(), 116u);
}

// Property 1 must carry the text under test and property 2 the set name under id 255. The reader
// has to report code page 1200, the 0x04b0 written as the first value in StreamLayout, and no
// diagnostics. The 255-character case covers a value far longer than the others.
TEST(PropertySetWriter, ReadsBackWithTheDocumentPropertyReader) {
    struct Case {
        std::string_view fmtid;
        std::uint32_t pid;
        std::string text;
        std::string set_name;
        std::string semantic;
    };
    const std::vector<Case> cases = {
        {property::kSummaryInformationFmtid, property::kTitlePid, "Bracket \xC3\xA9 \xF0\x9F\x98\x80",
         "Summary Information", "title"},
        {property::kDesignTrackingFmtid, property::kPartNumberPid, "", "Design Tracking Properties", "part_number"},
        {property::kDesignTrackingFmtid, property::kPartNumberPid, std::string(255, 'x'), "Design Tracking Properties",
         "part_number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto stream = write_property_set_stream(c.fmtid, c.pid, c.text, c.set_name);
        ASSERT_TRUE(stream) << stream.error_text();
        property::PropertyBudget budget{100000, 16};
        std::vector<Diagnostic> diagnostics;
        auto sets = property::read_property_set_stream(ByteView(*stream), "doc", "/\x05Set", budget, diagnostics);
        ASSERT_TRUE(sets) << sets.error_text();
        EXPECT_TRUE(diagnostics.empty());
        ASSERT_EQ(sets->size(), 1u);
        const property::PropertySet& set = (*sets)[0];
        EXPECT_EQ(set.fmtid, c.fmtid);
        EXPECT_EQ(set.clsid, kPropertySetClass);
        EXPECT_EQ(set.code_page, 1200);
        EXPECT_EQ(set.status, property::SetStatus::decoded);
        ASSERT_EQ(set.properties.size(), 3u);
        const auto text_of = [](const property::Property& p) {
            const auto* t = p.value ? std::get_if<property::TextValue>(&p.value->payload) : nullptr;
            return t ? t->value : std::string("<none>");
        };
        EXPECT_EQ(set.properties[1].pid, c.pid);
        EXPECT_EQ(set.properties[1].semantic_name, c.semantic);
        EXPECT_EQ(text_of(set.properties[1]), c.text);
        EXPECT_EQ(set.properties[2].pid, 255u);
        EXPECT_EQ(text_of(set.properties[2]), c.set_name);
    }
}

// The all-zero GUID is well formed yet refused. Each refusal must report exactly the text
// parse_profile_guid gives for the same input, so the writer adds no wording of its own.
TEST(PropertySetWriter, RefusesAnFmtidThatIsNoGuid) {
    for (std::string_view fmtid : {"00000000-0000-0000-0000-000000000000", "not a guid", ""}) {
        auto stream = write_property_set_stream(fmtid, 2, "t", "n");
        ASSERT_FALSE(stream) << fmtid;
        EXPECT_EQ(stream.error_text(), parse_profile_guid(fmtid).error_text());
    }
    EXPECT_EQ(write_property_set_stream("00000000-0000-0000-0000-000000000000", 2, "", "").error_text(),
              "nil profile GUID");
}

}  // namespace
}  // namespace plenwick::write

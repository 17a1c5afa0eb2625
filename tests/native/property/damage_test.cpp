// Damaged streams: every truncation and many single-byte changes of a stream
// that holds every decoded value type either fail with one text or give sets
// whose records hold together; nothing reads outside the stream (run under
// the sanitizers).
#include <gtest/gtest.h>

#include "storage/property/stream_reader.hpp"
#include "storage/thumbnail/thumbnail.hpp"
#include "support/property_builder.hpp"

namespace plenwick::property {
namespace {

using namespace testkit::props;
using namespace std::literals;

// One summary set with code page 932, a dictionary naming properties 2 and 9, and one property of
// each decoded type, nested vectors and an array included. A second set holds a 3 by 2 PNG
// thumbnail under code page 1200.
BuiltStream rich_stream() {
    const Bytes png = build_png({.width = 3, .height = 2});
    const GuidBytes g = guid("a42bc29e-11d4-01e8-6000-2db3ee29fbb0");
    StreamLayout layout;
    layout.sections = {
        {std::string(kSummaryInformation),
         {{1, code_page(932)},
          {0, dictionary({{2, Bytes{'T', 0}}, {9, Bytes{0x82, 0xa0, 0}}}, false)},
          {2, lpstr("\x93\xfa")},
          {3, typed(VT_BOOL, le16(0xFFFF))},
          {4, typed(VT_R8, f64(2.5))},
          {5, typed(VT_DECIMAL, decimal(2, 0x80, 1, 2))},
          {6, typed(VT_CLSID, Bytes(g.begin(), g.end()))},
          {7, vector_of(VT_VARIANT, {typed(VT_I2, le16(1)), lpwstr(u"x"), vector_of(VT_VARIANT, {typed(VT_NULL)})})},
          {8, array_of(VT_I4, {{2, 0}, {1, 1}}, {le32(1), le32(2)})},
          {9, typed(VT_BLOB, blob(Bytes{1, 2, 3}))},
          {10, vector_of(VT_LPSTR, {str8("a\0"sv), str8("bc\0"sv)})},
          {11, typed(VT_FILETIME, le64(1))}}},
        {std::string(kThumbnailSet), {{1, code_page(1200)}, {17, thumbnail_value(3, 2, png)}}},
    };
    return build_property_set_stream(layout);
}

// A failed read must leave no diagnostics and an unspent item budget. A successful one must keep
// every property span inside its set and every set inside the stream, with raw bytes matching each
// span.
void check_records(const Bytes& stream) {
    PropertyBudget budget{100000, 16};
    std::vector<Diagnostic> diagnostics;
    auto sets = read_property_set_stream(stream, "doc", "/\x05S", budget, diagnostics);
    if (!sets.ok()) {
        EXPECT_TRUE(diagnostics.empty());
        EXPECT_EQ(budget.items_left, 100000u);
        return;
    }
    for (const PropertySet& set : *sets) {
        EXPECT_LE(set.source.end_offset, stream.size());
        // Each property is also offered to the thumbnail decoder, whose result is ignored; only
        // that it stays in bounds matters here.
        for (const Property& p : set.properties) {
            EXPECT_EQ(p.value.has_value(), p.status == PropertyStatusWord::decoded);
            EXPECT_EQ(p.raw_data.size(), p.source.end_offset - p.source.start_offset);
            EXPECT_GE(p.source.start_offset, set.source.start_offset);
            EXPECT_LE(p.source.end_offset, set.source.end_offset);
            (void)thumbnail::decode_thumbnail(set.fmtid, p);
        }
        if (set.status != SetStatus::decoded && set.status != SetStatus::partial) {
            EXPECT_TRUE(set.properties.empty());
        }
    }
}

TEST(PropertyDamage, EveryTruncationIsBounded) {
    const Bytes stream = rich_stream().bytes;
    // n runs up to the full size, so both the empty stream and the whole stream are checked.
    for (std::size_t n = 0; n <= stream.size(); ++n) {
        check_records(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

TEST(PropertyDamage, SingleByteChangesAreBounded) {
    const Bytes stream = rich_stream().bytes;
    for (std::size_t at = 0; at < stream.size(); ++at) {
        for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0x7f}, std::uint8_t{0xff}}) {
            Bytes damaged = stream;
            // The masks v ^ 0x5a are 0x5a, 0x25 and 0xa5, all nonzero, so each run really changes
            // the byte.
            damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ v ^ 0x5a);
            check_records(damaged);
        }
    }
}

TEST(PropertyDamage, UndamagedStreamDecodesWhole) {
    PropertyBudget budget{100000, 16};
    std::vector<Diagnostic> diagnostics;
    auto sets = read_property_set_stream(rich_stream().bytes, "doc", "/\x05S", budget, diagnostics);
    ASSERT_TRUE(sets.ok());
    EXPECT_TRUE(diagnostics.empty()) << diagnostics[0].message;
    EXPECT_EQ((*sets)[0].status, SetStatus::decoded);
    // Twelve properties: the code page, the dictionary and ids 2 through 11.
    EXPECT_EQ((*sets)[0].properties.size(), 12u);
    // Entry 2 is property id 2, named T by the dictionary, and its bytes decode through code page
    // 932.
    EXPECT_EQ((*sets)[0].properties[2].name, "T");
    EXPECT_EQ((*sets)[0].properties[2].value, TypedValue{TextValue{"\u65e5"}});
    // Property 1 of the second set is the thumbnail, id 17.
    auto t = thumbnail::decode_thumbnail((*sets)[1].fmtid, (*sets)[1].properties[1]);
    ASSERT_TRUE(t.ok() && t->has_value());
}

}  // namespace
}  // namespace plenwick::property

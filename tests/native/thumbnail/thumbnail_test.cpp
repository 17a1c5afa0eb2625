/*
 * Tests the thumbnail decoder. It takes one property from a property set and, for pid 17 in the
 * thumbnail set, unwraps a clipboard value, a wrapper and a PNG into a Thumbnail with dimensions
 * and source offsets; pid 16 and the summary set give nothing. Fixtures pass through the
 * property-set writer and reader, so offsets match a stored stream. The JSON form is compared text
 * for text, refusals keep fixed texts, and PNG validator errors pass through unchanged.
 */
#include "storage/thumbnail/thumbnail.hpp"

#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "storage/property/stream_reader.hpp"
#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick::thumbnail {
namespace {

using namespace testkit::props;
using property::Property;
using testkit::hex;

constexpr std::string_view kPath = "/\x05Zrxrt4arFafyu34gYa3l3ohgHg";

// Decodes the thumbnail set holding `value` as property `pid`, then asks
// decode_thumbnail about that property.
Result<std::optional<Thumbnail>> decode(const Bytes& value, std::uint32_t pid = 17,
                                        std::string fmtid = std::string(kThumbnailSet),
                                        Property* out = nullptr) {
    // The section holds the code page at pid 1 and the value under test; properties.at(1) is that
    // value, listed after the code page, and its source is where the offsets count from.
    StreamLayout layout;
    layout.sections = {{fmtid, {{1, code_page(1252)}, {pid, value}}}};
    property::PropertyBudget budget{100000, 16};
    std::vector<Diagnostic> diagnostics;
    auto sets = property::read_property_set_stream(build_property_set_stream(layout).bytes, "doc", kPath, budget,
                                                   diagnostics);
    // Fixture failures carry a fixture: prefix so they cannot be taken for decoder texts.
    if (!sets.ok()) return Error("fixture: " + sets.error_text());
    const Property& p = sets->at(0).properties.at(1);
    if (out) *out = p;
    return decode_thumbnail(fmtid, p);
}

TEST(Thumbnail, DecodesTheClipboardCarrier) {
    const Bytes png = build_png({.width = 16, .height = 15});
    Property p;
    auto got = decode(thumbnail_value(16, 15, png), 17, std::string(kThumbnailSet), &p);
    ASSERT_TRUE(got.ok()) << got.error_text();
    ASSERT_TRUE(got->has_value());
    const Thumbnail& t = **got;
    EXPECT_EQ(t.data, png);
    EXPECT_EQ(t.width, 16u);
    EXPECT_EQ(t.height, 15u);
    // The PNG begins 24 bytes into the property's stored value and the range ends after the PNG's
    // own length, so the evidence covers the PNG bytes alone.
    EXPECT_EQ(t.source, new_evidence("doc", kPath, p.source.start_offset + 24, p.source.start_offset + 24 + png.size()));
    EXPECT_EQ(t.fmtid, kThumbnailSet);
    EXPECT_EQ(t.pid, 17u);

    JsonWriter w;
    write_json(w, t);
    const std::string expected =
        R"({"mime_type":"image/png","data":")" + bytes_to_hex(png) + R"(","width":16,"height":15,)" +
        R"("source":{"source_id":"doc","stream":"/\u0005Zrxrt4arFafyu34gYa3l3ohgHg","byte_domain":"cfb_stream",)" +
        "\"start_offset\":" + std::to_string(t.source.start_offset) + ",\"end_offset\":" +
        std::to_string(t.source.end_offset) + "}," +
        R"("fmtid":"3d38de39-0588-4c14-bb37-18f4d5dd31c7","pid":17,"profile":"inventor-clipboard3-prefix8-png",)" +
        R"("validation":"chunk_bounds_crc_and_dimensions","state_binding":"unresolved"})";
    EXPECT_EQ(std::move(w).finish().value(), expected);
}

TEST(Thumbnail, SourceCountsFromThePropertysStreamOffset) {
    Property p;
    p.pid = 17;
    p.source = new_evidence("doc", "/s", 1000, 2000);
    const Bytes png = build_png({});
    // A property built by hand, not read from a stream, shows that the 24 bytes are added to
    // whatever start_offset the property carries: 1000 + 24 = 1024.
    p.value = property::TypedValue{property::ClipboardValue{0xFFFFFFFF, thumbnail_wrapper(4, 3, png)}};
    auto got = decode_thumbnail(kThumbnailSet, p);
    ASSERT_TRUE(got.ok() && got->has_value());
    EXPECT_EQ((*got)->source.start_offset, 1024u);
    EXPECT_EQ((*got)->source.end_offset, 1024u + png.size());
}

TEST(Thumbnail, OtherPropertiesAreNotThumbnails) {
    const Bytes value = thumbnail_value(4, 3, build_png({}));
    auto other_set = decode(value, 17, std::string(kSummaryInformation));
    ASSERT_TRUE(other_set.ok());
    EXPECT_FALSE(other_set->has_value());
    auto other_pid = decode(value, 16);
    ASSERT_TRUE(other_pid.ok());
    EXPECT_FALSE(other_pid->has_value());
}

struct CarrierFailure {
    const char* name;
    Bytes value;
    std::string error;
};

class RefusesCarrier : public testing::TestWithParam<CarrierFailure> {};

TEST_P(RefusesCarrier, WithItsText) {
    auto got = decode(GetParam().value);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error_text(), GetParam().error);
}

const Bytes kPng = build_png({.width = 16, .height = 16});

// Builds a valid 16×16 wrapper, overwrites one byte and wraps the result as a VT_CF clipboard
// value of format 0xFFFFFFFF, the format used by the accepted rows.
Bytes wrapper_with(std::size_t at, std::uint8_t v) {
    Bytes w = thumbnail_wrapper(16, 16, kPng);
    w.at(at) = v;
    return typed(VT_CF, clipboard(0xFFFFFFFF, w));
}

// The rows check the carrier first (VT_BLOB, clipboard format 3, a too-short VT_CF), then the
// wrapper (11 bytes, or a changed word at offset 0, 4 or 10), then the PNG. The wrapper's PNG
// starts at offset 12, so 12 + 16 lands on the first IHDR data byte, the width's high byte; the
// IHDR CRC then fails and that text passes through. A wrapper size of 16×16 against a 16×15 PNG is
// refused as a disagreement.
INSTANTIATE_TEST_SUITE_P(
    Carrier, RefusesCarrier,
    testing::Values(
        CarrierFailure{"blob", typed(VT_BLOB, blob(thumbnail_wrapper(16, 16, kPng))),
                       "thumbnail property is not the admitted Windows clipboard carrier"},
        CarrierFailure{"format_3", typed(VT_CF, clipboard(3, thumbnail_wrapper(16, 16, kPng))),
                       "thumbnail property is not the admitted Windows clipboard carrier"},
        CarrierFailure{"malformed_property", typed(VT_CF, le32(3)),
                       "thumbnail property is not the admitted Windows clipboard carrier"},
        CarrierFailure{"wrapper_11_bytes", typed(VT_CF, clipboard(0xFFFFFFFF, hex("03000000 0800 1000 1000 00"))),
                       "unknown Inventor thumbnail wrapper"},
        CarrierFailure{"first_word_2", wrapper_with(0, 2), "unknown Inventor thumbnail wrapper"},
        CarrierFailure{"second_word_9", wrapper_with(4, 9), "unknown Inventor thumbnail wrapper"},
        CarrierFailure{"last_word_1", wrapper_with(10, 1), "unknown Inventor thumbnail wrapper"},
        CarrierFailure{"no_png", typed(VT_CF, clipboard(0xFFFFFFFF, thumbnail_wrapper(16, 16, {}))),
                       "thumbnail payload is not PNG"},
        CarrierFailure{"dimensions_disagree",
                       thumbnail_value(16, 16, build_png({.width = 16, .height = 15})),
                       "thumbnail wrapper/PNG dimensions disagree"},
        CarrierFailure{"png_error_passes_through", wrapper_with(12 + 16, 0xff), "PNG CRC mismatch"}),
    [](const testing::TestParamInfo<CarrierFailure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plenwick::thumbnail

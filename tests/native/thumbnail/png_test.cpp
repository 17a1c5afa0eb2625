/*
 * Exercises the PNG validator used for thumbnails. It walks the chunks after the signature and
 * returns the IHDR width and height, or a fixed error text. The case table fixes what is refused
 * and also which check fires first, such as framing and CRC before the IHDR rules. Test pictures
 * are assembled from helper-built chunks, then changed by one byte, cut short or extended.
 */
#include "storage/thumbnail/png.hpp"

#include <gtest/gtest.h>

#include "support/property_builder.hpp"
#include "support/testkit.hpp"

namespace plenwick {
namespace {

using namespace testkit::props;
using testkit::hex;

// The eight-byte PNG signature that every accepted input begins with.
const Bytes kSignature = hex("89504e470d0a1a0a");

// Concatenates the signature and whole chunks. png_chunk must supply each chunk's length, type and
// CRC, since kGood passes the CRC check.
Bytes png_of(std::initializer_list<Bytes> chunks) {
    Bytes out = kSignature;
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// ihdr() with no argument uses the default layout, which together with idat and iend forms the
// accepted kGood.
Bytes ihdr(PngLayout layout = {}) { return png_chunk("IHDR", ihdr_data(layout)); }
Bytes idat() { return png_chunk("IDAT", hex("789c030000000001")); }
Bytes iend() { return png_chunk("IEND", {}); }

TEST(ValidatePng, AcceptsAValidPicture) {
    auto size = validate_png(build_png({.width = 16, .height = 15}));
    ASSERT_TRUE(size.ok()) << size.error_text();
    EXPECT_EQ(*size, (PngSize{16, 15}));
}

struct PngCase {
    const char* name;
    Bytes png;
    std::string error;  // empty: accepted
};

// Each row becomes its own test, named by the row's name field through the lambda at the end of
// the instantiation.
class ValidatesPng : public testing::TestWithParam<PngCase> {};

// The rows refuse unknown critical chunk types, including near names such as PLTX and IDAX and a
// type starting with a digit. A PLTE after IDAT and a tEXt between two IDATs are accepted, so the
// placement of those chunks is not checked.
TEST_P(ValidatesPng, ByItsRules) {
    const PngCase& c = GetParam();
    auto got = validate_png(c.png);
    if (c.error.empty()) {
        EXPECT_TRUE(got.ok()) << got.error_text();
    } else {
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error_text(), c.error);
    }
}

// b.at throws std::out_of_range for an offset past the end, so a wrong offset aborts the case
// rather than editing some other byte.
Bytes with_byte(Bytes b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
}

Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

Bytes appended(Bytes b, Bytes tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// 4096 × 4096 = 16,777,216 pixels is accepted and 4097 × 4096 is not. 0x80000000 × 0x80000000 =
// 2^62, whose low 32 bits are all zero, so the limit must hold even where a 32-bit product would
// wrap to 0.
PngLayout dims(std::uint32_t w, std::uint32_t h) { return {.width = w, .height = h}; }
// Accepted pairs in the table: grey (0) at depths 1 and 16, indexed (3) at 8, RGBA (6) at 16 and
// grey-alpha (4) at 8. Types 1, 5 and 7, depth 255, grey at 3, indexed at 16 and RGB (2) at 4 are
// all refused.
PngLayout color(std::uint8_t type, std::uint8_t depth) { return {.bit_depth = depth, .color_type = type}; }

// Layout of kGood: the 8-byte signature, then IHDR as a 4-byte length, 4-byte type, 13 data bytes
// and 4-byte CRC (25 bytes), then IDAT, then a 12-byte IEND with no data.
const Bytes kGood = png_of({ihdr(), idat(), iend()});

// Offsets into kGood: 8 + 7 leaves seven of IHDR's eight header bytes, and 8 + 24 stops one byte
// short of its 25. Byte 8 is the high byte of IHDR's length, so 0xff there declares far more than
// is present. 8 + 21 is IHDR's first CRC byte, so the zero-size IHDR is refused for its CRC, not
// its dimensions. Cutting 6 bytes leaves half of IEND's 12, too few for a chunk header. A
// signature alone reports the missing IEND rather than a missing IHDR.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidatesPng,
    testing::Values(
        PngCase{"empty", {}, "thumbnail payload is not PNG"},
        PngCase{"seven_bytes", cut(kSignature, 7), "thumbnail payload is not PNG"},
        PngCase{"bad_signature", with_byte(kGood, 1, 'p'), "thumbnail payload is not PNG"},
        PngCase{"signature_only", kSignature, "PNG has no complete IEND"},
        PngCase{"short_chunk_header", cut(kGood, 8 + 7), "truncated PNG chunk"},
        PngCase{"chunk_out_of_bounds", cut(kGood, 8 + 24), "PNG chunk out of bounds"},
        PngCase{"huge_length", with_byte(kGood, 8, 0xff), "PNG chunk out of bounds"},
        PngCase{"crc_before_ihdr_rules", with_byte(png_of({ihdr(dims(0, 0)), idat(), iend()}), 8 + 21, 0),
                "PNG CRC mismatch"},
        PngCase{"crc_of_later_chunk", with_byte(kGood, kGood.size() - 1, 0), "PNG CRC mismatch"},
        PngCase{"starts_with_text", png_of({png_chunk("tEXt", hex("6100")), ihdr(), idat(), iend()}),
                "PNG does not start with IHDR"},
        PngCase{"starts_with_idat", png_of({idat(), ihdr(), iend()}), "PNG does not start with IHDR"},
        PngCase{"duplicate_ihdr", png_of({ihdr(), ihdr(), idat(), iend()}), "invalid/duplicate PNG IHDR"},
        PngCase{"ihdr_12_bytes", png_of({png_chunk("IHDR", cut(ihdr_data({}), 12)), idat(), iend()}),
                "invalid/duplicate PNG IHDR"},
        PngCase{"zero_width", png_of({ihdr(dims(0, 3)), idat(), iend()}), "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"zero_height", png_of({ihdr(dims(3, 0)), idat(), iend()}), "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"pixel_limit", png_of({ihdr(dims(4096, 4096)), idat(), iend()}), ""},
        PngCase{"over_pixel_limit", png_of({ihdr(dims(4097, 4096)), idat(), iend()}),
                "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"product_beyond_32_bits", png_of({ihdr(dims(0x80000000, 0x80000000)), idat(), iend()}),
                "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"compression_1", png_of({ihdr({.compression = 1}), idat(), iend()}),
                "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"filter_1", png_of({ihdr({.filter = 1}), idat(), iend()}), "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"interlace_1", png_of({ihdr({.interlace = 1}), idat(), iend()}), ""},
        PngCase{"interlace_2", png_of({ihdr({.interlace = 2}), idat(), iend()}),
                "invalid/oversized PNG dimensions or IHDR methods"},
        PngCase{"grey_1", png_of({ihdr(color(0, 1)), idat(), iend()}), ""},
        PngCase{"grey_16", png_of({ihdr(color(0, 16)), idat(), iend()}), ""},
        PngCase{"grey_3", png_of({ihdr(color(0, 3)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"indexed_8", png_of({ihdr(color(3, 8)), png_chunk("PLTE", hex("000000")), idat(), iend()}), ""},
        PngCase{"indexed_16", png_of({ihdr(color(3, 16)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"rgb_4", png_of({ihdr(color(2, 4)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"rgba_16", png_of({ihdr(color(6, 16)), idat(), iend()}), ""},
        PngCase{"grey_alpha_8", png_of({ihdr(color(4, 8)), idat(), iend()}), ""},
        PngCase{"color_1", png_of({ihdr(color(1, 8)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"color_5", png_of({ihdr(color(5, 8)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"color_7", png_of({ihdr(color(7, 8)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"depth_255", png_of({ihdr(color(0, 255)), idat(), iend()}), "invalid PNG color/bit-depth pair"},
        PngCase{"plte_after_idat", png_of({ihdr(), idat(), png_chunk("PLTE", hex("000000")), iend()}), ""},
        PngCase{"text_between_idat", png_of({ihdr(), idat(), png_chunk("tEXt", hex("6100")), idat(), iend()}), ""},
        PngCase{"unknown_plte_lookalike", png_of({ihdr(), png_chunk("PLTX", {}), idat(), iend()}), "unknown critical PNG chunk"},
        PngCase{"unknown_idat_lookalike", png_of({ihdr(), png_chunk("IDAX", {}), idat(), iend()}), "unknown critical PNG chunk"},
        PngCase{"non_letter_type", png_of({ihdr(), png_chunk("1abc", {}), idat(), iend()}), "unknown critical PNG chunk"},
        PngCase{"no_image_data", png_of({ihdr(), iend()}), "invalid PNG end or missing image data"},
        PngCase{"byte_after_iend", appended(kGood, {0}), "invalid PNG end or missing image data"},
        PngCase{"iend_with_data", png_of({ihdr(), idat(), png_chunk("IEND", hex("00"))}),
                "invalid PNG end or missing image data"},
        PngCase{"stops_after_idat", png_of({ihdr(), idat()}), "PNG has no complete IEND"},
        PngCase{"iend_cut", cut(kGood, kGood.size() - 6), "truncated PNG chunk"}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plenwick

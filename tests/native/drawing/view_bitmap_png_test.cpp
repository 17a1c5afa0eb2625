/*
 * Tests the conversion of saved view bitmap records into PNG files, and the PNG chunk writer
 * beneath it. Each case builds a record with the shared test kit and runs it through convert with
 * fresh Budgets. It then checks the result's size, the IHDR bit depth and colour type, and the
 * inflated IDAT rows, or else the exact refusal text. Budgets are passed by reference, so a test
 * can read back what a conversion charged and whether a refused conversion kept its charges.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/view_bitmap_png.hpp"
#include "storage/thumbnail/png.hpp"
#include "support/drawing_images.hpp"

namespace plenwick::drawing {
namespace {

using Pixel = testkit::drawing::Rgba;
using testkit::drawing::view_bitmap_record;
Bytes bitmap_record(std::uint8_t major, std::uint32_t rows, std::uint32_t columns, const std::vector<Pixel>& pixels) {
    return view_bitmap_record(major, rows, columns, pixels);
}

// Reads a big-endian 32-bit value at byte at, the byte order PNG uses for chunk lengths and CRCs;
// at + 3 must lie inside b.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// The PNG's image data (the one IDAT chunk after the 33 bytes of signature
// and IHDR), inflated.
Bytes inflated_idat(const Bytes& png) {
    // The 8-byte signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) put the
    // IDAT length at 33, its type at 37 and its data at 41.
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    const std::uint32_t length = be32(png, 33);
    // uncompress needs its room fixed in advance; 64 KiB is ample for the small pictures here, and
    // a larger stream would make it return something other than Z_OK.
    Bytes out(1 << 16);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, png.data() + 41, length), Z_OK);
    out.resize(size);
    return out;
}

// Start values of the two budgets view_bitmap_to_png draws from; convert hands both fields over by
// reference, so each test reads back what remains.
struct Budgets {
    std::uint64_t pixels = 1 << 24;
    std::uint64_t work = 1 << 20;
};

// The byte limit caps the whole PNG output, as ByteLimitCoversTheWholePng shows; it is 1 MiB
// unless a test passes its own.
Result<BitmapPng> convert(const Bytes& record, std::uint8_t major, Budgets& b, std::uint64_t limit = 1 << 20) {
    return view_bitmap_to_png(record, major, limit, b.pixels, b.work);
}

TEST(ViewBitmapPng, OnePixelColourBitmapBecomesAnRgbaPngAtEveryColourMajor) {
    // Majors 23, 26, 28 and 29 take colour records; the other tests show 24 and 30 refused and 31
    // read as monochrome.
    for (std::uint8_t major : {23, 26, 28, 29}) {
        const Bytes record = bitmap_record(major, 1, 1, {{10, 20, 30, 255}});
        // A 1 x 1 colour record is 26 bytes: 21 before the pixel, the four pixel bytes with alpha
        // last, and one trailer byte.
        ASSERT_EQ(record.size(), 26u);
        Budgets b;
        Result<BitmapPng> got = convert(record, major, b);
        ASSERT_TRUE(got.ok()) << got.error_text();
        EXPECT_EQ(got->width, 1u);
        EXPECT_EQ(got->height, 1u);
        Result<PngSize> size = validate_png(got->png);
        ASSERT_TRUE(size.ok()) << size.error_text();
        EXPECT_EQ(*size, (PngSize{1, 1}));
        EXPECT_EQ(got->png[24], 8);  // bit depth
        EXPECT_EQ(got->png[25], 6);  // RGBA
        // Each PNG row starts with filter type 0, followed by the pixel's R, G, B and A unchanged.
        EXPECT_EQ(inflated_idat(got->png), (Bytes{0, 10, 20, 30, 255}));
        // A one-pixel picture takes 1 from the pixel budget and 2 from the work budget.
        EXPECT_EQ(b.pixels, (1u << 24) - 1);
        EXPECT_EQ(b.work, (1u << 20) - 2);
    }
}

TEST(ViewBitmapPng, RowsComeOutBottomUpAndColumnsSetTheWidth) {
    const Bytes record = bitmap_record(28, 2, 3,
                                       {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 0},
                                        {4, 4, 4, 255}, {5, 5, 5, 0}, {6, 6, 6, 255}});
    Budgets b;
    Result<BitmapPng> got = convert(record, 28, b);
    ASSERT_TRUE(got.ok()) << got.error_text();
    EXPECT_EQ(got->width, 3u);
    EXPECT_EQ(got->height, 2u);
    EXPECT_EQ(*validate_png(got->png), (PngSize{3, 2}));
    // The record's second row (4, 5, 6) becomes the PNG's first row; alpha 0 stays 0, and every
    // row gets its own leading filter byte.
    EXPECT_EQ(inflated_idat(got->png), (Bytes{0, 4, 4, 4, 255, 5, 5, 5, 0, 6, 6, 6, 255,
                                              0, 1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 0}));
}

TEST(ViewBitmapPng, MonochromeBitmapHasNoMarkerOrTrailerAndOnlyBlackPixels) {
    Budgets b;
    const Bytes black = bitmap_record(31, 1, 2, {{0, 0, 0, 255}, {0, 0, 0, 0}});
    // Monochrome takes 19 bytes plus 4 per pixel, against 22 plus 4 for colour; the 3 bytes fewer
    // are the marker and trailer the test name refers to.
    ASSERT_EQ(black.size(), 19u + 8);
    Result<BitmapPng> got = convert(black, 31, b);
    ASSERT_TRUE(got.ok()) << got.error_text();
    EXPECT_EQ(inflated_idat(got->png), (Bytes{0, 0, 0, 0, 255, 0, 0, 0, 0}));
    // A pixel that is not black, here red 1, is refused in a monochrome record.
    Result<BitmapPng> red = convert(bitmap_record(31, 1, 1, {{1, 0, 0, 255}}), 31, b);
    ASSERT_FALSE(red.ok());
    EXPECT_EQ(red.error_text(), "unsupported saved view bitmap");
}

TEST(ViewBitmapPng, RefusalsCarryTheirTexts) {
    const Bytes good = bitmap_record(26, 1, 1, {{9, 9, 9, 255}});
    // Copies the good record with one byte replaced, so each case differs from an accepted record
    // in exactly one place.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes record;
        std::uint8_t major;
        std::string text;
    };
    // Offsets follow the 26-byte layout: 6 is the marker, 18 a field that must be zero, 24 the
    // pixel's alpha and 25 the trailer; accepted records here use only alpha 0 and 255. 4097 x
    // 4097 is 16,785,409 pixels, more than the 2^24 a fresh Budgets holds. The three size cases
    // fail on the pixel limit even though their records carry no pixel bytes.
    const std::vector<Case> cases = {
        {"major 24", good, 24, "unsupported saved view bitmap"},
        {"major 30, which has no profile", good, 30, "unsupported saved view bitmap"},
        {"marker", with(6, 2), 26, "unsupported saved view bitmap"},
        {"zero field", with(18, 1), 26, "unsupported saved view bitmap"},
        {"alpha 128", with(24, 128), 26, "unsupported saved view bitmap"},
        {"trailer 0", with(25, 0), 26, "unsupported saved view bitmap"},
        {"one byte more", longer, 26, "unconsumed structure suffix at 26 of 27"},
        {"short lead", Bytes(5, 0), 26, "truncated structure at byte 0"},
        {"no pixels", Bytes(good.begin(), good.begin() + 21), 26, "truncated structure at byte 21"},
        {"rows 0", bitmap_record(26, 0, 5, {}), 26, "embedded image pixel limit"},
        {"columns 0", bitmap_record(26, 5, 0, {}), 26, "embedded image pixel limit"},
        {"4097 x 4097", bitmap_record(26, 4097, 4097, {}), 26, "embedded image pixel limit"},
    };
    for (const Case& c : cases) {
        Budgets b;
        Result<BitmapPng> got = convert(c.record, c.major, b);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error_text(), c.text) << c.name;
    }
}

TEST(ViewBitmapPng, BudgetsAreChargedInOrderAndStayCharged) {
    const Bytes record = bitmap_record(28, 2, 2, std::vector<Pixel>(4, {7, 7, 7, 255}));
    {
        // Four pixels against a budget of three: the refusal leaves the budget untouched.
        Budgets b{.pixels = 3};
        Result<BitmapPng> got = convert(record, 28, b);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error_text(), "embedded image pixel limit");
        EXPECT_EQ(b.pixels, 3u);  // nothing taken when the picture does not fit
    }
    {
        // The pixel charge succeeds (10 - 4 = 6) and stays taken even though the work charge then
        // fails.
        Budgets b{.pixels = 10, .work = 1};
        Result<BitmapPng> got = convert(record, 28, b);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error_text(), "RSe aggregate work limit exceeded");
        EXPECT_EQ(b.pixels, 6u);
    }
    {
        // A bad pixel is found after both charges.
        Bytes bad = record;
        // The 2 x 2 record also has 21 bytes before its first pixel, so byte 24 is that pixel's
        // alpha; 1 is neither 0 nor 255.
        bad[24] = 1;  // the first pixel's alpha
        Budgets b{.pixels = 10, .work = 10};
        ASSERT_FALSE(convert(bad, 28, b).ok());
        EXPECT_EQ(b.pixels, 6u);
        EXPECT_EQ(b.work, 8u);
    }
}

TEST(ViewBitmapPng, ByteLimitCoversTheWholePng) {
    const Bytes record = bitmap_record(26, 1, 1, {{10, 20, 30, 255}});
    Budgets roomy;
    Result<BitmapPng> got = convert(record, 26, roomy);
    ASSERT_TRUE(got.ok());
    const std::uint64_t size = got->png.size();
    // 57 = 33 for signature and IHDR, 12 for the IDAT length, type and CRC, and 12 for an empty
    // IEND, so the PNG holds only these three chunks.
    EXPECT_EQ(size, be32(got->png, 33) + 57);
    Budgets exact;
    // A limit equal to the PNG's size is enough, while one byte less is refused.
    EXPECT_TRUE(convert(record, 26, exact, size).ok());
    for (std::uint64_t limit : {size - 1, std::uint64_t{5}, std::uint64_t{0}}) {
        Budgets b;
        Result<BitmapPng> small = convert(record, 26, b, limit);
        ASSERT_FALSE(small.ok()) << limit;
        EXPECT_EQ(small.error_text(), "drawing output byte limit exceeded");
    }
}

TEST(ViewBitmapPng, ChunkLengthTypeDataAndCrc) {
    // A chunk takes 12 bytes plus its data: 15 for tEXt with 3 data bytes, then 12 for IEND, 27 in
    // all, with IEND's CRC at 15 + 8 = 23.
    BoundedOutput out(64);
    const Bytes data = {1, 2, 3};
    ASSERT_TRUE(write_png_chunk(out, "tEXt", data).ok());
    ASSERT_TRUE(write_png_chunk(out, "IEND", {}).ok());
    const Bytes got(out.view().begin(), out.view().end());
    ASSERT_EQ(got.size(), 27u);
    EXPECT_EQ(be32(got, 23), 0xAE426082u);  // the CRC of an empty IEND
    EXPECT_EQ(be32(got, 0), 3u);
    EXPECT_EQ(std::string(got.begin() + 4, got.begin() + 8), "tEXt");
    const Bytes typed = {'t', 'E', 'X', 't', 1, 2, 3};
    // The chunk CRC is the zlib CRC-32 of the type and data, without the length; for tEXt it
    // follows them at 4 + 4 + 3 = 11.
    EXPECT_EQ(be32(got, 11), crc32_z(0, typed.data(), typed.size()));
    // 14 bytes is one short of the 15 the tEXt chunk needs, so the write fails with the output
    // limit text.
    BoundedOutput tight(14);
    Status failed = write_png_chunk(tight, "tEXt", data);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_text(), "drawing output byte limit exceeded");
}

}  // namespace
}  // namespace plenwick::drawing

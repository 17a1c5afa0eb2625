/*
 * Tests collect_embedded_images, which walks a scene's image items and returns one DrawingImage
 * per distinct reference, in reference order. Fixture builds both the scene and a compound file.
 * Referenced pictures are RefdFile streams, passed through once their PNG or baseline JPEG
 * container checks out. Items whose reference has the top bit set instead name a span of a
 * compressed bulk stream, which is converted to PNG under the major bound to that stream. The
 * tests cover per-picture failures that leave the rest intact, byte, pixel and work budgets shared
 * in reference order, whole-call failures, and the JSON form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.hpp"
#include "drawing/baseline_jpeg.hpp"
#include "drawing/images.hpp"
#include "drawing/sheet_views.hpp"
#include "drawing/view_bitmap_png.hpp"
#include "storage/thumbnail/png.hpp"
#include "storage/work_budget.hpp"
#include "support/cfb_builder.hpp"
#include "support/drawing_builder.hpp"
#include "support/drawing_images.hpp"
#include "support/property_builder.hpp"
#include "support/rse_builder.hpp"

namespace plenwick::drawing {
namespace {

namespace dk = testkit::drawing;

constexpr std::string_view kBulk = "/RSeStorage/Bsheet";

std::string refd(std::uint32_t reference) { return "/RSeStorage/RefdFiles/RefdFile_" + std::to_string(reference); }

Bytes png(std::uint32_t width, std::uint32_t height) {
    return testkit::props::build_png({.width = width, .height = height});
}
Bytes jpeg(std::uint16_t width = 40, std::uint16_t height = 30) { return dk::baseline_jpeg(width, height).bytes(); }

// A scene with one space of image items and the compound file they name.
struct Fixture {
    // Pairs of path and contents that run packs into the compound file.
    std::vector<std::pair<std::string, Bytes>> streams;
    DrawingScene scene;
    Limits limits = Limits::hard();
    DrawingLimits drawing_limits = DrawingLimits::hard();
    // The default origin for items: the bulk stream path in the inflated byte domain.
    OriginRef item_origin = make_origin(SharedText("doc"), kBulk, kInflatedStream);
    // The bytes last packed by run, kept so a test can call collect_embedded_images on them again.
    Bytes file;

    Fixture() { scene.spaces.emplace_back(); }

    // An item naming `reference`; bitmaps span [start, end) of the bulk stream.
    void item(std::uint32_t reference, std::uint8_t format, std::uint64_t start = 0, std::uint64_t end = 0,
              OriginRef origin = nullptr) {
        DisplayItem& it = scene.spaces.back().display.items.emplace_back();
        it.geometry = ImageGeometry{.reference = reference, .format = format};
        // An origin passed in overrides item_origin. Picture references report their whole stream
        // as the source regardless of start and end.
        it.source = SpanEvidence{origin ? origin : item_origin, start, end};
        it.style = std::make_shared<const ItemStyle>();
    }
    void drawn_item() {
        DisplayItem& it = scene.spaces.back().display.items.emplace_back();
        it.geometry = PolylineGeometry{};
        it.style = std::make_shared<const ItemStyle>();
    }
    // The bulk stream holding `records` back to back, at `major`; returns
    // each record's span.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bulk(std::uint8_t major, const std::vector<Bytes>& records) {
        // Three filler bytes put the first record at offset 3, so records of sizes n and m get
        // spans (3, 3+n) and (3+n, 3+n+m).
        Bytes inflated = {0xAA, 0xBB, 0xCC};  // something before the first record
        std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
        for (const Bytes& r : records) {
            spans.emplace_back(inflated.size(), inflated.size() + r.size());
            inflated.insert(inflated.end(), r.begin(), r.end());
        }
        Bytes stream = dk::bulk_header(major);
        // Bulk streams are zstd-compressed at major 31 and zlib-compressed at every other major,
        // matching the framing check.
        const Bytes body = testkit::rse::compress(inflated, major == 31 ? testkit::rse::Codec::zstd : testkit::rse::Codec::zlib);
        stream.insert(stream.end(), body.begin(), body.end());
        streams.emplace_back(std::string(kBulk), std::move(stream));
        // Binds the stream's major in the scene; without this binding, a bitmap fails with
        // kMissingBitmapProfile.
        scene.view_bitmap_majors[std::string(kBulk)] = major;
        return spans;
    }
    Result<std::vector<DrawingImage>> run() {
        // When a test gives no streams, an 8-byte RSeSegInfo stream is packed instead.
        if (streams.empty()) streams.emplace_back("/RSeStorage/RSeSegInfo", Bytes(8, 0));
        testkit::CfbLayout layout;
        layout.streams = streams;
        file = testkit::pack_cfb(layout);
        // The scene carries the digest of exactly the bytes it is checked against; any other
        // digest fails with kImageSceneMismatch.
        scene.source_sha256 = sha256_hex(file);
        return collect_embedded_images(file, scene, limits, drawing_limits);
    }
};

TEST(EmbeddedImages, SceneWithoutImageItemsNeverOpensTheFile) {
    Fixture f;
    f.drawn_item();
    const Bytes not_a_compound_file = {1, 2, 3};
    // The digest matches, so the empty result comes from having no image item, not from an
    // identity failure.
    f.scene.source_sha256 = sha256_hex(not_a_compound_file);
    auto got = collect_embedded_images(not_a_compound_file, f.scene, f.limits, f.drawing_limits);
    ASSERT_TRUE(got.ok()) << got.error_text();
    EXPECT_TRUE(got->empty());
    // With an image item the same bytes fail at the opening of the file.
    f.item(3, kImageFormatPng);
    got = collect_embedded_images(not_a_compound_file, f.scene, f.limits, f.drawing_limits);
    ASSERT_FALSE(got.ok());
    // The failure text is the compound file's own open error.
    EXPECT_EQ(got.error_text(), cfb::CompoundFile::open(not_a_compound_file).error_text());
}

TEST(EmbeddedImages, FilesPassThroughInReferenceOrderOncePerReference) {
    Fixture f;
    const Bytes seven = png(5, 4), three = jpeg(40, 30), five = png(2, 9);
    f.streams = {{refd(7), seven}, {refd(3), three}, {refd(5), five}};
    f.item(7, kImageFormatPng);
    f.item(3, kImageFormatJpeg);
    f.item(5, kImageFormatPng);
    // Reference 7 gets a second item with another origin. Only one image comes back for it, and it
    // carries this later origin.
    f.item(7, kImageFormatPng, 0, 0, make_origin(SharedText("later"), kBulk, kInflatedStream));
    auto got = f.run();
    ASSERT_TRUE(got.ok()) << got.error_text();
    // Four items with three distinct references come back sorted as 3, 5, 7, whatever the item
    // order.
    ASSERT_EQ(got->size(), 3u);
    struct Expect {
        std::uint32_t reference;
        const Bytes* data;
        std::string_view mime;
        std::uint32_t width, height;
        std::string_view source_id;
    };
    const Expect expected[] = {{3, &three, "image/jpeg", 40, 30, "doc"},
                               {5, &five, "image/png", 2, 9, "doc"},
                               {7, &seven, "image/png", 5, 4, "later"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const DrawingImage& image = (*got)[i];
        const Expect& e = expected[i];
        EXPECT_EQ(image.reference, e.reference);
        EXPECT_EQ(image.status, ImageStatus::container_validated_pixels_not_decoded);
        EXPECT_EQ(image.mime_type, e.mime);
        EXPECT_EQ(image.width, e.width);
        EXPECT_EQ(image.height, e.height);
        EXPECT_EQ(image.data, *e.data);
        EXPECT_EQ(image.sha256, sha256_hex(*e.data));
        EXPECT_FALSE(image.diagnostic);
        EXPECT_EQ(image.source.source_id.view(), e.source_id);
        EXPECT_EQ(image.source.stream, refd(e.reference));
        EXPECT_EQ(image.source.byte_domain, "cfb_stream");
        // A passed-through picture cites its whole RefdFile stream in the cfb_stream domain.
        EXPECT_EQ(image.source.start_offset, 0u);
        EXPECT_EQ(image.source.end_offset, e.data->size());
    }
}

TEST(EmbeddedImages, OnePictureFailsAloneWithItsReason) {
    auto progressive = dk::baseline_jpeg();
    // Turns the frame marker into its progressive form, which the baseline check refuses.
    progressive.segments[2][1] = 0xC2;
    auto unterminated = dk::baseline_jpeg();
    unterminated.data.resize(unterminated.data.size() - 2);
    Bytes trailing = jpeg();
    trailing.push_back(0);
    Bytes bad_crc = png(4, 3);
    // Corrupts one byte so the PNG's CRC check fails; the exact text is compared after the loop.
    bad_crc[29] ^= 1;
    struct Case {
        const char* name;
        std::uint8_t format;
        std::optional<Bytes> stream;  // absent: no stream
        std::string diagnostic;
        bool read;  // the stream was read before the failure
    };
    const Case cases[] = {
        {"missing stream", kImageFormatPng, std::nullopt, "no such entry", false},
        {"format 1", 1, png(4, 3), std::string(kUnsupportedImageFormat), true},
        {"format 9", 9, png(4, 3), std::string(kUnsupportedImageFormat), true},
        {"progressive JPEG", kImageFormatJpeg, progressive.bytes(), std::string(kInvalidBaselineJpeg), true},
        {"JPEG without end", kImageFormatJpeg, unterminated.bytes(), std::string(kInvalidBaselineJpeg), true},
        {"bytes after JPEG end", kImageFormatJpeg, trailing, std::string(kInvalidBaselineJpeg), true},
        {"PNG as JPEG", kImageFormatJpeg, png(4, 3), std::string(kInvalidBaselineJpeg), true},
        {"PNG with a bad CRC", kImageFormatPng, bad_crc, "", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        const Bytes good = png(3, 3);
        f.streams = {{refd(2), good}};
        // The failing reference 1 sorts first, and reference 2 is a good picture that must still
        // pass.
        if (c.stream) f.streams.emplace_back(refd(1), *c.stream);
        f.item(1, c.format);
        f.item(2, kImageFormatPng);
        auto got = f.run();
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error_text();
        ASSERT_EQ(got->size(), 2u) << c.name;
        const DrawingImage& failed = (*got)[0];
        EXPECT_EQ(failed.status, ImageStatus::unavailable) << c.name;
        ASSERT_TRUE(failed.diagnostic) << c.name;
        if (!c.diagnostic.empty()) {
            EXPECT_EQ(*failed.diagnostic, c.diagnostic) << c.name;
        }
        EXPECT_FALSE(failed.data || failed.mime_type || failed.width || failed.height || failed.sha256) << c.name;
        // A stream read before the failure reports its full size as the end offset; a missing
        // stream reports 0.
        EXPECT_EQ(failed.source.end_offset, c.read ? c.stream->size() : 0u) << c.name;
        EXPECT_EQ((*got)[1].status, ImageStatus::container_validated_pixels_not_decoded) << c.name;
        EXPECT_EQ((*got)[1].data, good) << c.name;
    }
    // The bad CRC carries the PNG check's own text.
    Fixture f;
    f.streams = {{refd(1), bad_crc}};
    f.item(1, kImageFormatPng);
    auto got = f.run();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ((*got)[0].diagnostic, validate_png(bad_crc).error_text());
}

TEST(EmbeddedImages, ByteAndPixelBudgetsAreSharedInReferenceOrder) {
    // A 4×3 picture carrying 1000 extra IDAT bytes, more than twice the size of a 2×2 one.
    const Bytes big = testkit::props::build_png({.width = 4, .height = 3, .idat = Bytes(1000, 7)});
    const Bytes small = png(2, 2);
    ASSERT_GT(big.size(), 2 * small.size());
    {
        // The image byte budget is the smallest of three limits. The large
        // first picture does not fit; the two small ones after it fill the
        // budget exactly; a third small one finds it spent.
        for (int which = 0; which < 3; ++which) {
            Fixture f;
            f.streams = {{refd(1), big}, {refd(2), small}, {refd(3), small}, {refd(4), small}};
            for (std::uint32_t r : {1, 2, 3, 4}) f.item(r, kImageFormatPng);
            const std::uint64_t budget = 2 * small.size();
            if (which == 0) f.drawing_limits.max_image_bytes = budget;
            if (which == 1) f.limits.max_property_bytes = budget;
            if (which == 2) f.limits.max_total_inflated_bytes = budget;
            auto got = f.run();
            ASSERT_TRUE(got.ok());
            EXPECT_EQ((*got)[0].diagnostic, std::string(kImageByteLimit)) << which;
            // The large picture is refused before it is read, so no bytes are charged and the two
            // small ones after it still fit.
            EXPECT_EQ((*got)[0].source.end_offset, 0u);
            EXPECT_EQ((*got)[1].status, ImageStatus::container_validated_pixels_not_decoded) << which;
            EXPECT_EQ((*got)[2].status, ImageStatus::container_validated_pixels_not_decoded) << which;
            EXPECT_EQ((*got)[3].diagnostic, std::string(kImageByteLimit)) << which;
        }
    }
    {
        // A stream above max_stream_bytes is refused however large the budget.
        Fixture f;
        f.streams = {{refd(1), big}, {refd(2), small}};
        f.item(1, kImageFormatPng);
        f.item(2, kImageFormatPng);
        // One byte under the large picture's size refuses it alone, while the small one passes.
        f.limits.max_stream_bytes = big.size() - 1;
        auto got = f.run();
        ASSERT_TRUE(got.ok());
        EXPECT_EQ((*got)[0].diagnostic, std::string(kImageByteLimit));
        EXPECT_FALSE((*got)[1].diagnostic);
    }
    {
        // 12 + 4 pixels fit 16 exactly; the third picture's 4 do not, and its
        // bytes stay charged.
        Fixture f;
        f.streams = {{refd(1), big}, {refd(2), small}, {refd(3), small}};
        for (std::uint32_t r : {1, 2, 3}) f.item(r, kImageFormatPng);
        f.drawing_limits.max_image_pixels = 16;
        auto got = f.run();
        ASSERT_TRUE(got.ok());
        EXPECT_FALSE((*got)[0].diagnostic);
        EXPECT_FALSE((*got)[1].diagnostic);
        EXPECT_EQ((*got)[2].diagnostic, std::string(kImagePixelLimit));
        // The end offset equals the stream size because the pixel check comes after the read.
        EXPECT_EQ((*got)[2].source.end_offset, small.size());
    }
}

TEST(EmbeddedImages, WorkCounterCoversTheScanAndEveryPicture) {
    // Two items scanned (2 units), then each picture under 1 KiB costs 2.
    Fixture f;
    f.streams = {{refd(1), png(1, 1)}, {refd(2), png(1, 1)}};
    f.item(1, kImageFormatPng);
    f.item(2, kImageFormatPng);
    // The scan (2) plus the first picture (2) makes 4, which fits in 5; the second picture would
    // bring it to 6.
    f.drawing_limits.max_reference_visits = 5;
    auto got = f.run();
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE((*got)[0].diagnostic);
    EXPECT_EQ((*got)[1].diagnostic, std::string(kWorkLimitExceeded));
    f.drawing_limits.max_reference_visits = 6;
    got = f.run();
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE((*got)[1].diagnostic);
}

TEST(EmbeddedImages, WholeCallFailures) {
    struct Case {
        const char* name;
        void (*setup)(Fixture&);
        std::string error;
    };
    // A reference must keep one format, and a bitmap reference one span. Reference 0 is invalid.
    // Distinct references are counted against max_streams. In the scan case, two items, one of
    // them drawn, overrun a counter of 1.
    const Case cases[] = {
        {"formats 2 and 0 for one reference",
         [](Fixture& f) { f.item(4, kImageFormatPng); f.item(4, kImageFormatJpeg); },
         std::string(kConflictingImageFormats)},
        {"one bitmap reference at two spans",
         [](Fixture& f) { f.item(0x80000000u, 3, 0, 10); f.item(0x80000000u, 3, 0, 11); },
         std::string(kConflictingImageFormats)},
        {"reference 0", [](Fixture& f) { f.item(0, kImageFormatPng); }, std::string(kInvalidImageReference)},
        {"more references than streams allowed",
         [](Fixture& f) { f.item(1, 2); f.item(2, 2); f.limits.max_streams = 1; },
         std::string(kImageStreamCountLimit)},
        {"scan beyond the work counter",
         [](Fixture& f) { f.drawn_item(); f.item(1, 2); f.drawing_limits.max_reference_visits = 1; },
         std::string(kWorkLimitExceeded)},
        {"scene of other bytes", [](Fixture& f) { f.item(1, 2); f.scene.spaces.emplace_back(); f.limits.max_file_bytes = 100; },
         std::string(kImageSceneMismatch)},
        {"invalid drawing limits", [](Fixture& f) { f.drawing_limits.max_views = 4097; },
         "drawing max_views exceeds hard limit 4096"},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setup(f);
        auto got = f.run();
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error_text(), c.error) << c.name;
    }
    // The same reference and format twice is one image.
    Fixture f;
    f.streams = {{refd(4), png(1, 1)}};
    f.item(4, kImageFormatPng);
    f.item(4, kImageFormatPng);
    auto got = f.run();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->size(), 1u);
    // Identity: the scene of another input.
    f.scene.source_sha256 = std::string(64, '0');
    got = collect_embedded_images(f.file, f.scene, f.limits, f.drawing_limits);
    EXPECT_EQ(got.error_text(), std::string(kImageSceneMismatch));
}

TEST(EmbeddedImages, ViewBitmapsBecomePngsOfTheirMajorsLayout) {
    for (std::uint8_t major : {26, 28, 29, 31}) {
        Fixture f;
        // A 2×3 opaque record followed by a 1×1 transparent one.
        const Bytes a = dk::view_bitmap_record(major, 2, 3, std::vector<dk::Rgba>(6, {0, 0, 0, 255}));
        const Bytes b = dk::view_bitmap_record(major, 1, 1, {{0, 0, 0, 0}});
        const auto spans = f.bulk(major, {a, b});
        // Bitmap references carry the top bit and format 3 and point at each record's span in the
        // inflated bulk stream.
        f.item(0x80000001u, 3, spans[0].first, spans[0].second);
        f.item(0x80000002u, 3, spans[1].first, spans[1].second);
        auto got = f.run();
        ASSERT_TRUE(got.ok()) << got.error_text();
        ASSERT_EQ(got->size(), 2u);
        const DrawingImage& image = (*got)[0];
        EXPECT_FALSE(image.diagnostic) << int(major) << " " << *image.diagnostic;
        // The major-31 layout decodes as monochrome, and the other majors as RGBA.
        EXPECT_EQ(image.status, major == 31 ? ImageStatus::decoded_monochrome_view_cache_unqualified
                                            : ImageStatus::decoded_rgba_view_cache_unqualified);
        EXPECT_EQ(image.mime_type, "image/png");
        ASSERT_TRUE(image.data);
        auto size = validate_png(*image.data);
        ASSERT_TRUE(size.ok());
        EXPECT_EQ(*size, (PngSize{*image.width, *image.height}));
        // The PNG's own header agrees with the reported width and height, 2×3.
        EXPECT_EQ(image.width.value() * image.height.value(), 6u);
        EXPECT_EQ(image.sha256, sha256_hex(*image.data));
        // The source is the item's own span, materialized, rather than a RefdFile stream.
        EXPECT_EQ(image.source, (SpanEvidence{f.item_origin, spans[0].first, spans[0].second}).materialize());
        EXPECT_FALSE((*got)[1].diagnostic);
    }
}

TEST(EmbeddedImages, ViewBitmapRefusals) {
    struct Case {
        const char* name;
        std::uint32_t reference;
        OriginRef origin;
        int start_shift, end_shift;  // added to the record's span
        bool bound;                  // the stream has a major in the scene
        std::string diagnostic;
    };
    // Each case breaks one condition. The reference needs its top bit set. The origin must be an
    // inflated stream such as Bsheet directly under /RSeStorage, and Msheet and B/x are refused.
    // The start must not pass the end, the end must lie within the stream, and the stream needs a
    // bound major.
    const Case cases[] = {
        {"reference without the top bit", 0x7FFFFFFFu, nullptr, 0, 0, true, std::string(kInvalidViewBitmapSource)},
        {"file domain", 0x80000001u, make_origin(SharedText("doc"), kBulk, kCfbStream), 0, 0, true,
         std::string(kInvalidViewBitmapSource)},
        {"not a bulk stream", 0x80000001u, make_origin(SharedText("doc"), "/RSeStorage/Msheet", kInflatedStream), 0, 0,
         true, std::string(kInvalidViewBitmapSource)},
        {"nested path", 0x80000001u, make_origin(SharedText("doc"), "/RSeStorage/B/x", kInflatedStream), 0, 0, true,
         std::string(kInvalidViewBitmapSource)},
        {"start after end", 0x80000001u, nullptr, 1000, 0, true, std::string(kInvalidViewBitmapSpan)},
        {"end past the stream", 0x80000001u, nullptr, 0, 1, true, std::string(kViewBitmapSpanOutOfBounds)},
        {"stream without a bound major", 0x80000001u, nullptr, 0, 0, false, std::string(kMissingBitmapProfile)},
        {"record cut short", 0x80000001u, nullptr, 0, -1, true, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        const Bytes record = dk::view_bitmap_record(28, 1, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}});
        const auto spans = f.bulk(28, {record});
        if (!c.bound) f.scene.view_bitmap_majors.clear();
        // For example, start_shift 1000 puts the start past the end, end_shift 1 runs one byte
        // past the stream, and -1 drops the record's last byte.
        f.item(c.reference, 3, spans[0].first + c.start_shift, spans[0].second + c.end_shift, c.origin);
        auto got = f.run();
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error_text();
        ASSERT_EQ(got->size(), 1u);
        EXPECT_EQ((*got)[0].status, ImageStatus::unavailable) << c.name;
        if (c.diagnostic.empty()) {
            // The converter's own text.
            std::uint64_t pixels = 1 << 20, work = 1 << 20;
            const ByteView cut = ByteView(record).first(record.size() - 1);
            // Matches the converter run directly on the record minus its last byte, with ample
            // pixel and work allowances.
            EXPECT_EQ((*got)[0].diagnostic, view_bitmap_to_png(cut, 28, 1 << 20, pixels, work).error_text());
        } else {
            EXPECT_EQ((*got)[0].diagnostic, c.diagnostic) << c.name;
        }
    }
}

TEST(EmbeddedImages, JsonOfAFilledAndAnUnavailableImage) {
    DrawingImage filled;
    filled.reference = 3;
    filled.status = ImageStatus::container_validated_pixels_not_decoded;
    filled.mime_type = "image/png";
    filled.width = 1;
    filled.height = 2;
    filled.sha256 = "ab";
    filled.data = Bytes{0x0F, 0xA0};
    // Offsets 0 to 2 cover the two data bytes.
    filled.source = new_evidence(SharedText("d"), "/RSeStorage/RefdFiles/RefdFile_3", 0, 2);
    JsonWriter w;
    write_json(w, filled);
    // Bytes are written as lowercase hex, and an absent diagnostic as null.
    EXPECT_EQ(w.text(),
              R"({"reference":3,"status":"container_validated_pixels_not_decoded","mime_type":"image/png","width":1,)"
              R"("height":2,"sha256":"ab","data":"0fa0","source":{"source_id":"d",)"
              R"("stream":"/RSeStorage/RefdFiles/RefdFile_3","byte_domain":"cfb_stream","start_offset":0,)"
              R"("end_offset":2},"diagnostic":null})");
    DrawingImage unavailable;
    unavailable.reference = 4;
    // Only the reference and diagnostic are set: the default status is written as unavailable, and
    // every absent optional as null.
    unavailable.diagnostic = "no such entry";
    JsonWriter u;
    write_json(u, unavailable);
    EXPECT_EQ(u.text().rfind(R"({"reference":4,"status":"unavailable","mime_type":null,"width":null,"height":null,)"
                             R"("sha256":null,"data":null,"source":)",
                             0),
              0u)
        << u.text();
    EXPECT_TRUE(u.text().ends_with(R"(,"diagnostic":"no such entry"})")) << u.text();
}

}  // namespace
}  // namespace plenwick::drawing

/*
 * Gathers the images named by a scene's display items and fetches their bytes from the same
 * compound file the scene was read from. collect_embedded_images checks that the bytes match the
 * scene's digest and folds the items into one source per reference. It then opens the file once
 * and decodes each reference in ascending order. Embedded JPEG or PNG streams are validated but
 * kept as stored. View bitmaps are cut from a bulk stream that is inflated once per path and
 * re-encoded as PNG. One ImageBudgets is shared by all images, so earlier references spend what
 * later ones could use.
 */
#include "drawing/images.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/digest.hpp"
#include "base/enum_words.hpp"
#include "drawing/baseline_jpeg.hpp"
#include "drawing/field_profile.hpp"
#include "drawing/framing.hpp"
#include "drawing/sheet_views.hpp"
#include "drawing/view_bitmap_png.hpp"
#include "storage/inflate.hpp"
#include "storage/rse/storage_name.hpp"
#include "storage/stream_read.hpp"
#include "storage/thumbnail/png.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {
namespace {

constexpr EnumWords<ImageStatus, 4> kImageStatusWords{{
    "unavailable",
    "container_validated_pixels_not_decoded",
    "decoded_rgba_view_cache_unqualified",
    "decoded_monochrome_view_cache_unqualified",
}};

constexpr std::string_view kMimePng = "image/png";
constexpr std::string_view kMimeJpeg = "image/jpeg";
// The high bit of a reference; decode_view_bitmap requires it on view-bitmap sources.
constexpr std::uint32_t kViewBitmapBit = 0x80000000u;

Error fail(std::string_view text) { return Error(std::string(text)); }

// Spans with no origin compare as having an empty byte domain, so two such spans at the same
// offsets of one stream match.
bool same_bitmap_span(const SpanEvidence& a, const SpanEvidence& b) {
    const auto domain = [](const SpanEvidence& e) {
        return e.origin ? e.origin->byte_domain : std::string_view();
    };
    return a.stream() == b.stream() && domain(a) == domain(b) && a.start_offset == b.start_offset &&
           a.end_offset == b.end_offset;
}

void fill(DrawingImage& image, ImageStatus status, std::string_view mime, std::uint32_t width,
          std::uint32_t height, Bytes data) {
    image.status = status;
    image.mime_type = mime;
    image.width = width;
    image.height = height;
    // The digest is taken before the data is moved into the image.
    image.sha256 = sha256_hex(data);
    image.data = std::move(data);
}

Status charge_pixels(std::uint64_t& budget, std::uint32_t width, std::uint32_t height) {
    // Formed in 64 bits so width times height cannot wrap; 4000 × 3000 charges 12000000. A refused
    // charge leaves the budget unchanged.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > budget) return fail(kImagePixelLimit);
    budget -= pixels;
    return {};
}

Status decode_embedded_file(const ImageSource& named, const cfb::CompoundFile& file, ImageBudgets& budgets,
                            const Limits& limits, DrawingImage& image) {
    PW_ASSIGN_OR_RETURN(const cfb::Entry entry, file.stream_entry(image.source.stream));
    const std::uint64_t n = entry.size;
    // The byte budget is spent before the read, so it stays spent if reading or validation fails
    // later.
    if (n > limits.max_stream_bytes || n > budgets.bytes) return fail(kImageByteLimit);
    budgets.bytes -= n;
    // One unit of work per started KiB plus one: 2500 bytes cost 2 + 1 + 1 = 4, and an empty
    // stream costs 1.
    PW_TRY(charge_work(budgets.work, n / 1024 + (n % 1024 != 0) + 1));
    PW_ASSIGN_OR_RETURN(Bytes bytes, file.read_stream(entry, n + 1));
    // Asks for n + 1 bytes, and anything other than exactly n bytes fails.
    if (bytes.size() != n) return fail(kImageLengthMismatch);
    // The span then covers the whole stream from offset 0.
    image.source.end_offset = n;

    PngSize size{};
    std::string_view mime;
    if (named.format == kImageFormatJpeg) {
        PW_ASSIGN_OR_RETURN(const JpegSize jpeg, check_baseline_jpeg(bytes));
        size = {jpeg.width, jpeg.height};
        mime = kMimeJpeg;
    } else if (named.format == kImageFormatPng) {
        PW_ASSIGN_OR_RETURN(size, validate_png(bytes));
        mime = kMimePng;
    } else {
        return fail(kUnsupportedImageFormat);
    }
    // Pixels are charged even though they are not decoded; the kept bytes are the stream as
    // stored.
    PW_TRY(charge_pixels(budgets.pixels, size.width, size.height));
    fill(image, ImageStatus::container_validated_pixels_not_decoded, mime, size.width, size.height,
         std::move(bytes));
    return {};
}

Result<const ImageBudgets::InflatedBulk*> inflated_bulk(std::string_view path, const cfb::CompoundFile& file,
                                                        ImageBudgets& budgets, const DrawingScene& scene,
                                                        const Limits& limits) {
    // A cache hit skips both the read and the inflation, so several bitmaps in one bulk stream
    // share one inflated copy.
    if (auto hit = budgets.bulk_cache.find(path); hit != budgets.bulk_cache.end()) return &hit->second;
    PW_ASSIGN_OR_RETURN(const Bytes stream, read_stream_limited(file, path, limits.max_stream_bytes));
    auto bound = scene.view_bitmap_majors.find(path);
    // The major comes from the scene rather than the stream, and it selects the header and codec
    // check.
    if (bound == scene.view_bitmap_majors.end()) return fail(kMissingBitmapProfile);
    const std::uint8_t major = bound->second;
    PW_ASSIGN_OR_RETURN(const ByteView body, check_drawing_b_stream(stream, major));
    PW_ASSIGN_OR_RETURN(InflatedStream inflated, decompress_stream(body, limits.max_inflated_bytes, budgets.inflation));
    auto [slot, inserted] =
        budgets.bulk_cache.emplace(std::string(path), ImageBudgets::InflatedBulk{major, std::move(inflated.bytes)});
    return &slot->second;
}

Status decode_view_bitmap(const ImageSource& named, const cfb::CompoundFile& file, ImageBudgets& budgets,
                          const DrawingScene& scene, const Limits& limits, DrawingImage& image) {
    const SpanEvidence& span = named.item_source;
    const std::string_view path = span.stream();
    const bool bulk_path = !rse::segment_storage_name(path, 'B').empty();
    // The source must be a span of inflated bytes, in a storage that segment_storage_name accepts
    // with 'B', and the reference must carry the view-bitmap bit.
    if ((named.reference & kViewBitmapBit) == 0 || !span.origin || span.origin->byte_domain != kInflatedStream ||
        !bulk_path)
        return fail(kInvalidViewBitmapSource);
    if (span.start_offset > span.end_offset) return fail(kInvalidViewBitmapSpan);

    PW_ASSIGN_OR_RETURN(const ImageBudgets::InflatedBulk* bulk, inflated_bulk(path, file, budgets, scene, limits));
    // Testing only the end suffices because the start was just shown to be no greater than it.
    if (span.end_offset > bulk->bytes.size()) return fail(kViewBitmapSpanOutOfBounds);
    const ByteView record = ByteView(bulk->bytes).subspan(span.start_offset, span.end_offset - span.start_offset);
    PW_ASSIGN_OR_RETURN(BitmapPng png, view_bitmap_to_png(record, bulk->major, budgets.bytes, budgets.pixels, budgets.work));
    // The clamp stops the unsigned budget at zero instead of wrapping when the PNG is larger than
    // what remains.
    budgets.bytes -= std::min<std::uint64_t>(budgets.bytes, png.png.size());

    const DrawingFieldProfile* profile = get_drawing_field_profile(bulk->major);
    // A major with no field profile, or with another layout, is reported as monochrome.
    const bool rgba = profile && profile->view_bitmap_layout == ViewBitmapLayout::marked_rgba;
    fill(image,
         rgba ? ImageStatus::decoded_rgba_view_cache_unqualified : ImageStatus::decoded_monochrome_view_cache_unqualified,
         kMimePng, png.width, png.height, std::move(png.png));
    return {};
}

}  // namespace

std::string_view word(ImageStatus s) { return kImageStatusWords.word(s); }

void write_json(JsonWriter& w, const DrawingImage& image) {
    w.begin_object();
    w.field("reference", image.reference);
    w.field("status", image.status);
    w.field("mime_type", image.mime_type);
    w.field("width", image.width);
    w.field("height", image.height);
    w.field("sha256", image.sha256);
    w.key("data");
    // fill runs only as the last step of a successful decode, so every image that carries a
    // diagnostic is written with null data.
    if (image.data) w.hex_value(*image.data);
    else w.null_value();
    w.key("source");
    write_json(w, image.source);
    w.field("diagnostic", image.diagnostic);
    w.end_object();
}

Status decode_embedded_image(const ImageSource& named, const cfb::CompoundFile& file, ImageBudgets& budgets,
                             const DrawingScene& scene, const Limits& limits, DrawingImage& image) {
    if (named.format == kImageFormatViewBitmap) return decode_view_bitmap(named, file, budgets, scene, limits, image);
    return decode_embedded_file(named, file, budgets, limits, image);
}

Result<std::vector<DrawingImage>> collect_embedded_images(ByteView data, const DrawingScene& scene,
                                                          const Limits& limits, const DrawingLimits& drawing_limits) {
    PW_TRY(validate_drawing_limits(drawing_limits));
    PW_TRY(validate_limits(limits));
    // Refuses bytes other than those the scene was built from, tested by the size limit and by
    // SHA-256 against the scene's digest.
    if (data.size() > limits.max_file_bytes || sha256_hex(data) != scene.source_sha256)
        return fail(kImageSceneMismatch);

    ImageBudgets budgets;
    budgets.work = drawing_limits.max_reference_visits;
    std::map<std::uint32_t, ImageSource> named;
    for (const SceneSpace& space : scene.spaces) {
        for (const DisplayItem& item : space.display.items) {
            // Every display item costs one unit of work, whether it is an image or not.
            if (budgets.work == 0) return fail(kWorkLimitExceeded);
            --budgets.work;
            const auto* geometry = std::get_if<ImageGeometry>(&item.geometry);
            if (!geometry) continue;
            if (geometry->reference == 0) return fail(kInvalidImageReference);
            // A repeated reference must keep its format, and for view bitmaps also its span; when
            // it does, the later item overwrites the entry.
            auto [it, inserted] = named.try_emplace(geometry->reference);
            if (!inserted && (it->second.format != geometry->format ||
                              (geometry->format == kImageFormatViewBitmap &&
                               !same_bitmap_span(it->second.item_source, item.source))))
                return fail(kConflictingImageFormats);
            it->second = ImageSource{geometry->reference, geometry->format, item.source};
        }
    }
    std::vector<DrawingImage> images;
    // With no image references, the compound file is never opened.
    if (named.empty()) return images;
    if (named.size() > limits.max_streams) return fail(kImageStreamCountLimit);
    PW_ASSIGN_OR_RETURN(const cfb::CompoundFile file, cfb::CompoundFile::open(data, cfb::OpenMode::permissive));

    // The byte budget is the smallest of three limits: limits of 64, 32 and 48 MiB give 32 MiB.
    budgets.bytes = std::min({limits.max_property_bytes, limits.max_total_inflated_bytes, drawing_limits.max_image_bytes});
    budgets.pixels = drawing_limits.max_image_pixels;
    budgets.inflation = limits.max_total_inflated_bytes;
    images.reserve(named.size());
    // The map visits references in ascending order, and that order fixes which images spend the
    // shared budgets first.
    for (const auto& [reference, source] : named) {
        DrawingImage& image = images.emplace_back();
        image.reference = reference;
        if (source.format == kImageFormatViewBitmap) {
            image.source = source.item_source.materialize();
        } else {
            const SharedText id = source.item_source.origin ? source.item_source.origin->source_id : SharedText();
            // An embedded file is named by formatting its reference into kEmbeddedFileStream; the
            // span starts empty, and decode_embedded_file sets its end.
            image.source = new_evidence(id, fmt::format(fmt::runtime(kEmbeddedFileStream), reference), 0, 0);
        }
        // A failure becomes this image's diagnostic and the loop moves on; only the checks before
        // the loop fail the whole collection.
        if (auto done = decode_embedded_image(source, file, budgets, scene, limits, image); !done)
            image.diagnostic = done.error_text();
    }
    return images;
}

}  // namespace plenwick::drawing

// The pictures a drawing's image items name, one per distinct reference:
// embedded PNG and baseline JPEG files (whole streams under
// /RSeStorage/RefdFiles, passed through as stored after a structure check)
// and saved view bitmaps (raw pixel records in an inflated bulk stream,
// rewritten as PNG). Pixels are counted, never decoded. A picture that fails
// its check or its budget stays "unavailable" with the reason; only the scan
// of the scene's items and the opening of the file fail the whole call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/diagnostic.hpp"
#include "base/json_writer.hpp"
#include "base/limits.hpp"
#include "base/result.hpp"
#include "cfb/compound_file.hpp"
#include "drawing/scene.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kImageSceneMismatch = "image scene/source identity mismatch or file limit";
inline constexpr std::string_view kInvalidImageReference = "invalid embedded image reference";
inline constexpr std::string_view kConflictingImageFormats = "conflicting embedded image formats";
inline constexpr std::string_view kImageStreamCountLimit = "embedded image stream count limit";
inline constexpr std::string_view kImageByteLimit = "embedded image byte limit";
inline constexpr std::string_view kImageLengthMismatch = "embedded image length mismatch";
inline constexpr std::string_view kUnsupportedImageFormat = "unsupported embedded image format";
inline constexpr std::string_view kInvalidViewBitmapSource = "invalid view bitmap source";
inline constexpr std::string_view kInvalidViewBitmapSpan = "invalid view bitmap span";
inline constexpr std::string_view kMissingBitmapProfile = "missing registry-bound bitmap profile";
inline constexpr std::string_view kViewBitmapSpanOutOfBounds = "view bitmap span out of bounds";

inline constexpr std::string_view kEmbeddedFileStream = "/RSeStorage/RefdFiles/RefdFile_{}";

enum class ImageStatus : std::uint8_t {
    unavailable,
    container_validated_pixels_not_decoded,
    decoded_rgba_view_cache_unqualified,
    decoded_monochrome_view_cache_unqualified,
};
std::string_view word(ImageStatus s);

struct DrawingImage {
    std::uint32_t reference = 0;
    ImageStatus status = ImageStatus::unavailable;
    std::optional<std::string_view> mime_type;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> sha256;
    std::optional<Bytes> data;
    Evidence source;
    std::optional<std::string> diagnostic;
};

void write_json(JsonWriter& w, const DrawingImage& image);

// What one call's pictures draw from, in the order they are handled.
struct ImageBudgets {
    struct InflatedBulk {
        std::uint8_t major = 0;
        Bytes bytes;
    };
    std::uint64_t work = 0;       // max_reference_visits, also spent by the item scan
    std::uint64_t bytes = 0;      // image bytes kept (embedded files and PNGs made)
    std::uint64_t pixels = 0;
    std::uint64_t inflation = 0;  // bulk streams holding view bitmaps
    std::map<std::string, InflatedBulk, std::less<>> bulk_cache;  // by stream path
};

struct ImageSource {
    std::uint32_t reference = 0;
    std::uint8_t format = 0;
    SpanEvidence item_source;  // of the last item naming the reference
};

// Fills `image` (made "unavailable" with its source by the caller) or
// returns the reason it stays so.
Status decode_embedded_image(const ImageSource& named, const cfb::CompoundFile& file, ImageBudgets& budgets,
                             const DrawingScene& scene, const Limits& limits, DrawingImage& image);

// One image per distinct reference, in ascending reference order.
Result<std::vector<DrawingImage>> collect_embedded_images(ByteView data, const DrawingScene& scene,
                                                          const Limits& limits, const DrawingLimits& drawing_limits);

}  // namespace plenwick::drawing

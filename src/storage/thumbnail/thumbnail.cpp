/*
 * Turns the thumbnail property into a checked PNG. The property must be a clipboard value of the
 * PNG format word, and its data must open with the fixed 12-byte wrapper. The rest must validate
 * as one PNG whose IHDR size equals the wrapper's. The result keeps a copy of the PNG bytes and
 * their position in the property's stream, and write_json emits it with the data in hex.
 */
#include "storage/thumbnail/thumbnail.hpp"

#include "storage/fail.hpp"
#include "storage/thumbnail/png.hpp"

namespace plenwick::thumbnail {

namespace {

constexpr std::string_view kNotClipboardCarrier = "thumbnail property is not the admitted Windows clipboard carrier";
constexpr std::string_view kUnknownWrapper = "unknown Inventor thumbnail wrapper";
constexpr std::string_view kDimensionsDisagree = "thumbnail wrapper/PNG dimensions disagree";

constexpr std::uint32_t kClipboardFormatPng = 0xFFFFFFFF;  // -1 as stored
// The clipboard data: u32 3, u16 8, u16 width, u16 height, u16 0, the PNG.
constexpr std::size_t kWrapperBytes = 12;
constexpr std::uint32_t kWrapperWord0 = 3;
constexpr std::uint16_t kWrapperWord4 = 8;
// The PNG's offset from the property's start: type word and padding, the
// clipboard size and format, then the wrapper.
constexpr std::uint64_t kPngOffsetInProperty = 12 + kWrapperBytes;

}  // namespace

Result<std::optional<Thumbnail>> decode_thumbnail(std::string_view fmtid, const property::Property& property) {
    // Other properties give nullopt rather than an error, so a caller can offer every property.
    if (fmtid != kThumbnailFmtid || property.pid != kThumbnailPid) return std::optional<Thumbnail>();
    const auto* clipboard = property.value ? property.value->as<property::ClipboardValue>() : nullptr;
    if (clipboard == nullptr || clipboard->format != kClipboardFormatPng) {
        return fail(kNotClipboardCarrier);
    }
    const Bytes& d = clipboard->data;
    // Bytes 6 and 8 hold width and height and are read only after these checks.
    if (d.size() < kWrapperBytes || load_u32le(d.data()) != kWrapperWord0 || load_u16le(d.data() + 4) != kWrapperWord4 ||
        load_u16le(d.data() + 10) != 0) {
        return fail(kUnknownWrapper);
    }
    const std::uint16_t width = load_u16le(d.data() + 6);
    const std::uint16_t height = load_u16le(d.data() + 8);
    // Everything after the wrapper must be the PNG itself: validate_png fails on any bytes after
    // IEND.
    ByteView png = ByteView(d).subspan(kWrapperBytes);
    PW_ASSIGN_OR_RETURN(PngSize size, validate_png(png));
    // The wrapper gives 16-bit sizes, so a PNG wider or higher than 65535 never matches.
    if (size.width != width || size.height != height) return fail(kDimensionsDisagree);

    Thumbnail t;
    t.data.assign(png.begin(), png.end());
    t.width = size.width;
    t.height = size.height;
    // Example: a property starting at offset 1000 places the PNG from 1024 up to 1024 plus its
    // size.
    const std::uint64_t start = property.source.start_offset + kPngOffsetInProperty;
    t.source = new_evidence(property.source.source_id, property.source.stream, start, start + png.size());
    t.fmtid = std::string(fmtid);
    return std::optional<Thumbnail>(std::move(t));
}

void write_json(JsonWriter& w, const Thumbnail& t) {
    w.begin_object();
    w.field("mime_type", Thumbnail::mime_type);
    w.key("data");
    w.hex_value(t.data);
    w.field("width", t.width);
    w.field("height", t.height);
    w.key("source");
    plenwick::write_json(w, t.source);
    w.field("fmtid", t.fmtid);
    w.field("pid", t.pid);
    w.field("profile", Thumbnail::profile);
    w.field("validation", Thumbnail::validation);
    w.field("state_binding", Thumbnail::state_binding);
    w.end_object();
}

}  // namespace plenwick::thumbnail

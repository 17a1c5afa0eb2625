#include "drawing/view_bitmap_png.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/struct_reader.hpp"
#include "drawing/field_profile.hpp"
#include "storage/work_budget.hpp"

namespace plenwick::drawing {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint16_t kColourMarker = 257;
constexpr int kDeflateLevel = 6;

// The two stored layouts, as the major's field profile names them: the
// marked layout (majors 23, 26, 28 and 29) keeps a colour cache framed by a
// marker and a trailer byte, the bare one (major 31) a monochrome cache.
// Majors whose profile has neither keep no saved view bitmap.
struct BitmapLayout {
    bool marked;      // marker 01 01 after the lead bytes, trailer byte 1 at the end
    bool monochrome;  // the colour bytes of every pixel must be 0
};

std::optional<BitmapLayout> layout_of(std::uint8_t major) {
    const DrawingFieldProfile* profile = get_drawing_field_profile(major);
    if (!profile) return std::nullopt;
    switch (profile->view_bitmap_layout) {
    case ViewBitmapLayout::marked_rgba: return BitmapLayout{.marked = true, .monochrome = false};
    case ViewBitmapLayout::bare: return BitmapLayout{.marked = false, .monochrome = true};
    case ViewBitmapLayout::unsupported: break;
    }
    return std::nullopt;
}

Error unsupported() { return Error(std::string(kUnsupportedViewBitmap)); }

bool pixel_allowed(const std::uint8_t* p, bool monochrome) {
    if (p[3] != 0 && p[3] != 255) return false;
    return !monochrome || (p[0] == 0 && p[1] == 0 && p[2] == 0);
}

void put_u32_be(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// A zlib stream written in pieces into a capped output; the encoder's state
// is released on every path.
class BoundedDeflate {
public:
    explicit BoundedDeflate(BoundedOutput& out) : out_(out) {
        ok_ = deflateInit(&z_, kDeflateLevel) == Z_OK;
    }
    ~BoundedDeflate() {
        if (ok_) deflateEnd(&z_);
    }
    BoundedDeflate(const BoundedDeflate&) = delete;
    BoundedDeflate& operator=(const BoundedDeflate&) = delete;

    Status feed(ByteView in) { return run(in, Z_NO_FLUSH); }
    Status finish() { return run({}, Z_FINISH); }

private:
    Status run(ByteView in, int flush) {
        if (!ok_) return Error("deflate initialisation failed");
        // zlib takes at most uInt bytes per call; row pieces are far smaller.
        z_.next_in = const_cast<Bytef*>(in.data());
        z_.avail_in = static_cast<uInt>(in.size());
        std::array<std::uint8_t, 16384> chunk;
        for (;;) {
            z_.next_out = chunk.data();
            z_.avail_out = static_cast<uInt>(chunk.size());
            const int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return Error("deflate failed");
            const std::size_t produced = chunk.size() - z_.avail_out;
            if (produced > 0) PW_TRY(out_.write(ByteView(chunk.data(), produced)));
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
        }
        return Ok();
    }

    BoundedOutput& out_;
    z_stream z_{};
    bool ok_ = false;
};

Result<Bytes> deflate_rows_bottom_up(ByteView pixels, std::uint32_t rows, std::uint64_t row_bytes,
                                     std::uint64_t limit) {
    BoundedOutput out(limit);
    BoundedDeflate encoder(out);
    static constexpr std::uint8_t kFilterNone = 0;
    for (std::uint64_t r = rows; r-- > 0;) {
        PW_TRY(encoder.feed(ByteView(&kFilterNone, 1)));
        PW_TRY(encoder.feed(pixels.subspan(r * row_bytes, row_bytes)));
    }
    PW_TRY(encoder.finish());
    return out.take();
}

}  // namespace

Status write_png_chunk(BoundedOutput& out, std::string_view type, ByteView data) {
    std::array<std::uint8_t, 4> word{};
    put_u32_be(word.data(), static_cast<std::uint32_t>(data.size()));
    PW_TRY(out.write(ByteView(word)));
    PW_TRY(out.write(type));
    PW_TRY(out.write(data));
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type.data()), type.size());
    // A null buffer asks zlib for the initial value instead of continuing the
    // sum, which an empty chunk (IEND) would otherwise pass.
    if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
    put_u32_be(word.data(), static_cast<std::uint32_t>(crc));
    PW_TRY(out.write(ByteView(word)));
    return Ok();
}

Result<BitmapPng> view_bitmap_to_png(ByteView record, std::uint8_t major, std::uint64_t byte_limit,
                                     std::uint64_t& pixel_budget, std::uint64_t& work_budget) {
    const std::optional<BitmapLayout> layout = layout_of(major);
    if (!layout) return unsupported();
    const std::uint64_t limit = std::min(byte_limit, kMaxBitmapPngBytes);

    StructReader reader(record);
    PW_TRY(reader.skip_bytes(6));
    if (layout->marked) {
        PW_ASSIGN_OR_RETURN(const std::uint16_t marker, reader.read_u16());
        if (marker != kColourMarker) return unsupported();
    }
    PW_ASSIGN_OR_RETURN(const std::uint32_t rows, reader.read_u32());
    PW_ASSIGN_OR_RETURN(const std::uint32_t columns, reader.read_u32());
    PW_ASSIGN_OR_RETURN(const ByteView zeros, reader.take_bytes(5));
    if (std::ranges::any_of(zeros, [](std::uint8_t b) { return b != 0; })) return unsupported();

    const std::uint64_t pixels = std::uint64_t{rows} * columns;
    if (pixels == 0 || pixels > kMaxBitmapPixels || pixel_budget < pixels)
        return Error(std::string(kImagePixelLimit));
    pixel_budget -= pixels;

    PW_ASSIGN_OR_RETURN(const ByteView pixel_bytes, reader.take_bytes(pixels * 4));
    if (layout->marked) {
        PW_ASSIGN_OR_RETURN(const std::uint8_t trailer, reader.read_u8());
        if (trailer != 1) return unsupported();
    }
    PW_TRY(reader.finish_structure());
    PW_TRY(charge_work(work_budget, (pixels + 1023) / 1024 + 1));

    for (std::uint64_t i = 0; i < pixel_bytes.size(); i += 4)
        if (!pixel_allowed(pixel_bytes.data() + i, layout->monochrome)) return unsupported();

    PW_ASSIGN_OR_RETURN(const Bytes zlib_stream,
                        deflate_rows_bottom_up(pixel_bytes, rows, std::uint64_t{columns} * 4, limit));

    std::array<std::uint8_t, 13> ihdr{};
    put_u32_be(ihdr.data(), columns);
    put_u32_be(ihdr.data() + 4, rows);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // colour type RGBA; compression, filter and interlace stay 0

    BoundedOutput png(limit);
    PW_TRY(png.write(ByteView(kPngSignature)));
    PW_TRY(write_png_chunk(png, "IHDR", ByteView(ihdr)));
    PW_TRY(write_png_chunk(png, "IDAT", zlib_stream));
    PW_TRY(write_png_chunk(png, "IEND", {}));
    return BitmapPng{.png = png.take(), .width = columns, .height = rows};
}

}  // namespace plenwick::drawing

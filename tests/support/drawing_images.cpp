/*
 * Builds byte images of two kinds of picture for tests: view bitmap records in the layout a given
 * major stores, and JPEG files assembled from marker segments. jpeg_segment wraps the payloads
 * that jpeg_frame and jpeg_scan_header build. baseline_jpeg lists those segments in a JpegLayout,
 * and JpegLayout::bytes joins the start of image, the segments in order and the data tail.
 */
#include "support/drawing_images.hpp"

#include "base/struct_writer.hpp"

namespace plenwick::testkit::drawing {

Bytes view_bitmap_record(std::uint8_t major, std::uint32_t rows, std::uint32_t columns,
                         const std::vector<Rgba>& pixels, std::uint8_t trailer) {
    // Major 31 omits both the marker and the trailer. For example, with 1 row and 1 column, major
    // 31 gives 6 + 4 + 4 + 5 + 4 = 23 bytes, and any other major gives 26.
    const bool marked = major != 31;
    StructWriter w;
    for (int i = 0; i < 6; ++i) w.u8(0xAA);
    if (marked) w.u16(257);
    w.u32(rows);
    w.u32(columns);
    for (int i = 0; i < 5; ++i) w.u8(0);
    // Pixels are written as given, four bytes each, and their count is not checked against rows
    // times columns.
    for (const Rgba& p : pixels)
        for (std::uint8_t b : p) w.u8(b);
    if (marked) w.u8(trailer);
    return w.take();
}

Bytes jpeg_segment(std::uint8_t code, const Bytes& payload) {
    // The length counts its own two bytes but not FF or the code, so a 5-byte payload gives length
    // 7, written 00 07.
    const std::size_t length = payload.size() + 2;
    Bytes out = {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes jpeg_frame(std::uint16_t width, std::uint16_t height, std::uint8_t components, std::uint8_t precision) {
    Bytes p = {precision, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), components};
    // Each component adds three bytes, numbered from 1, so one component gives a 9-byte payload.
    for (std::uint8_t c = 0; c < components; ++c) p.insert(p.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    return p;
}

Bytes jpeg_scan_header(std::uint8_t components, const Bytes& selection) {
    Bytes p = {components};
    for (std::uint8_t c = 0; c < components; ++c) p.insert(p.end(), {static_cast<std::uint8_t>(c + 1), 0});
    p.insert(p.end(), selection.begin(), selection.end());
    return p;
}

Bytes JpegLayout::bytes() const {
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

JpegLayout baseline_jpeg(std::uint16_t width, std::uint16_t height) {
    return JpegLayout{.segments = {jpeg_segment(0xE0, {'J', 'F', 'I', 'F', 0}), jpeg_segment(0xDB, Bytes(65, 1)),
                                   jpeg_segment(0xC0, jpeg_frame(width, height)), jpeg_segment(0xC4, Bytes(20, 0)),
                                   jpeg_segment(0xDA, jpeg_scan_header())}};
}

}  // namespace plenwick::testkit::drawing

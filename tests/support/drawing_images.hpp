// Pictures a drawing carries: saved view bitmap records in the stored layout
// of a major, and baseline JPEG files built marker segment by segment.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.hpp"

namespace plenwick::testkit::drawing {

using Rgba = std::array<std::uint8_t, 4>;

// A saved view bitmap of `rows` stored rows; majors other than 31 carry the
// 01 01 marker after the six lead bytes and `trailer` at the end.
Bytes view_bitmap_record(std::uint8_t major, std::uint32_t rows, std::uint32_t columns,
                         const std::vector<Rgba>& pixels, std::uint8_t trailer = 1);

// FF, code, big-endian length counting itself, payload.
Bytes jpeg_segment(std::uint8_t code, const Bytes& payload);
// Baseline frame header payload: precision, height, width, components.
Bytes jpeg_frame(std::uint16_t width, std::uint16_t height, std::uint8_t components = 1,
                 std::uint8_t precision = 8);
// Scan header payload for `components` components and the given spectral
// selection and successive approximation bytes.
Bytes jpeg_scan_header(std::uint8_t components = 1, const Bytes& selection = {0x00, 0x3F, 0x00});

// Start of image, the segments, then the entropy-coded data.
struct JpegLayout {
    std::vector<Bytes> segments;
    // Stuffed byte, a restart marker, fill bytes before the end-of-image marker.
    Bytes data = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xFF, 0xD9};
    Bytes bytes() const;
};
// Application data, a quantisation table, the frame, a Huffman table, the scan.
JpegLayout baseline_jpeg(std::uint16_t width = 40, std::uint16_t height = 30);

}  // namespace plenwick::testkit::drawing

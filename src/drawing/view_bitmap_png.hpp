// Saved view bitmaps: the raw pixel records a drawing caches for some views,
// checked for their segment's major and rewritten as self-contained RGBA PNG
// files (one IDAT chunk, rows in picture order) for the drawing result.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "drawing/budget.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kUnsupportedViewBitmap = "unsupported saved view bitmap";
inline constexpr std::string_view kImagePixelLimit = "embedded image pixel limit";

// One picture never holds more pixels than this (4096 x 4096), and no PNG
// built from one is larger than 64 MiB, whatever the caller's byte budget.
inline constexpr std::uint64_t kMaxBitmapPixels = 16777216;
inline constexpr std::uint64_t kMaxBitmapPngBytes = 67108864;

struct BitmapPng {
    Bytes png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// `byte_limit` is what is left of the read's image byte budget. The pixel
// budget is reduced by the picture's pixel count once its size has passed;
// the work budget by ceil(pixels / 1024) + 1 once the record has parsed.
// Both stay charged when a later step fails.
Result<BitmapPng> view_bitmap_to_png(ByteView record, std::uint8_t major, std::uint64_t byte_limit,
                                     std::uint64_t& pixel_budget, std::uint64_t& work_budget);

// Length (u32 big-endian, the low 32 bits), type, data, then the CRC-32 of
// type and data, all through the output's cap.
Status write_png_chunk(BoundedOutput& out, std::string_view type, ByteView data);

}  // namespace plenwick::drawing

// Structural PNG validation shared by the thumbnail reader and the drawing
// image reader: chunk framing, every chunk's CRC-32, the IHDR header and the
// order of the critical chunks. The image data is never inflated.
#pragma once

#include <cstdint>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick {

struct PngSize {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const PngSize&) const = default;
};

// The largest picture admitted (4096 x 4096): what a later decoder of the
// image must be prepared for.
inline constexpr std::uint64_t kMaxPngPixels = 16777216;

// `png` holds exactly one PNG file, nothing before or after it.
Result<PngSize> validate_png(ByteView png);

}  // namespace plenwick

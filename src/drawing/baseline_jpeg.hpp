// The structure check of an embedded baseline JPEG file: marker segments up to
// the one scan, then the entropy-coded data to the end-of-image marker. The
// pixels are never decoded; the frame header gives the picture's size.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace plenwick::drawing {

inline constexpr std::string_view kInvalidBaselineJpeg = "invalid or unsupported embedded baseline JPEG";

struct JpegSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const JpegSize&) const = default;
};

// Accepts one baseline (SOF0) frame of 1 or 3 components with 8-bit
// precision, at most 16777216 pixels, a single sequential scan and nothing
// after the end-of-image marker.
Result<JpegSize> check_baseline_jpeg(ByteView jpeg);

}  // namespace plenwick::drawing

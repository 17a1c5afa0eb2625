/*
 * Walks an embedded JPEG's marker segments from the start-of-image marker and accepts only the
 * listed pass-through segments, at most one baseline frame header and then exactly one scan. The
 * scan header must follow the frame, and the entropy-coded data after it must run to an
 * end-of-image marker that is the file's last byte. The frame header's width and height are
 * returned; no pixel data is decoded.
 */
#include "drawing/baseline_jpeg.hpp"

#include <optional>

namespace plenwick::drawing {
namespace {

constexpr std::uint8_t kStartOfFrame = 0xC0;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
// Pixel cap on width times height.
constexpr std::uint64_t kMaxJpegPixels = 16777216;

Error invalid() { return Error(std::string(kInvalidBaselineJpeg)); }

// Big-endian 16 bits; callers check that at + 1 is in range.
std::uint32_t be16(ByteView b, std::uint64_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }

// Segments passed through as they stand: Huffman and quantisation tables,
// the restart interval, application data and comments.
bool passed_through(std::uint8_t code) {
    return code == 0xC4 || code == 0xDB || code == 0xDD || code == 0xFE || (code >= 0xE0 && code <= 0xEF);
}

// Baseline frame header (payload after the length): precision, lines,
// samples per line, component count, three bytes per component.
Result<JpegSize> read_frame(ByteView payload, std::uint32_t length) {
    // The precision byte must be 8, and six bytes cover precision, height, width and component
    // count.
    if (payload.size() < 6 || payload[0] != 8) return invalid();
    const std::uint32_t components = payload[5];
    // The length counts itself (2), the six header bytes and three per component: 3 components
    // need 17.
    if ((components != 1 && components != 3) || length != 8 + 3 * components) return invalid();
    // The frame stores height before width.
    const JpegSize size{.width = be16(payload, 3), .height = be16(payload, 1)};
    // The product is taken in 64 bits: 4096 × 4096 passes, 4097 × 4096 fails.
    if (size.width == 0 || size.height == 0 || std::uint64_t{size.width} * size.height > kMaxJpegPixels)
        return invalid();
    return size;
}

// Entropy-coded data from `pos`: stuffed bytes and restart markers continue
// it; the end-of-image marker must be the last byte.
Status check_scan_data(ByteView b, std::uint64_t pos) {
    const std::uint64_t n = b.size();
    while (pos < n) {
        if (b[pos++] != 0xFF) continue;
        while (pos < n && b[pos] == 0xFF) ++pos;
        if (pos == n) return invalid();
        const std::uint8_t code = b[pos++];
        // 0x00 marks a stuffed 0xFF data byte and D0 to D7 are restart markers; both continue the
        // data.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) continue;
        // The end-of-image marker counts only as the final byte; any other marker, including a
        // second scan, fails.
        if (code == kEndOfImage && pos == n) return Ok();
        return invalid();
    }
    return invalid();
}

}  // namespace

Result<JpegSize> check_baseline_jpeg(ByteView b) {
    const std::uint64_t n = b.size();
    // Requires the start-of-image marker and at least one more byte.
    if (n < 3 || b[0] != 0xFF || b[1] != 0xD8) return invalid();
    std::optional<JpegSize> frame;
    std::uint64_t pos = 2;
    for (;;) {
        if (pos >= n || b[pos] != 0xFF) return invalid();
        while (pos < n && b[pos] == 0xFF) ++pos;
        // A marker code and its two length bytes must fit.
        if (pos + 3 > n) return invalid();
        const std::uint8_t code = b[pos];
        const std::uint32_t length = be16(b, pos + 1);
        // The length counts its own two bytes: with length 4 the payload is the two bytes at pos +
        // 3 and the next segment starts at pos + 5.
        if (length < 2 || pos + 1 + length > n) return invalid();
        const ByteView payload = b.subspan(pos + 3, length - 2);
        const std::uint64_t next = pos + 1 + length;
        if (code == kStartOfScan) {
            // A scan needs a frame before it; its length is 2 + 1 + 2 per component + 3, and the
            // last three bytes must be 0, 0x3F and 0, as in a sequential baseline scan.
            if (!frame || payload.empty() || length != 6 + 2 * std::uint32_t{payload[0]}) return invalid();
            const std::uint64_t tail = payload.size() - 3;
            if (payload[tail] != 0x00 || payload[tail + 1] != 0x3F || payload[tail + 2] != 0x00) return invalid();
            // The entropy-coded data starts right after the scan header.
            PW_TRY(check_scan_data(b, next));
            return *frame;
        }
        if (code == kStartOfFrame) {
            // A second frame header is rejected.
            if (frame) return invalid();
            PW_ASSIGN_OR_RETURN(frame, read_frame(payload, length));
        } else if (!passed_through(code)) {
            return invalid();
        }
        // A segment other than the scan may not end the file.
        if (next >= n) return invalid();
        pos = next;
    }
}

}  // namespace plenwick::drawing

/*
 * Checks a PNG's structure without inflating it. After the signature, each chunk's frame must fit
 * the input and its CRC-32 over type and data must match. The first chunk must be IHDR, which
 * check_ihdr turns into the picture's size. IDAT is only noted, PLTE and chunks whose type starts
 * lowercase are passed over, and any other type fails. The walk succeeds only on an empty IEND
 * that ends the input after at least one IDAT.
 */
#include "storage/thumbnail/png.hpp"

#include <array>
#include <cstring>
#include <zlib.h>

#include "storage/fail.hpp"

namespace plenwick {

namespace {

// The texts mention a thumbnail also when a drawing image fails: they are
// shared.
constexpr std::string_view kNotPng = "thumbnail payload is not PNG";
constexpr std::string_view kNoIend = "PNG has no complete IEND";
constexpr std::string_view kTruncatedChunk = "truncated PNG chunk";
constexpr std::string_view kChunkOutOfBounds = "PNG chunk out of bounds";
constexpr std::string_view kCrcMismatch = "PNG CRC mismatch";
constexpr std::string_view kNoLeadingIhdr = "PNG does not start with IHDR";
constexpr std::string_view kBadIhdr = "invalid/duplicate PNG IHDR";
constexpr std::string_view kBadDimensions = "invalid/oversized PNG dimensions or IHDR methods";
constexpr std::string_view kBadColorDepth = "invalid PNG color/bit-depth pair";
constexpr std::string_view kUnknownCritical = "unknown critical PNG chunk";
constexpr std::string_view kBadEnd = "invalid PNG end or missing image data";

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Width and height of four bytes each, plus five one-byte fields.
constexpr std::uint32_t kIhdrLength = 13;

// PNG stores its integers big-endian.
std::uint32_t load_u32be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Bit depths allowed per color type (bit n set: depth n allowed).
constexpr std::uint32_t depth_mask(std::uint8_t color_type) {
    constexpr std::uint32_t k12481 = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    switch (color_type) {
        case 0: return k12481 | (1u << 16);  // greyscale
        case 3: return k12481;               // indexed
        case 2:                              // truecolor
        case 4:                              // greyscale with alpha
        case 6: return (1u << 8) | (1u << 16);
        default: return 0;  // 1, 5 and above 6 do not exist
    }
}

Result<PngSize> check_ihdr(const std::uint8_t* data, std::uint32_t length, bool seen) {
    // seen set means this is a second IHDR.
    if (seen || length != kIhdrLength) return fail(kBadIhdr);
    const std::uint32_t width = load_u32be(data);
    const std::uint32_t height = load_u32be(data + 4);
    const std::uint8_t bit_depth = data[8], color_type = data[9];
    const std::uint8_t compression = data[10], filter = data[11], interlace = data[12];
    // The product is taken in 64 bits so 65536 x 65536 cannot wrap; 4096 x 4096 is admitted, 4097
    // x 4096 is not.
    if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPngPixels || compression != 0 ||
        filter != 0 || interlace > 1) {
        return fail(kBadDimensions);
    }
    // The depth check comes first so the shift stays below 32 bits. Example: greyscale at depth 16
    // finds bit 16 in its mask and passes; indexed at 16 does not.
    if (bit_depth > 16 || (depth_mask(color_type) & (1u << bit_depth)) == 0) return fail(kBadColorDepth);
    return PngSize{width, height};
}

bool type_is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

}  // namespace

Result<PngSize> validate_png(ByteView png) {
    if (png.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
        return fail(kNotPng);
    }
    if (png.size() == kSignature.size()) return fail(kNoIend);
    const std::uint64_t total = png.size();
    std::uint64_t pos = kSignature.size();
    std::optional<PngSize> size;
    bool seen_idat = false;
    while (true) {
        // Fewer than eight bytes leave no room for a chunk's length and type.
        if (total - pos < 8) return fail(kTruncatedChunk);
        const std::uint8_t* chunk = png.data() + pos;
        const std::uint32_t length = load_u32be(chunk);
        const std::uint8_t* type = chunk + 4;
        // Length, type and CRC take 12 bytes around the data; in 64 bits a length up to 2^32 - 1
        // cannot overflow end.
        const std::uint64_t end = pos + length + 12;
        if (end > total) return fail(kChunkOutOfBounds);
        const uLong crc = crc32_z(0, type, static_cast<z_size_t>(length) + 4);
        if (crc != load_u32be(chunk + 8 + length)) return fail(kCrcMismatch);
        if (!size && !type_is(type, "IHDR")) return fail(kNoLeadingIhdr);

        if (type_is(type, "IHDR")) {
            PW_ASSIGN_OR_RETURN(PngSize s, check_ihdr(chunk + 8, length, size.has_value()));
            size = s;
        } else if (type_is(type, "IDAT")) {
            seen_idat = true;
        } else if (type_is(type, "IEND")) {
            // size is set here because the first chunk had to be IHDR.
            if (length == 0 && end == total && seen_idat) return *size;
            return fail(kBadEnd);
        } else if (type_is(type, "PLTE") || (type[0] >= 'a' && type[0] <= 'z')) {
            // PLTE and ancillary chunks are accepted unexamined.
        } else {
            return fail(kUnknownCritical);
        }
        // The input ended on a chunk other than IEND.
        if (end == total) return fail(kNoIend);
        pos = end;
    }
}

}  // namespace plenwick

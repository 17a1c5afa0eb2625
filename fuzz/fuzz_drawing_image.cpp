// Drawing pictures: the first byte picks the baseline-JPEG structure check or
// the saved-view-bitmap conversion at one of the majors (with small pixel,
// work and byte budgets); the rest is the file or record. An accepted bitmap
// must come out as a valid PNG of its stated size within the byte limit.
#include "drawing/baseline_jpeg.hpp"
#include "drawing/view_bitmap_png.hpp"
#include "fuzz_input.hpp"
#include "storage/thumbnail/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    if (size == 0) return 0;
    const ByteView rest = fuzz::input(data + 1, size - 1);
    static constexpr std::uint8_t kMajors[] = {23, 26, 28, 31, 24, 29};
    if (data[0] == 0) {
        auto jpeg = drawing::check_baseline_jpeg(rest);
        if (jpeg.ok() && std::uint64_t{jpeg->width} * jpeg->height > 16777216) internal_fault("JPEG above the pixel limit");
        return 0;
    }
    constexpr std::uint64_t kLimit = 1 << 16;
    std::uint64_t pixels = 1 << 14;
    std::uint64_t work = 64;
    auto got = drawing::view_bitmap_to_png(rest, kMajors[data[0] % 6], kLimit, pixels, work);
    if (!got.ok()) return 0;
    if (got->png.size() > kLimit) internal_fault("bitmap PNG past its byte limit");
    auto png = validate_png(got->png);
    if (!png.ok() || png->width != got->width || png->height != got->height)
        internal_fault("bitmap PNG invalid or of another size");
    return 0;
}

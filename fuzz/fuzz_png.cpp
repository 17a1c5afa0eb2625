// PNG validation: chunk framing, CRCs, the IHDR header and the order of the
// critical chunks. An accepted picture stays within the admitted size.
#include "fuzz_input.hpp"
#include "storage/thumbnail/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace plenwick;
    auto png = validate_png(fuzz::input(data, size));
    if (png.ok() && std::uint64_t{png->width} * png->height > kMaxPngPixels) internal_fault("PNG above the pixel limit");
    return 0;
}
